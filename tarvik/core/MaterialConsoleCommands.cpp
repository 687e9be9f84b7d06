#include "tarvik/core/MaterialConsoleCommands.h"

#include "varn/IdString.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreException.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreVector.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace Tarvik
{
namespace
{
using Kind = MaterialCommand::Kind;

struct CommandQueueSlot
{
    std::mutex m_lock;
    MaterialCommandQueue m_queue;
};

CommandQueueSlot& GetQueueSlot()
{
    static CommandQueueSlot slot;
    return slot;
}

float ReadNumber(const Varn::UtfString& word)
{
    return static_cast<float>(std::atof(word.c_str()));
}

// The engine's material of that name when it is loaded, else null. Render
// thread.
Ogre::Material* FindLoadedMaterial(const Varn::UtfString& name)
{
    Varn::MaterialManager* manager = Varn::MaterialManager::GetInstance();
    if (manager == nullptr)
        return nullptr;
    const Varn::IntrusivePtr<Varn::Material> material =
        manager->FindMaterial(Varn::IdString(name).GetValue());
    if (!material || !material->IsLoaded())
        return nullptr;
    return material->GetOgreResource().get();
}

Ogre::Pass* FirstPass(Ogre::Technique& technique)
{
    return technique.getNumPasses() != 0 ? technique.getPass(0) : nullptr;
}

// The named constant of the first technique's first pass's program, set
// from the values by the constant's size. Only float constants take the
// values: Ogre keeps integer and sampler constants in a buffer of their own,
// and writing floats at their place would land in the float buffer, on
// another constant or past its end.
void ApplyUniform(Ogre::Material& material, const MaterialCommand& command)
{
    if (material.getNumTechniques() == 0)
        return;
    Ogre::Pass* pass = FirstPass(*material.getTechnique(0));
    if (pass == nullptr)
        return;
    const bool vertex = command.kind == Kind::UNIFORM_VP;
    // Ogre throws when asked for the parameters of a program the pass lacks.
    if (vertex ? !pass->hasVertexProgram() : !pass->hasFragmentProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr params =
        vertex ? pass->getVertexProgramParameters() : pass->getFragmentProgramParameters();
    if (!params)
        return;
    const std::string name(command.parameter.c_str(), command.parameter.size());
    const Ogre::GpuConstantDefinition* definition = params->_findNamedConstantDefinition(name, false);
    if (definition == nullptr || !definition->isFloat())
        return;
    const float* v = command.values;
    switch (Ogre::GpuConstantDefinition::getElementSize(definition->constType, false))
    {
    case 1:
        params->setNamedConstant(name, v[0]);
        break;
    case 3:
        if (command.wordCount >= 6)
            params->setNamedConstant(name, Ogre::Vector3(v[0], v[1], v[2]));
        break;
    case 4:
        if (command.wordCount == 7)
            params->setNamedConstant(name, Ogre::Vector4(v[0], v[1], v[2], v[3]));
        else if (command.wordCount == 8)
            // Colour bytes; the eighth word only chooses this form.
            params->setNamedConstant(
                name, Ogre::Vector4(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f));
        break;
    default:
        break;
    }
}

// Pass 0 of every technique, in technique order.
void ApplyToFirstPasses(Ogre::Material& material, const MaterialCommand& command)
{
    const float* v = command.values;
    for (Ogre::Technique* technique : material.getTechniques())
    {
        Ogre::Pass* pass = FirstPass(*technique);
        if (pass == nullptr)
            continue;
        switch (command.kind)
        {
        case Kind::EMISSIVE:
            pass->setSelfIllumination(Ogre::ColourValue(v[0], v[1], v[2], v[3]));
            break;
        case Kind::SPECULAR:
            pass->setSpecular(Ogre::ColourValue(v[0], v[1], v[2], v[3]));
            break;
        case Kind::GLOSS:
            // The pass's gloss is the specular exponent its shaders read
            // through the "surface_shininess" parameter.
            pass->setShininess(v[0]);
            break;
        case Kind::GLOW:
        {
            Varn::PassValues values = Varn::GetPassValues(*pass);
            values.glow = v[0];
            Varn::SetPassValues(*pass, values);
            break;
        }
        default:
            break;
        }
    }
}

void QueueCommand(Kind kind, const Varn::Vector<Varn::UtfString>& words)
{
    MaterialCommand command;
    if (!ParseMaterialCommand(kind, words, command))
        return;
    CommandQueueSlot& slot = GetQueueSlot();
    std::lock_guard<std::mutex> lock(slot.m_lock);
    if (!slot.m_queue)
    {
        if (Varn::enable_logs)
            Varn::Log(("No render thread to change material " + command.material).c_str(), VARN_SOURCE,
                      __LINE__);
        return;
    }
    slot.m_queue([command] { ApplyMaterialCommand(command); });
}

// The commands exist before main, each registered first by name, then with
// its handler.
struct Registration
{
    const char* name;
    void (*handler)(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&);
};

bool RegisterMaterialCommands()
{
    const Registration registrations[] = {
        {"set_material_emissive", &SetMaterialEmissiveCommand},
        {"set_material_gloss", &SetMaterialGlossCommand},
        {"set_material_glow", &SetMaterialGlowCommand},
        {"set_material_specular", &SetMaterialSpecularCommand},
        {"set_material_uniform", &SetMaterialUniformCommand},
        {"set_material_uniform_vp", &SetMaterialUniformVpCommand},
    };
    Varn::Console& console = Varn::Console::Instance();
    for (const Registration& registration : registrations)
    {
        console.RegisterCommandName(registration.name);
        console.RegisterCommand(registration.name, registration.handler);
    }
    return true;
}

[[maybe_unused]] const bool g_materialCommands = RegisterMaterialCommands();
} // namespace

bool ParseMaterialCommand(Kind kind, const Varn::Vector<Varn::UtfString>& words, MaterialCommand& out)
{
    // The words each form reads: the colour commands four numbers, the
    // single-value ones one, the uniform ones a name and at least one number.
    size_t needed = 0;
    size_t firstNumber = 2;
    switch (kind)
    {
    case Kind::EMISSIVE:
    case Kind::SPECULAR:
        needed = 6;
        break;
    case Kind::GLOSS:
    case Kind::GLOW:
        needed = 3;
        break;
    case Kind::UNIFORM:
    case Kind::UNIFORM_VP:
        needed = 4;
        firstNumber = 3;
        break;
    }
    if (words.size() < needed)
        return false;
    out = MaterialCommand();
    out.kind = kind;
    out.material = words[1];
    if (firstNumber == 3)
        out.parameter = words[2];
    for (size_t i = firstNumber; i < words.size() && out.valueCount < 4; ++i)
        out.values[out.valueCount++] = ReadNumber(words[i]);
    out.wordCount = static_cast<uint32_t>(words.size());
    return true;
}

void ApplyMaterialCommand(const MaterialCommand& command)
{
    try
    {
        Ogre::Material* material = FindLoadedMaterial(command.material);
        if (material == nullptr)
            return;
        if (command.kind == Kind::UNIFORM || command.kind == Kind::UNIFORM_VP)
            ApplyUniform(*material, command);
        else
            ApplyToFirstPasses(*material, command);
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log(
            ("Error while changing material " + command.material + ": " + error.getDescription().c_str())
                .c_str(),
            VARN_SOURCE, __LINE__);
    }
}

void SetMaterialCommandQueue(MaterialCommandQueue queue)
{
    CommandQueueSlot& slot = GetQueueSlot();
    MaterialCommandQueue previous;
    {
        std::lock_guard<std::mutex> lock(slot.m_lock);
        previous = std::move(slot.m_queue);
        slot.m_queue = std::move(queue);
    }
    // What the old queue holds goes outside the lock.
}

bool QueueRenderThreadChange(std::function<void()> change)
{
    CommandQueueSlot& slot = GetQueueSlot();
    std::lock_guard<std::mutex> lock(slot.m_lock);
    if (!slot.m_queue)
        return false;
    slot.m_queue(std::move(change));
    return true;
}

void SetMaterialEmissiveCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::EMISSIVE, words);
}

void SetMaterialGlossCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::GLOSS, words);
}

void SetMaterialGlowCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::GLOW, words);
}

void SetMaterialSpecularCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::SPECULAR, words);
}

void SetMaterialUniformCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::UNIFORM, words);
}

void SetMaterialUniformVpCommand(const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
{
    QueueCommand(Kind::UNIFORM_VP, words);
}
} // namespace Tarvik
