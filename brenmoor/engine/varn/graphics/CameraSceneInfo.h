#pragma once
// The camera record of a graphics frame: a camera (name, place, projection)
// with the render records of what it sees, grouped into runs of one
// renderable type, its visibility mask, a no-blend flag, the shadow-casting
// lights that reach it and one sub-camera (shadow record) per such light,
// and its render passes with the render items that preparation gives them.
#include "varn/UniquePtr.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Vector.h"
#include "varn/graphics/FrameData.h"
#include "varn/graphics/LightRecord.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Varn
{
class CompositorPass;
class CameraSceneInfo;

// A shadow-casting light as the shadow passes read it; the parameter block
// and the two values are carried through unread.
struct ShadowLight
{
    static constexpr uint32_t PARAMETER_COUNT = 27;

    int32_t lightId = 0;
    // The last parameter ranks the lights (as a signed integer, highest first).
    uint32_t parameters[PARAMETER_COUNT] = {};
    uint64_t values[2] = {};
    bool flag = false;
};

// What preparation produces for a pass: 32 bytes whose meaning is the
// renderable type's.
struct RenderItem
{
    uint64_t sortKey = 0;
    const void* renderable = nullptr;
    const void* data = nullptr;
    uint64_t extra = 0;
};
static_assert(sizeof(RenderItem) == 32, "render items are 32 bytes");

// The render items of one render pass of one camera for a frame. The
// preparation tasks append concurrently through an atomic cursor; the items
// are published once every task has finished.
class CameraPassRecord
{
public:
    explicit CameraPassRecord(const CompositorPass* pass) : m_pass(pass) {}
    CameraPassRecord(const CameraPassRecord&) = delete;
    CameraPassRecord& operator=(const CameraPassRecord&) = delete;

    const CompositorPass* GetPass() const noexcept { return m_pass; }
    // Any thread. False, and the item dropped, when the frame's buffer is full.
    bool Append(const RenderItem& item);
    // The published items (empty until the frame's preparation completed).
    const RenderItem* GetItems() const noexcept { return m_published; }
    uint64_t GetItemCount() const noexcept { return m_publishedCount; }
    // Items refused for want of room this frame.
    uint64_t GetDroppedCount() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

    // Empties the record for a frame with room for capacity items.
    void Reset(uint64_t capacity);
    void Publish();

private:
    const CompositorPass* m_pass;
    Vector<RenderItem> m_buffer;
    std::atomic<uint64_t> m_cursor{0};
    std::atomic<uint64_t> m_dropped{0};
    const RenderItem* m_published = nullptr;
    uint64_t m_publishedCount = 0;
};

// The render passes of one camera in a frame, known by the hash of the
// camera's name (GraphicsFrame::HashCameraName).
struct CameraPasses
{
    uint32_t cameraHash = 0;
    Vector<const CompositorPass*> passes;
};

// One renderable a camera sees.
struct RenderRecord
{
    // The address of the renderable object the record stands for.
    int64_t key = 0;
    // The frame's synchronised record of that renderable, after a relink.
    const RenderableRecord* link = nullptr;
    uint8_t type = 0;
};

class ShadowCameraSceneInfo;

class CameraSceneInfo
{
public:
    // Bit of m_flags: the camera takes the newer frame's view without blending.
    static constexpr uint8_t FLAG_NO_BLEND = 0x1;

    // A consecutive stretch of render records of one renderable type.
    struct Run
    {
        uint32_t first = 0;
        uint32_t count = 0;
    };

    // Visible entries per preparation task.
    static constexpr uint64_t PREPARE_CHUNK = 2000;
    // Room for render items per visible entry and pass (a renderable may
    // give one per sub-mesh); items beyond it are dropped and counted.
    static constexpr uint64_t ITEMS_PER_ENTRY = 4;

    // A working camera of the render side: "custom_camera", seeing every layer.
    CameraSceneInfo();
    CameraSceneInfo(const std::string& name, uint32_t visibilityMask);
    // A copy takes everything but the pass records, which belong to the
    // frame they were prepared in.
    CameraSceneInfo(const CameraSceneInfo& other);
    CameraSceneInfo& operator=(const CameraSceneInfo& other);
    ~CameraSceneInfo();

    const std::string& GetName() const noexcept { return m_name; }
    const Math::Vector3<float>& GetPosition() const noexcept { return m_position; }
    void SetPosition(const Math::Vector3<float>& position) noexcept { m_position = position; }
    const Math::Quaternion<float>& GetOrientation() const noexcept { return m_orientation; }
    // Stored normalised.
    void SetOrientation(const Math::Quaternion<float>& orientation);
    float GetNearClipDistance() const noexcept { return m_nearClip; }
    // A distance of 0 or less (or not a number) is refused with a log line:
    // the projection would divide by it.
    void SetNearClipDistance(float distance);
    float GetFarClipDistance() const noexcept { return m_farClip; }
    void SetFarClipDistance(float distance) noexcept { m_farClip = distance; }
    // 0 perspective, 1 orthographic.
    int32_t GetProjectionType() const noexcept { return m_projectionType; }
    void SetProjectionType(int32_t type) noexcept { m_projectionType = type; }
    float GetAspectRatio() const noexcept { return m_aspectRatio; }
    void SetAspectRatio(float ratio) noexcept { m_aspectRatio = ratio; }
    // Vertical field of view, radians.
    float GetFovY() const noexcept { return m_fovY; }
    void SetFovY(float radians) noexcept { m_fovY = radians; }
    float GetOrthoWindowHeight() const noexcept { return m_orthoHeight; }
    void SetOrthoWindowHeight(float height) noexcept { m_orthoHeight = height; }

    // This camera's view between a's and b's: positions and clip distances
    // linearly, the orientation along the shorter arc.
    void Blend(const CameraSceneInfo& a, const CameraSceneInfo& b, float f);

    // Stable sort of the render records by type, then key; one run per
    // stretch of one type.
    void BuildTypeRanges();
    // Links every render record to the first record of its type in the frame
    // whose key is not below its own (null when there is none).
    void LinkVisibleEntries(const GraphicsFrameData& data);
    // The per-frame work: the camera callbacks of renderable type 0 on each
    // run of that type, on the calling thread. The future is ready.
    boost::future<void> RunMeshCallbacks();

    // The frame's preparation of this camera's passes (those listed for its
    // name's hash in passes, ascending by hash): every pass gets a record,
    // emptied for the frame, and each run of render records is cut into
    // chunks of PREPARE_CHUNK, each prepared in a task of its own on the
    // task pool by the run's type's prepare callback for every pass. The
    // future completes once all tasks did and the items are published;
    // it is ready at once when the camera has no passes or sees nothing.
    boost::future<void> Prepare(const Vector<CameraPasses>& passes);
    // The camera's record of the pass, or null.
    CameraPassRecord* FindPassRecord(const CompositorPass* pass) const;

    // Shadow lights and their records.
    void AddShadowLight(const ShadowLight& light) { m_shadowLights.push_back(light); }
    void ClearShadowLights() { m_shadowLights.clear(); }
    // Highest last parameter (read as a signed integer) first.
    void SortShadowLights();
    const Vector<ShadowLight>& GetShadowLights() const noexcept { return m_shadowLights; }
    // One shadow record per shadow light, in light order: a record missing
    // for a light is made, named MakeShadowCameraName of this camera with
    // its visibility mask; each takes its light and forgets what it saw.
    void PrepareShadowRecords();
    // Null when the index is not below the record count.
    ShadowCameraSceneInfo* GetShadowRecord(uint8_t index);
    // The shadow record of the light's id, or null.
    ShadowCameraSceneInfo* FindShadowRecord(const ShadowLight& light);
    static std::string MakeShadowCameraName(const std::string& cameraName);

    Math::Aabb<float>& GetBounds() noexcept { return m_bounds; }
    const Math::Aabb<float>& GetBounds() const noexcept { return m_bounds; }
    uint64_t GetValue() const noexcept { return m_value; }
    void SetValue(uint64_t value) noexcept { m_value = value; }

    uint32_t GetVisibilityMask() const noexcept { return m_visibilityMask; }
    // Shown without blending from the previous frame (a cut).
    bool GetSkipInterpolation() const noexcept { return (m_flags & FLAG_NO_BLEND) != 0; }
    void SetSkipInterpolation(bool skip) noexcept
    {
        m_flags = static_cast<uint8_t>(skip ? (m_flags | FLAG_NO_BLEND) : (m_flags & ~FLAG_NO_BLEND));
    }
    Vector<RenderRecord>& GetVisibleList() noexcept { return m_renderRecords; }
    const Vector<RenderRecord>& GetVisibleList() const noexcept { return m_renderRecords; }
    void ClearVisibleList() { m_renderRecords.clear(); }
    Vector<ShadowCameraSceneInfo>& GetShadowRecords() noexcept { return m_subCameras; }

    Vector<RenderRecord> m_renderRecords;
    // The lights that light the camera's view, in the culling's order.
    Vector<LightRecord> m_lights;
    Vector<Run> m_runs;
    uint32_t m_visibilityMask = 0;
    uint8_t m_flags = 0;
    // The shadow records, one per shadow light.
    Vector<ShadowCameraSceneInfo> m_subCameras;

private:
    // Pass records stay with the camera they were made for.
    Vector<UniquePtr<CameraPassRecord>> m_passRecords;
    Vector<ShadowLight> m_shadowLights;
    // Empty at construction.
    Math::Aabb<float> m_bounds;
    uint64_t m_value = 0;
    std::string m_name;
    Math::Vector3<float> m_position;
    Math::Quaternion<float> m_orientation;
    float m_nearClip = 100.0f;
    float m_farClip = 100000.0f;
    int32_t m_projectionType = 0;
    float m_aspectRatio = 1.3333333f;
    float m_fovY = 0.78539819f;
    float m_orthoHeight = 1000.0f;
};

// The camera of one shadow light of a camera record: it sees what that light
// casts shadows on, named MakeShadowCameraName of its owner.
class ShadowCameraSceneInfo : public CameraSceneInfo
{
public:
    ShadowCameraSceneInfo() = default;
    ShadowCameraSceneInfo(const std::string& name, uint32_t visibilityMask)
        : CameraSceneInfo(name, visibilityMask)
    {
    }

    const ShadowLight& GetLight() const noexcept { return m_light; }
    int32_t GetLightId() const noexcept { return m_light.lightId; }
    void SetLight(const ShadowLight& light) { m_light = light; }

private:
    ShadowLight m_light;
};
} // namespace Varn
