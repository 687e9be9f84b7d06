#pragma once
// The per-frame state of one compositor graph: an entry per graph node with
// its passes' per-frame data, and the named textures the game hands to the
// compositor (the sky box), which material units bind by name.
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/LightRecord.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/math/Vector.h"

#include <OgreTexture.h>

#include <cstdint>
#include <string>
#include <utility>

namespace Ogre
{
class Camera;
}

namespace Varn
{
// One camera of a compositor frame as the passes see it: the Ogre camera
// they draw with, the lights that reach its view in list order, and the
// shadow camera of each shadowed light (in the order the shadow passes
// number them). The frame owns its records; the cameras are not owned.
class CompositorCamera
{
public:
    struct ShadowCamera
    {
        uint32_t lightId;
        Ogre::Camera* camera;
    };

    explicit CompositorCamera(Ogre::Camera* camera) : m_camera(camera) {}

    Ogre::Camera* GetCamera() const noexcept { return m_camera; }

    void AddLight(const LightRecord& light) { m_lights.push_back(light); }
    void ClearLights() { m_lights.clear(); }
    uint32_t GetLightCount() const noexcept { return static_cast<uint32_t>(m_lights.size()); }
    // Null when the index is not below the count.
    LightRecord* GetLight(uint32_t index) noexcept
    {
        return index < m_lights.size() ? &m_lights[index] : nullptr;
    }
    const LightRecord* GetLights() const noexcept { return m_lights.empty() ? nullptr : m_lights.data(); }
    // The first light of that entity id, or null.
    LightRecord* FindLight(uint32_t entityId) noexcept;

    // Appends a shadow camera; a light that has one already gets the new one
    // in its place.
    void AddShadowCamera(uint32_t lightId, Ogre::Camera* camera);
    void ClearShadowCameras() { m_shadowCameras.clear(); }
    uint32_t GetShadowCameraCount() const noexcept { return static_cast<uint32_t>(m_shadowCameras.size()); }
    // Null when the index is not below the count.
    Ogre::Camera* GetShadowCamera(uint32_t index) const noexcept
    {
        return index < m_shadowCameras.size() ? m_shadowCameras[index].camera : nullptr;
    }
    // The shadow camera of the light with that entity id, or null.
    Ogre::Camera* FindShadowCamera(uint32_t lightId) const noexcept;

private:
    Ogre::Camera* m_camera;
    Vector<LightRecord> m_lights;
    Vector<ShadowCamera> m_shadowCameras;
};

class CompositorFrame : public RefCounter
{
public:
    // A texture the game shares with the compositor; the frame keeps a
    // reference. The graph's render hands each to its render contexts under
    // its name.
    using Value = Ogre::TexturePtr;

    // The fog of the frame's view. Modes as Ogre numbers them (0 none,
    // 1 exponential, 3 linear).
    struct FogSettings
    {
        int32_t mode = 0;
        Math::Vector4<float> colour{0.0f, 0.0f, 0.0f, 1.0f};
        float density = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };

    // The graph is not owned.
    explicit CompositorFrame(CompositorGraph* graph) : m_graph(graph) {}
    // The named values go first.
    ~CompositorFrame() override;
    CompositorFrame(const CompositorFrame&) = delete;
    CompositorFrame& operator=(const CompositorFrame&) = delete;

    // Stores the value under the name (replacing an older one); null erases the name.
    void SetValue(const std::string& name, const Value& value);
    // The value of the name, or null.
    Value GetValue(const std::string& name) const;
    // Every named texture, ascending by name (a new frame takes them over).
    const Vector<std::pair<std::string, Value>>& GetValues() const noexcept { return m_values; }

    void SetFog(const FogSettings& fog) { m_fog = fog; }
    const FogSettings& GetFog() const noexcept { return m_fog; }
    // Brings the entries in step with the graph's nodes and has every node
    // prepare and finish its entry for this frame; returns when all are done.
    void Update(const GraphicsFrameData& data);
    // The pass's data in the entry of the node of that name id, or null.
    void* Find(uint32_t node, const CompositorPass* pass) const;

    const Map<uint32_t, CompositorNodeEntry>& GetEntries() const noexcept { return m_entries; }

    // ---- Cameras ----
    // A new record for the camera (not owned), after the others.
    CompositorCamera& AddCamera(Ogre::Camera* camera);
    // FindCamera's fallback: the record answers to exactly that name.
    void RegisterCamera(const std::string& name, CompositorCamera& camera) { m_namedCameras[name] = &camera; }
    void ClearCameras();
    // The first record, in order, whose Ogre camera's name has the same
    // 32-bit FNV-1a hash as name; else the record registered under exactly
    // that name; else null.
    CompositorCamera* FindCamera(const std::string& name) const;
    uint32_t GetCameraCount() const noexcept { return static_cast<uint32_t>(m_cameras.size()); }

    // ---- Render queues of the scene passes (render thread) ----
    // The queue the frame's preparation built for the camera and the pass,
    // or null.
    VisitorQueue* GetRenderQueue(IdString camera, const CompositorPass* pass) const;
    // The queue of the camera and the pass, made when new; its storage stays
    // from frame to frame.
    VisitorQueue& SetRenderQueue(IdString camera, const CompositorPass* pass);
    // Empties every queue for the next frame's preparation.
    void ClearRenderQueues();

private:
    void Prepare(CompositorNode& node, const GraphicsFrameData& data, Vector<boost::future<void>>& futures);

    CompositorGraph* m_graph;
    Map<uint32_t, CompositorNodeEntry> m_entries;
    // Ascending by name.
    Vector<std::pair<std::string, Value>> m_values;
    FogSettings m_fog;
    Vector<UniquePtr<CompositorCamera>> m_cameras;
    Map<std::string, CompositorCamera*> m_namedCameras;
    // By camera name id, then by pass.
    mutable Map<std::pair<uint32_t, const CompositorPass*>, VisitorQueue> m_queues;
};
} // namespace Varn
