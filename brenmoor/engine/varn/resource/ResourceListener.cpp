#include "varn/resource/ResourceListener.h"

#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/StringUtils.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiManager.h"
#include "varn/math/PerfTimer.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreException.h>
#include <OgreExternalTextureSourceManager.h>
#include <OgreMaterial.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptCompiler.h>
#include <OgreSkeletonManager.h>

#include <boost/thread/lock_guard.hpp>

#include <functional>

namespace Varn
{
namespace
{
const char* const TEXTURE_ARRAY_SOURCE = "manual_texture_array";

bool ReadSwitch(const char* key)
{
    bool value = true;
    if (Config* config = Config::Instance())
        config->GetValue<bool>(key, value, true);
    return value;
}

Ogre::OgreManualTextureArray* FindTextureArraySource()
{
    Ogre::ExternalTextureSourceManager* sources = Ogre::ExternalTextureSourceManager::getSingletonPtr();
    if (sources == nullptr)
        return nullptr;
    return dynamic_cast<Ogre::OgreManualTextureArray*>(
        sources->getExternalTextureSource(TEXTURE_ARRAY_SOURCE));
}

void LogError(const UtfString& text)
{
    if (enable_logs)
        Log(text.c_str(), VARN_SOURCE, __LINE__);
}

// Visits the normalised names of the group's files that match the pattern,
// in the order Ogre lists them. False (logged) when Ogre cannot list them.
bool ForEachFile(const UtfString& group, const char* pattern,
                 const std::function<void(const UtfString&)>& visit)
{
    Ogre::StringVectorPtr names;
    try
    {
        names = Ogre::ResourceGroupManager::getSingleton().findResourceNames(group.c_str(), pattern, false);
    }
    catch (const Ogre::Exception& error)
    {
        LogError("Error : Resource group " + group + " not listed: " + error.getDescription().c_str());
        return false;
    }
    if (names)
    {
        for (const Ogre::String& name : *names)
            visit(ResourceListener::NormaliseName(name));
    }
    return true;
}

// The file name without folders and extension.
UtfString FontName(const UtfString& file)
{
    UtfString path;
    UtfString base;
    UtfString extension;
    StringUtils::SplitFullFilename(file, path, base, extension);
    return base;
}

UtfString WithoutExtension(const UtfString& file)
{
    UtfString base;
    UtfString extension;
    StringUtils::SplitExtension(file, base, extension);
    return base;
}

bool EndsWithDds(const Ogre::String& name)
{
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "dds") == 0;
}
} // namespace

ResourceListener::ResourceListener(MaterialLoader* materialLoader)
    : m_particleAtlases(ReadSwitch("particle_atlases")), m_decalAtlases(ReadSwitch("decals_atlases")),
      m_materialLoader(materialLoader != nullptr ? materialLoader : new MaterialLoader())
{
    if (Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr())
    {
        m_previous = compilers->getListener();
        compilers->setListener(this);
    }
    if (Ogre::OgreManualTextureArray* arrays = FindTextureArraySource())
        arrays->SetListener(this);
}

ResourceListener::~ResourceListener()
{
    Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr();
    if (compilers != nullptr && compilers->getListener() == this)
        compilers->setListener(m_previous);
    Ogre::OgreManualTextureArray* arrays = FindTextureArraySource();
    if (arrays != nullptr && arrays->GetListener() == this)
        arrays->SetListener(nullptr);
}

UtfString ResourceListener::NormaliseName(const Ogre::String& name)
{
    return StringUtils::ReplaceAll(UtfString(name.data(), name.size()), "\\", "/");
}

void ResourceListener::CreateGroupResources(const UtfString& group)
{
    const bool listed = ForEachFile(group, "*.mesh",
                                    [](const UtfString& name)
                                    {
                                        if (MeshManager* meshes = MeshManager::GetInstance())
                                            meshes->Create(name);
                                    });
    if (!listed)
        return;
    ForEachFile(group, "*.nxs", [](const UtfString& name) { PhysxMeshManager::CreateMesh(name); });
    ForEachFile(group, "*.lua", [](const UtfString& name) { LuaScriptManager::CreateScript(name); });
    ForEachFile(group, "*.skeleton",
                [&group](const UtfString& name)
                {
                    // Ogre reads the file under its own name; the engine files
                    // the skeleton without the extension.
                    try
                    {
                        Ogre::SkeletonManager::getSingleton().create(name.c_str(), group.c_str(), false,
                                                                     nullptr, nullptr);
                    }
                    catch (const Ogre::Exception& error)
                    {
                        LogError("Error : Skeleton " + name +
                                 " not registered: " + error.getDescription().c_str());
                    }
                    if (SkeletonResourceManager* skeletons = SkeletonResourceManager::Instance())
                        skeletons->CreateSkeleton(WithoutExtension(name));
                });
    ForEachFile(group, "*.att",
                [&group](const UtfString& name)
                {
                    // Attachments of a skeleton file of the group need no
                    // skeleton of their own.
                    const UtfString base = WithoutExtension(name);
                    SkeletonResourceManager* skeletons = SkeletonResourceManager::Instance();
                    if (skeletons == nullptr || Ogre::ResourceGroupManager::getSingleton().resourceExists(
                                                    group.c_str(), (base + ".skeleton").c_str()))
                        return;
                    skeletons->CreateSkeleton(base);
                });
    if (GuiManager* gui = GuiManager::Instance())
        gui->LoadStyles(group);
    ForEachFile(group, "*.fontdef",
                [](const UtfString& name)
                {
                    if (FontManager* fonts = FontManager::GetInstance())
                        fonts->Create(FontName(name));
                });
}

void ResourceListener::LoadGroupResources(const UtfString& group)
{
    m_materialLoader->Attach();
    FontManager* fonts = FontManager::GetInstance();
    if (fonts != nullptr)
        fonts->LoadAll();
    ForEachFile(group, "*.fontdef",
                [fonts](const UtfString& name)
                {
                    GuiManager* gui = GuiManager::Instance();
                    if (fonts == nullptr || gui == nullptr)
                        return;
                    // A font the manager does not know is skipped.
                    if (IntrusivePtr<Font> font = fonts->FindAs<Font>(IdString(FontName(name)).GetValue()))
                        gui->LoadShaders(font);
                });
    // The first group that is ready brings the localisation tables in.
    if (Dictionary* dictionary = Dictionary::Instance())
        dictionary->Load();

    if (m_particleAtlases && m_decalAtlases)
        return;
    if (enable_logs)
        Log(("PNG_preload( " + group + " )").c_str(), VARN_SOURCE, 165);
    PerfTimer timer;
    timer.Start();
    if (MaterialManager* materials = MaterialManager::GetInstance())
    {
        for (uint32_t handle : GetPreloadList())
            materials->Load(handle);
    }
    if (enable_logs)
        Log(("#loadingTime PNG_preload( " + group +
             UtfString::Format(" ) dt=%1.4f", static_cast<double>(timer.GetElapsedSeconds())))
                .c_str(),
            VARN_SOURCE, 173);
}

Ogre::ConcreteNodeListPtr ResourceListener::importFile(Ogre::ScriptCompiler* compiler,
                                                       const Ogre::String& name)
{
    return m_previous != nullptr ? m_previous->importFile(compiler, name)
                                 : Ogre::ScriptCompilerListener::importFile(compiler, name);
}

void ResourceListener::preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes)
{
    if (m_previous != nullptr)
        m_previous->preConversion(compiler, nodes);
}

bool ResourceListener::CompilesScript(const UtfString& file, const Ogre::String& objectClass) const
{
    // "particle_system": the templates of the particle kit.
    if (objectClass == "system" || objectClass == "particle_system")
        return StringUtils::Match(file, "*particles_atlas*") == m_particleAtlases;
    if (objectClass == "material" && StringUtils::Match(file, "*decals*"))
        return StringUtils::Match(file, "*decals_atlas*") == m_decalAtlases;
    return true;
}

bool ResourceListener::postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes)
{
    if (!nodes)
        return m_previous == nullptr || m_previous->postConversion(compiler, nodes);
    for (const Ogre::AbstractNodePtr& node : *nodes)
    {
        if (!node || node->type != Ogre::ANT_OBJECT)
            continue;
        const auto* object = static_cast<const Ogre::ObjectAbstractNode*>(node.get());
        const UtfString file(object->file.data(), object->file.size());
        if (!CompilesScript(file, object->cls))
            return false;
        // "particle_system": the templates of the particle kit.
        if (object->cls == "system" || object->cls == "particle_system")
        {
            if (ParticleManager* particles = ParticleManager::GetInstance())
                particles->Create(UtfString(object->name.data(), object->name.size()));
        }
    }
    return m_previous == nullptr || m_previous->postConversion(compiler, nodes);
}

bool ResourceListener::handleEvent(Ogre::ScriptCompiler* compiler, Ogre::ScriptCompilerEvent* event,
                                   void* result)
{
    if (event == nullptr)
        return false;
    if (event->mType == Ogre::CreateMaterialScriptCompilerEvent::eventType)
    {
        MaterialManager* materials = MaterialManager::GetInstance();
        if (materials == nullptr || result == nullptr)
            return false;
        const auto* create = static_cast<Ogre::CreateMaterialScriptCompilerEvent*>(event);
        IntrusivePtr<Material> material =
            materials->Create(UtfString(create->mName.data(), create->mName.size()));
        if (!material || !material->GetOgreResource())
            return false;
        // Ogre fills the engine's own material object instead of a new one.
        *static_cast<Ogre::Material**>(result) = material->GetOgreResource().get();
        return true;
    }
    if (event->mType == Ogre::ProcessApplyTextureArrayScriptCompilerEvent::eventType)
    {
        const auto* apply = static_cast<Ogre::ProcessApplyTextureArrayScriptCompilerEvent*>(event);
        if (apply->mMaterial != nullptr)
            AssignMaterialLoader(apply->mMaterial->getName());
        return false;
    }
    if (OnTextureAliases(event))
        return true;
    return m_previous != nullptr && m_previous->handleEvent(compiler, event, result);
}

// Ogre 1.12 marks the texture-alias event deprecated; it is still raised
// before a material applies its aliases, and it is the one place that sees
// every texture a material script names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool ResourceListener::OnTextureAliases(Ogre::ScriptCompilerEvent* event)
{
    if (event->mType != Ogre::PreApplyTextureAliasesScriptCompilerEvent::eventType)
        return false;
    if (m_particleAtlases && m_decalAtlases)
        return false;
    const auto* aliases = static_cast<Ogre::PreApplyTextureAliasesScriptCompilerEvent*>(event);
    if (aliases->mAliases == nullptr || aliases->mAliases->empty() || aliases->mMaterial == nullptr)
        return false;
    // The aliases are ordered by name; the first one decides.
    const Ogre::String& texture = aliases->mAliases->begin()->second;
    if (EndsWithDds(texture))
        return false;
    if (enable_logs)
        Log(("Performance warning: non-DDS texture: " + texture).c_str(), VARN_SOURCE, 210);
    const Ogre::String& materialName = aliases->mMaterial->getName();
    {
        boost::lock_guard<boost::mutex> lock(m_preloadLock);
        m_preload.push_back(IdString(materialName.c_str()).GetValue());
    }
    AssignMaterialLoader(materialName);
    return false;
}
#pragma GCC diagnostic pop

void ResourceListener::textureArrayApplied(const Ogre::String& materialName, const Ogre::String&)
{
    AssignMaterialLoader(materialName);
}

Vector<uint32_t> ResourceListener::GetPreloadList() const
{
    boost::lock_guard<boost::mutex> lock(m_preloadLock);
    return m_preload;
}

void ResourceListener::AssignMaterialLoader(const Ogre::String& materialName) const
{
    MaterialManager* materials = MaterialManager::GetInstance();
    if (materials == nullptr)
        return;
    if (IntrusivePtr<Material> material = materials->FindMaterial(IdString(materialName.c_str()).GetValue()))
        material->SetLoader(m_materialLoader.get());
}
} // namespace Varn
