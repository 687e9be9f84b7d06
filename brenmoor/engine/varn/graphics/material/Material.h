#pragma once
// Material resources: the engine's handle on an Ogre material, filed in the
// global material manager under the IdString of the material's name.
//
// Ogre is used on the render thread only, but GUI items on other threads
// need a material's texture size, its frame count and the pass they draw
// with. So a load (which runs on the render thread) publishes an immutable
// snapshot of those values; any thread reads the snapshot, and only the
// render pass ever dereferences the pass it carries.
//
// Ogre may load or unload a material on its own (a scene entity drawing it,
// a resource group unloaded): a listener on the Ogre material keeps the
// resource's state in step then. A step the load worker has in flight
// (Preparing, Loading, Unloading) is left for the loader to complete: it
// has more to do once Ogre is done.
#include "varn/UtfString.h"
#include "varn/graphics/OgreFwd.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <cstdint>
#include <memory>

namespace Varn
{
// An opaque handle on the first pass of an Ogre material's first technique;
// only the render pass turns it back into an Ogre::Pass.
using GuiPassHandle = const void*;

struct MaterialSnapshot
{
    // The first texture unit of the first pass: the size of its first frame
    // in pixels, when it has a texture that did not fail to load.
    bool hasTextureSize = false;
    float textureWidth = 0.0f;
    float textureHeight = 0.0f;
    // The number of frames of that texture unit (0 without one).
    uint32_t frameCount = 0;
    GuiPassHandle pass = nullptr;
    // The queue group the material's script gives its renderables, when it
    // gives one, and whether its first technique is transparent: meshes
    // drawn with it queue there unless they were given a group of their own.
    bool hasQueueGroup = false;
    uint8_t queueGroup = 0;
    bool transparent = false;
};

class Material : public Resource
{
public:
    Material(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
             const Ogre::MaterialPtr& ogreMaterial);
    // Stops listening to the Ogre material.
    ~Material() override;

    // The values of the last load; null before the first load completed.
    std::shared_ptr<const MaterialSnapshot> GetSnapshot() const;

    // Render thread only.
    const Ogre::MaterialPtr& GetOgreResource() const noexcept { return *m_ogreMaterial; }
    // Reads the loaded Ogre material and publishes what it found (render
    // thread only).
    void PublishSnapshot();

    // The material resource of newName (made through the global material
    // manager when there is none), now holding a copy of this material's
    // techniques and engine values; an existing material of that name has
    // its techniques overwritten. It keeps its own name, handle and group,
    // and is Loaded when the copy is. Null when the manager cannot make it;
    // cloning onto itself changes nothing. Render thread only.
    IntrusivePtr<Material> Clone(const UtfString& newName);

private:
    class OgreListener;

    // Held by pointer so that users of the snapshot need no Ogre headers.
    std::unique_ptr<Ogre::MaterialPtr> m_ogreMaterial;
    std::unique_ptr<OgreListener> m_listener;
    std::shared_ptr<const MaterialSnapshot> m_snapshot;
};

class MaterialManager : public ResourceManager
{
public:
    // loader: null gives a MaterialLoader of the render system whose loads
    // finish on the render thread (load mode 2).
    MaterialManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader,
                    Ogre::RenderSystem* renderSystem = nullptr);

    // The global manager; null before CreateInstance and after DestroyInstance.
    static MaterialManager* GetInstance() noexcept;
    // loader: null gives a MaterialLoader of the render system whose loads
    // finish on the render thread (load mode 2).
    static MaterialManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                           ResourceLoader* loader = nullptr,
                                           Ogre::RenderSystem* renderSystem = nullptr);
    static void DestroyInstance();

    // The engine resource of the Ogre material of that name in the group
    // "General", creating the Ogre material and the resource when needed.
    // A material Ogre has loaded already starts Loaded, with its snapshot.
    // Render thread only (it touches Ogre).
    IntrusivePtr<Material> Create(const UtfString& name);

    IntrusivePtr<Material> FindMaterial(uint32_t handle) const { return FindAs<Material>(handle); }
};
} // namespace Varn
