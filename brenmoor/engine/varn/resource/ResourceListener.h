#pragma once
// Joins Ogre's resource groups to the engine's resource managers.
//
// Whoever mounts a resource group calls CreateGroupResources after adding the
// group's location and before Ogre initialises the group, then
// LoadGroupResources once Ogre has initialised it. The first files every
// engine resource the group's files stand for (meshes, physics meshes, Lua
// scripts, skeletons, fonts) and reads the group's GUI styles; the second
// loads the fonts and readies them for the GUI, and, when an atlas switch is
// off, preloads the materials that name textures other than DDS files.
//
// Meanwhile, as the single listener of Ogre's script compiler, it makes the
// engine's material and particle resources while the group's scripts
// compile, has Ogre use the engine's material objects, and picks the atlas or
// the plain variant of particle and decal scripts by two configuration
// switches ("particle_atlases", "decals_atlases", both on by default, read
// once). Materials that use texture arrays (and, with an atlas switch off,
// materials with other than DDS textures) get the listener's own material
// loader, whose loads finish on the render thread.
//
// Ogre compiles on the thread that initialises the groups; the preload list
// is locked all the same, since compiling may spread over threads.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/ogre/OgreManualTextureArray.h"

#include <OgreScriptCompiler.h>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>

namespace Varn
{
class MaterialLoader;

class ResourceListener : public RefCounter,
                         public Ogre::ScriptCompilerListener,
                         public Ogre::ManualTextureArrayListener
{
public:
    // Becomes the listener of Ogre's script compiler manager (passing on to
    // the listener it had: the engine's script checks and filters) and of
    // the "manual_texture_array" texture source (when there is one), reads
    // the two switches and keeps the given material loader, or makes one.
    explicit ResourceListener(MaterialLoader* materialLoader = nullptr);
    // Leaves the compiler manager (giving it back its earlier listener) and
    // the texture source, where it is still their listener, and deletes the
    // material loader.
    ~ResourceListener() override;

    ResourceListener(const ResourceListener&) = delete;
    ResourceListener& operator=(const ResourceListener&) = delete;

    // Files the resources of the group's files; a group Ogre does not know is
    // logged and changes nothing.
    virtual void CreateGroupResources(const UtfString& group);
    // Attaches the material loader, loads every font (waiting), readies the
    // group's fonts for the GUI and, with an atlas switch off, loads every
    // material of the preload list (waiting).
    virtual void LoadGroupResources(const UtfString& group);

    // Script compiler callbacks. postConversion refuses (returns false for) a
    // whole file of the variant the switches do not want, which Ogre then
    // leaves untranslated. What this listener does not take is passed on to
    // the earlier listener.
    Ogre::ConcreteNodeListPtr importFile(Ogre::ScriptCompiler* compiler, const Ogre::String& name) override;
    void preConversion(Ogre::ScriptCompiler* compiler, Ogre::ConcreteNodeListPtr nodes) override;
    bool postConversion(Ogre::ScriptCompiler* compiler, const Ogre::AbstractNodeListPtr& nodes) override;
    bool handleEvent(Ogre::ScriptCompiler* compiler, Ogre::ScriptCompilerEvent* event, void* result) override;
    // The material gets the listener's material loader.
    void textureArrayApplied(const Ogre::String& materialName, const Ogre::String& textureName) override;

    bool AreParticleAtlasesOn() const noexcept { return m_particleAtlases; }
    bool AreDecalAtlasesOn() const noexcept { return m_decalAtlases; }
    // Handles of the materials to preload; it only grows.
    Vector<uint32_t> GetPreloadList() const;
    MaterialLoader* GetMaterialLoader() const noexcept { return m_materialLoader.get(); }

    // Whether an object of the class ("material", "particle_system", ...)
    // in that script file is of the variant the switches want: a particle
    // system in a "*particles_atlas*" file only with particle atlases on, a
    // material in a "*decals*" file only when "*decals_atlas*" matches the
    // decal switch. Objects of other files and classes always compile.
    bool CompilesScript(const UtfString& file, const Ogre::String& objectClass) const;

    // A file name of a group with "/" between folders.
    static UtfString NormaliseName(const Ogre::String& name);

private:
    // The material filed under the name gets the listener's loader; a
    // material the manager does not have is left alone.
    void AssignMaterialLoader(const Ogre::String& materialName) const;
    bool OnTextureAliases(Ogre::ScriptCompilerEvent* event);

    const bool m_particleAtlases;
    const bool m_decalAtlases;
    mutable boost::mutex m_preloadLock;
    Vector<uint32_t> m_preload;
    std::unique_ptr<MaterialLoader> m_materialLoader;
    Ogre::ScriptCompilerListener* m_previous = nullptr;
};
} // namespace Varn
