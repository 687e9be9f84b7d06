#include "varn/ogre/particle/ParticleKit.h"

#include "varn/base/Errors.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <OgreBillboardParticleRenderer.h>
#include <OgreCamera.h>
#include <OgreControllerManager.h>
#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreParticle.h>
#include <OgreParticleAffector.h>
#include <OgreParticleEmitter.h>
#include <OgreParticleSystem.h>
#include <OgreParticleSystemManager.h>
#include <OgrePlugin.h>
#include <OgreRenderQueue.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreScriptCompiler.h>
#include <OgreStringConverter.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace Varn
{
namespace
{
ParticleKit* g_kit = nullptr;
std::atomic<uint64_t> g_installs{0};

const char* const KEY_BINDING = "varn_particle_key";
// More systems than this made in advance per template is a script error.
constexpr int32_t MAX_CACHE_COUNT = 256;

std::mutex& TemplatesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, ParticleTemplateAttributes>& Templates()
{
    static std::map<std::string, ParticleTemplateAttributes> templates;
    return templates;
}

void LogLine(const std::string& text, int32_t line)
{
    Log(text.c_str(), VARN_SOURCE, line);
}

// ---- Reading the engine's attributes out of the scripts ----

bool ReadWord(const Ogre::PropertyAbstractNode& prop, std::string& word)
{
    if (prop.values.size() != 1 || prop.values.front()->type != Ogre::ANT_ATOM)
        return false;
    word = static_cast<const Ogre::AtomAbstractNode&>(*prop.values.front()).value;
    return true;
}

bool ParseInt(const std::string& word, int32_t& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseFloat(const std::string& word, float& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const float parsed = std::strtof(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseBool(const std::string& word, bool& value)
{
    if (word == "true" || word == "on" || word == "yes")
        value = true;
    else if (word == "false" || word == "off" || word == "no")
        value = false;
    else
        return false;
    return true;
}

void FlagParticleMaterial(const std::string& name)
{
    Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr();
    if (materials == nullptr || name.empty())
        return;
    Ogre::MaterialPtr material = materials->getByName(name, Ogre::RGN_AUTODETECT);
    if (!material)
        return;
    MaterialValues values = GetMaterialValues(*material);
    values.particle = true;
    SetMaterialValues(*material, values);
    if (g_kit != nullptr && g_kit->GetAutoLoadMaterials())
        material->load();
}

// The longest "time_to_live" (or "time_to_live_max") of the template's
// emitters; 0 when none gives one.
float LongestParticleLife(const Ogre::ObjectAbstractNode& object)
{
    float longest = 0.0f;
    for (const Ogre::AbstractNodePtr& node : object.children)
    {
        if (node->type != Ogre::ANT_OBJECT)
            continue;
        const auto& emitter = static_cast<const Ogre::ObjectAbstractNode&>(*node);
        if (emitter.cls != "emitter")
            continue;
        for (const Ogre::AbstractNodePtr& child : emitter.children)
        {
            if (child->type != Ogre::ANT_PROPERTY)
                continue;
            const auto& prop = static_cast<const Ogre::PropertyAbstractNode&>(*child);
            if (prop.name != "time_to_live" && prop.name != "time_to_live_max")
                continue;
            std::string word;
            float seconds = 0.0f;
            if (ReadWord(prop, word) && ParseFloat(word, seconds) && seconds > longest)
                longest = seconds;
        }
    }
    return longest;
}

void ReadTemplate(Ogre::ScriptCompiler* compiler, Ogre::ObjectAbstractNode& object)
{
    ParticleTemplateAttributes attributes;
    attributes.declared = true;
    for (auto it = object.children.begin(); it != object.children.end();)
    {
        if ((*it)->type != Ogre::ANT_PROPERTY)
        {
            ++it;
            continue;
        }
        auto& prop = static_cast<Ogre::PropertyAbstractNode&>(**it);
        std::string word;
        if (prop.name == "material")
        {
            if (ReadWord(prop, word))
                attributes.material = word;
            ++it;
            continue;
        }
        if (prop.name != "cache_count" && prop.name != "fade_out" && prop.name != "fixed_timeout")
        {
            ++it;
            continue;
        }
        bool valid = ReadWord(prop, word);
        if (prop.name == "cache_count")
        {
            int32_t count = 0;
            valid = valid && ParseInt(word, count) && count >= 0 && count <= MAX_CACHE_COUNT;
            if (valid)
                attributes.cacheCount = count;
        }
        else if (prop.name == "fade_out")
        {
            valid = valid && ParseBool(word, attributes.fadeOut);
        }
        else
        {
            float seconds = 0.0f;
            valid = valid && ParseFloat(word, seconds);
            if (valid)
                attributes.fixedTimeout = seconds > 0.0f ? seconds : 0.0f;
        }
        if (!valid)
            compiler->addError(Ogre::ScriptCompiler::CE_INVALIDPARAMETERS, prop.file,
                               static_cast<int>(prop.line),
                               prop.name + " of particle system " + object.name + " is not valid" +
                                   (prop.name == "cache_count" ? " (0 to 256)" : ""));
        // ParticleFX knows none of the three: they never reach it.
        it = object.children.erase(it);
    }
    if (attributes.fixedTimeout > 0.0f)
        attributes.duration = attributes.fixedTimeout + LongestParticleLife(object);
    FlagParticleMaterial(attributes.material);
    std::lock_guard<std::mutex> lock(TemplatesMutex());
    Templates()[object.name] = attributes;
}

// The number Ogre reads from a property. Its translator joins the property's
// words (up to the first that is not one) with blanks and reads a number from
// the start of the whole, so an empty or blank quoted word before the number
// leaves it first; what it cannot read it takes as 0.
Ogre::Real ReadAsOgreDoes(const Ogre::PropertyAbstractNode& prop)
{
    std::string value;
    for (const Ogre::AbstractNodePtr& word : prop.values)
    {
        if (word->type != Ogre::ANT_ATOM)
            break;
        value += (value.empty() ? "" : " ") + static_cast<const Ogre::AtomAbstractNode&>(*word).value;
    }
    return Ogre::StringConverter::parseReal(value, 0);
}

// Why Ogre would refuse the property of the block (a particle system or one
// of its emitters) with an assert, or nothing when it takes it: sizes and
// lifetimes can not be negative, the hollow share of a hollow ellipsoid or
// ring emitter lies strictly between 0 and 1.
std::string RefusedValue(const Ogre::PropertyAbstractNode& prop, const Ogre::ObjectAbstractNode& block)
{
    static const std::set<std::string> SYSTEM_NAMES = {"particle_width", "particle_height"};
    static const std::set<std::string> EMITTER_NAMES = {"time_to_live", "time_to_live_min",
                                                        "time_to_live_max"};
    static const std::set<std::string> RING_NAMES = {"inner_width", "inner_height"};
    static const std::set<std::string> HOLLOW_NAMES = {"inner_width", "inner_height", "inner_depth"};
    const bool emitter = block.cls == "emitter";
    if ((emitter ? EMITTER_NAMES : SYSTEM_NAMES).count(prop.name) != 0)
        return ReadAsOgreDoes(prop) >= 0 ? "" : "can not be negative";
    if (!emitter || block.values.empty() || block.values.front()->type != Ogre::ANT_ATOM)
        return "";
    const std::string& type = static_cast<const Ogre::AtomAbstractNode&>(*block.values.front()).value;
    if ((type == "Ring" && RING_NAMES.count(prop.name) != 0) ||
        (type == "HollowEllipsoid" && HOLLOW_NAMES.count(prop.name) != 0))
    {
        const Ogre::Real share = ReadAsOgreDoes(prop);
        return share > 0 && share < 1 ? "" : "must lie between 0 and 1";
    }
    return "";
}

// Ogre asserts (ends the process) on a value it refuses: such a line is a
// compiler error here and never reaches it.
void DropRefusedValues(Ogre::ScriptCompiler* compiler, Ogre::ObjectAbstractNode& object,
                       const std::string& systemName)
{
    for (auto it = object.children.begin(); it != object.children.end();)
    {
        if ((*it)->type == Ogre::ANT_OBJECT)
        {
            auto& child = static_cast<Ogre::ObjectAbstractNode&>(**it);
            if (child.cls == "emitter")
                DropRefusedValues(compiler, child, systemName);
        }
        else if ((*it)->type == Ogre::ANT_PROPERTY)
        {
            const auto& prop = static_cast<const Ogre::PropertyAbstractNode&>(**it);
            const std::string refused = RefusedValue(prop, object);
            if (!refused.empty())
            {
                compiler->addError(Ogre::ScriptCompiler::CE_INVALIDPARAMETERS, prop.file,
                                   static_cast<int>(prop.line),
                                   prop.name + " of particle system " + systemName + " " + refused);
                it = object.children.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Ogre compiles a particle system wherever its block stands, also inside
// another block: every one is read, not only those at the top.
void ReadParticleTemplates(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeList& nodes)
{
    for (const Ogre::AbstractNodePtr& node : nodes)
    {
        if (node->type != Ogre::ANT_OBJECT)
            continue;
        auto& object = static_cast<Ogre::ObjectAbstractNode&>(*node);
        if (object.abstract)
            continue;
        if (object.cls == "particle_system" && !object.name.empty())
        {
            DropRefusedValues(compiler, object, object.name);
            ReadTemplate(compiler, object);
        }
        ReadParticleTemplates(compiler, object.children);
    }
}

void ReadParticleTemplates(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes)
{
    if (nodes)
        ReadParticleTemplates(compiler, *nodes);
}

[[maybe_unused]] const bool g_readerInstalled = (AddScriptTreeFilter(&ReadParticleTemplates), true);

// ParticleFX advances every system attached to a node from a frame-time
// controller of its own; the kit's systems are advanced by their owners.
struct TimeControllerAccess : Ogre::ParticleSystem
{
    static constexpr auto CONTROLLER = &TimeControllerAccess::mTimeController;
};

void DetachFromFrameTime(Ogre::ParticleSystem& system)
{
    Ogre::Controller<Ogre::Real>*& controller = system.*TimeControllerAccess::CONTROLLER;
    if (controller == nullptr)
        return;
    if (Ogre::ControllerManager* controllers = Ogre::ControllerManager::getSingletonPtr())
        controllers->destroyController(controller);
    controller = nullptr;
}

// Ogre asserts on bounds made of infinite or NaN particle positions and
// sizes; a template number past this makes them within a few updates, and no
// effect needs one.
constexpr double LARGEST_TEMPLATE_NUMBER = 1e6;

// The first parameter of the object whose value holds a number out of that
// range ("<what> <parameter> <value>"), empty when every number fits.
std::string FindNumberOutOfRange(const Ogre::StringInterface& object, const std::string& what)
{
    for (const Ogre::ParameterDef& def : object.getParameters())
    {
        const Ogre::String value = object.getParameter(def.name);
        for (const Ogre::String& word : Ogre::StringUtil::split(value))
        {
            char* end = nullptr;
            const double number = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == '\0' && !(std::fabs(number) <= LARGEST_TEMPLATE_NUMBER))
                return what + " " + def.name + " " + value;
        }
    }
    return std::string();
}

std::string FindNumberOutOfRange(const Ogre::ParticleSystem& system)
{
    std::string found = FindNumberOutOfRange(system, "system");
    for (unsigned short i = 0; found.empty() && i < system.getNumEmitters(); ++i)
        found = FindNumberOutOfRange(*system.getEmitter(i), "emitter");
    for (unsigned short i = 0; found.empty() && i < system.getNumAffectors(); ++i)
        found = FindNumberOutOfRange(*system.getAffector(i), "affector");
    return found;
}

Ogre::BillboardParticleRenderer* BillboardRenderer(const Ogre::ParticleSystem& system)
{
    Ogre::ParticleSystemRenderer* renderer = system.getRenderer();
    if (renderer == nullptr || renderer->getType() != "billboard")
        return nullptr;
    return static_cast<Ogre::BillboardParticleRenderer*>(renderer);
}
} // namespace

// ---- The points of a system ----

// Per point: position (3 floats), colour (4 bytes), size and rotation
// (3 floats: width, height, radians), direction (3 floats).
class ParticleKitSystem::Points : public Ogre::Renderable
{
public:
    static constexpr size_t FLOATS = 10;
    static constexpr size_t VERTEX_SIZE = FLOATS * sizeof(float);

    explicit Points(ParticleKitSystem& owner) : m_owner(owner) {}
    ~Points() override { delete m_vertexData; }

    // Copies the live particles (any thread; one caller per system).
    void Fill()
    {
        Ogre::ParticleSystem& system = *m_owner.m_system;
        const std::list<Ogre::Particle*>& particles = system._getActiveParticles();
        m_staging.resize(particles.size() * FLOATS);
        float* out = m_staging.data();
        for (const Ogre::Particle* particle : particles)
        {
            const float width =
                particle->hasOwnDimensions() ? particle->getOwnWidth() : system.getDefaultWidth();
            const float height =
                particle->hasOwnDimensions() ? particle->getOwnHeight() : system.getDefaultHeight();
            const Ogre::RGBA colour = particle->mColour.getAsABGR(); // bytes r, g, b, a
            out[0] = particle->mPosition.x;
            out[1] = particle->mPosition.y;
            out[2] = particle->mPosition.z;
            std::memcpy(&out[3], &colour, sizeof(colour));
            out[4] = width;
            out[5] = height;
            out[6] = particle->mRotation.valueRadians();
            out[7] = particle->mDirection.x;
            out[8] = particle->mDirection.y;
            out[9] = particle->mDirection.z;
            out += FLOATS;
        }
        m_count = particles.size();
        m_dirty = true;
        uint32_t key = 0;
        if (const Ogre::BillboardParticleRenderer* billboard = BillboardRenderer(system))
            key = ParticleKit::MakeBillboardKey(billboard->getUseAccurateFacing(),
                                                static_cast<uint8_t>(billboard->getBillboardType()),
                                                static_cast<uint8_t>(billboard->getBillboardRotationType()));
        if (key != m_key || !getUserObjectBindings().getUserAny(KEY_BINDING).has_value())
        {
            m_key = key;
            getUserObjectBindings().setUserAny(KEY_BINDING, Ogre::Any(key));
        }
        const std::string& material = system.getMaterialName();
        if (!m_material || m_material->getName() != material)
            m_material = Ogre::MaterialManager::getSingleton().getByName(material, Ogre::RGN_AUTODETECT);
    }

    size_t GetCount() const noexcept { return m_count; }

    // Makes the vertex data and its buffer, room for the system's quota
    // (render thread; nothing without a render system).
    void MakeBuffers()
    {
        Ogre::HardwareBufferManager* buffers = Ogre::HardwareBufferManager::getSingletonPtr();
        if (buffers == nullptr || m_vertexData != nullptr)
            return;
        m_capacity = std::max<size_t>(m_owner.m_system->getParticleQuota(), 1);
        m_vertexData = new Ogre::VertexData();
        Ogre::VertexDeclaration* declaration = m_vertexData->vertexDeclaration;
        size_t offset = 0;
        offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
        offset += declaration->addElement(0, offset, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE).getSize();
        offset +=
            declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_TEXTURE_COORDINATES, 0).getSize();
        declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
        m_buffer = buffers->createVertexBuffer(VERTEX_SIZE, m_capacity,
                                               Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
        m_vertexData->vertexBufferBinding->setBinding(0, m_buffer);
        m_vertexData->vertexCount = 0;
    }

    // Writes the points of the last fill into the buffer (render thread).
    void Upload()
    {
        if (!m_dirty || m_vertexData == nullptr)
            return;
        m_dirty = false;
        const size_t count = std::min(m_count, m_capacity);
        if (count > 0)
            m_buffer->writeData(0, count * VERTEX_SIZE, m_staging.data(), true);
        m_vertexData->vertexStart = 0;
        m_vertexData->vertexCount = count;
    }

    const Ogre::MaterialPtr& getMaterial() const override { return m_material; }
    void getRenderOperation(Ogre::RenderOperation& op) override
    {
        op.vertexData = m_vertexData;
        op.indexData = nullptr;
        op.operationType = Ogre::RenderOperation::OT_POINT_LIST;
        op.useIndexes = false;
        op.srcRenderable = this;
    }
    bool preRender(Ogre::SceneManager*, Ogre::RenderSystem*) override
    {
        Upload();
        return m_vertexData != nullptr && m_vertexData->vertexCount > 0;
    }
    void getWorldTransforms(Ogre::Matrix4* xform) const override
    {
        const Ogre::Node* node = m_owner.m_system->getParentNode();
        *xform = m_owner.m_system->getKeepParticlesInLocalSpace() && node != nullptr
                     ? Ogre::Matrix4(node->_getFullTransform())
                     : Ogre::Matrix4::IDENTITY;
    }
    Ogre::Real getSquaredViewDepth(const Ogre::Camera* camera) const override
    {
        const Ogre::Node* node = m_owner.m_system->getParentNode();
        return node != nullptr ? node->getSquaredViewDepth(camera) : 0.0f;
    }
    const Ogre::LightList& getLights() const override
    {
        static const Ogre::LightList none;
        return none;
    }

private:
    ParticleKitSystem& m_owner;
    std::vector<float> m_staging;
    size_t m_count = 0;
    bool m_dirty = false;
    uint32_t m_key = 0;
    Ogre::MaterialPtr m_material;
    Ogre::VertexData* m_vertexData = nullptr;
    Ogre::HardwareVertexBufferSharedPtr m_buffer;
    size_t m_capacity = 0;
};

// ---- The kit ----

uint32_t ParticleKit::MakeBillboardKey(bool accurateFacing, uint8_t billboardType, uint8_t rotation)
{
    return (4u * (accurateFacing ? 1u : 0u) + 1u) | (1u << (billboardType + 3u)) | (1u << (rotation + 8u));
}

uint32_t ParticleKit::GetTechniqueKey(const Ogre::Renderable& renderable)
{
    const Ogre::Any& key = renderable.getUserObjectBindings().getUserAny(KEY_BINDING);
    if (!key.has_value() || key.type() != typeid(uint32_t))
        return 0;
    return Ogre::any_cast<uint32_t>(key);
}

ParticleTemplateAttributes ParticleKit::GetTemplateAttributes(const std::string& name)
{
    std::lock_guard<std::mutex> lock(TemplatesMutex());
    const auto found = Templates().find(name);
    return found != Templates().end() ? found->second : ParticleTemplateAttributes();
}

void ParticleKit::ClearTemplateAttributes()
{
    std::lock_guard<std::mutex> lock(TemplatesMutex());
    Templates().clear();
}

ParticleKit* ParticleKit::GetInstance() noexcept
{
    return g_kit;
}

uint64_t ParticleKit::GetInstallCount() noexcept
{
    return g_installs.load(std::memory_order_relaxed);
}

ParticleKit* ParticleKit::Install(Ogre::Root* root)
{
    if (g_kit != nullptr)
        return g_kit;
    g_kit = new ParticleKit(root);
    g_installs.fetch_add(1, std::memory_order_relaxed);
    // A root that was never initialised (tools, tests) has no billboard
    // renderer yet.
    if (Ogre::ParticleSystemManager* manager = Ogre::ParticleSystemManager::getSingletonPtr())
    {
        bool billboards = false;
        for (auto it = manager->getRendererFactoryIterator(); it.hasMoreElements(); it.moveNext())
            billboards = billboards || it.peekNextKey() == "billboard";
        if (!billboards)
            manager->_initialise();
    }
    bool present = false;
    for (const Ogre::Plugin* plugin : root->getInstalledPlugins())
        present = present || plugin->getName() == "ParticleFX";
    if (!present)
    {
        try
        {
            root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Plugin_ParticleFX");
            g_kit->m_loadedPlugin = true;
        }
        catch (const Ogre::Exception& error)
        {
            LogLine("Particle systems have no emitters or affectors: " + error.getDescription(), __LINE__);
        }
    }
    return g_kit;
}

void ParticleKit::Uninstall()
{
    if (g_kit == nullptr)
        return;
    g_kit->m_systems.clear();
    if (g_kit->m_loadedPlugin)
    {
        // The templates hold emitters of the plug-in: they go first.
        if (Ogre::ParticleSystemManager* manager = Ogre::ParticleSystemManager::getSingletonPtr())
            manager->removeAllTemplates(true);
        g_kit->m_root->unloadPlugin(VARN_OGRE_PLUGIN_DIR "/Plugin_ParticleFX");
    }
    delete g_kit;
    g_kit = nullptr;
}

bool ParticleKit::HasTemplate(const std::string& name) const
{
    Ogre::ParticleSystemManager* manager = Ogre::ParticleSystemManager::getSingletonPtr();
    return manager != nullptr && manager->getTemplate(name) != nullptr;
}

ParticleKitSystem* ParticleKit::FindSystem(const std::string& name) const
{
    for (const auto& system : m_systems)
        if (system->GetName() == name)
            return system.get();
    return nullptr;
}

ParticleKitSystem* ParticleKit::CreateSystem(const std::string& name, const std::string& templateName,
                                             Ogre::SceneManager* scene)
{
    if (scene == nullptr || !HasTemplate(templateName))
    {
        LogLine("Particle system " + name + ": no template " + templateName, __LINE__);
        return nullptr;
    }
    if (FindSystem(name) != nullptr)
    {
        LogLine("Particle system " + name + " already exists", __LINE__);
        return nullptr;
    }
    Ogre::ParticleSystem* system = nullptr;
    try
    {
        system = scene->createParticleSystem(name, templateName);
    }
    catch (const Ogre::Exception& error)
    {
        LogLine("Particle system " + name + ": " + error.getDescription(), __LINE__);
        return nullptr;
    }
    // Ogre moves every particle through the template's renderer: a template
    // whose renderer is unknown (or none) cannot run.
    if (system->getRenderer() == nullptr)
    {
        LogLine("Particle system " + name + ": template " + templateName + " has no known renderer",
                __LINE__);
        scene->destroyParticleSystem(system);
        return nullptr;
    }
    const std::string outOfRange = FindNumberOutOfRange(*system);
    if (!outOfRange.empty())
    {
        LogLine("Particle system " + name + ": template " + templateName +
                    " has a number out of range: " + outOfRange,
                __LINE__);
        scene->destroyParticleSystem(system);
        return nullptr;
    }
    // Ogre never draws it: the kit's points do.
    system->setVisible(false);
    const float timeout = GetTemplateAttributes(templateName).fixedTimeout;
    m_systems.emplace_back(new ParticleKitSystem(name, templateName, scene, system, timeout));
    ParticleKitSystem* made = m_systems.back().get();
    made->m_points->MakeBuffers();
    made->m_node = scene->getRootSceneNode()->createChildSceneNode();
    made->m_node->attachObject(system);
    DetachFromFrameTime(*system);
    return made;
}

void ParticleKit::DestroySystem(ParticleKitSystem* system)
{
    const auto found =
        std::find_if(m_systems.begin(), m_systems.end(),
                     [system](const std::unique_ptr<ParticleKitSystem>& s) { return s.get() == system; });
    if (found != m_systems.end())
        m_systems.erase(found);
}

void ParticleKit::DestroyAllSystems(Ogre::SceneManager* scene)
{
    m_systems.erase(std::remove_if(m_systems.begin(), m_systems.end(),
                                   [scene](const std::unique_ptr<ParticleKitSystem>& s)
                                   { return s->GetSceneManager() == scene; }),
                    m_systems.end());
}

void ParticleKit::Update(float seconds)
{
    for (const auto& system : m_systems)
        if (system->GetAutoUpdate())
            system->Update(seconds);
}

// ---- Systems ----

ParticleKitSystem::ParticleKitSystem(const std::string& name, const std::string& templateName,
                                     Ogre::SceneManager* scene, Ogre::ParticleSystem* system,
                                     float fixedTimeout)
    : m_name(name), m_templateName(templateName), m_scene(scene), m_system(system),
      m_points(new Points(*this)), m_fixedTimeout(fixedTimeout)
{
    // Nothing is emitted before the start.
    m_system->setEmitting(false);
}

ParticleKitSystem::~ParticleKitSystem()
{
    m_points.reset();
    if (m_node != nullptr)
    {
        m_node->detachAllObjects();
        m_scene->destroySceneNode(m_node);
    }
    m_scene->destroyParticleSystem(m_system);
}

void ParticleKitSystem::SetCastShadows(bool on)
{
    m_system->setCastShadows(on);
}

void ParticleKitSystem::Prepare()
{
    m_system->clear();
    m_system->setEmitting(false);
    m_state = State::PREPARED;
    m_runTime = 0.0f;
    m_fading = false;
}

void ParticleKitSystem::Start()
{
    m_system->clear();
    m_system->setEmitting(true);
    m_state = State::STARTED;
    m_runTime = 0.0f;
    m_fading = false;
}

void ParticleKitSystem::Stop()
{
    m_system->clear();
    m_system->setEmitting(false);
    m_state = State::STOPPED;
    m_fading = false;
}

void ParticleKitSystem::StopFade(float seconds)
{
    if (m_state == State::STOPPED)
        return;
    m_system->setEmitting(false);
    m_fading = true;
    m_fadeLeft = std::max(seconds, 0.0f);
}

void ParticleKitSystem::DisableEmitters()
{
    m_system->setEmitting(false);
}

bool ParticleKitSystem::IsEmitting() const
{
    return m_system->getEmitting();
}

size_t ParticleKitSystem::GetParticleCount() const
{
    return m_system->getNumParticles();
}

void ParticleKitSystem::Update(float seconds)
{
    if (m_state != State::STARTED || !(seconds >= 0.0f))
        return;
    m_system->_update(seconds);
    m_runTime += seconds;
    if (m_fixedTimeout > 0.0f && m_runTime >= m_fixedTimeout)
        m_system->setEmitting(false);
    if (m_fading)
        m_fadeLeft -= seconds;
    // Not emitting and nothing left, or the fade's time is up.
    if ((!m_system->getEmitting() && m_system->getNumParticles() == 0) || (m_fading && m_fadeLeft <= 0.0f))
        Stop();
}

float ParticleKitSystem::GetBoundingRadius() const
{
    return m_system->getBoundingRadius();
}

const std::string& ParticleKitSystem::GetTechniqueMaterialName(size_t) const
{
    return m_system->getMaterialName();
}

void ParticleKitSystem::SetTechniqueMaterialName(size_t, const std::string& material)
{
    if (material.empty() || material == m_system->getMaterialName())
        return;
    m_system->setMaterialName(material);
}

void ParticleKitSystem::UpdateRenderQueue(Ogre::RenderQueue& queue)
{
    if (m_state != State::STARTED)
        return;
    m_points->Fill();
    // Ogre's queue takes the material's best technique as it stands: a
    // material with none usable (not loaded, nothing compiled) is left out.
    if (m_points->GetCount() == 0 || !m_points->getMaterial() || m_points->getTechnique() == nullptr)
        return;
    queue.addRenderable(m_points.get(), m_system->getRenderQueueGroup());
}

void ParticleKitSystem::UploadRenderData()
{
    m_points->Upload();
}

Ogre::Renderable& ParticleKitSystem::GetPointRenderable() noexcept
{
    return *m_points;
}
} // namespace Varn
