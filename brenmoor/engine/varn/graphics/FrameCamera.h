#pragma once
// The camera record of a graphics frame: a camera (name, place, clip
// distances) with the render records of what it sees, grouped into runs of
// one renderable type, its visibility mask, a no-blend flag, and sub-cameras
// treated like cameras.
#include "varn/Containers.h"
#include "varn/graphics/FrameData.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <boost/thread/future.hpp>

#include <cstdint>
#include <string>

namespace Varn
{
// One renderable a camera sees.
struct RenderRecord
{
    // The address of the renderable object the record stands for.
    int64_t key = 0;
    // The frame's synchronised record of that renderable, after a relink.
    const RenderableRecord* link = nullptr;
    uint8_t type = 0;
};

class FrameCamera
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

    // A working camera of the render side: "custom_camera", seeing every layer.
    FrameCamera();
    FrameCamera(const std::string& name, uint32_t visibilityMask);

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
    void Blend(const FrameCamera& a, const FrameCamera& b, float f);

    // Stable sort of the render records by type, then key; one run per
    // stretch of one type.
    void SortAndRegroup();
    // Links every render record to the first record of its type in the frame
    // whose key is not below its own (null when there is none).
    void Relink(const GraphicsFrameData& data);
    // The per-frame work: the camera callbacks of renderable type 0 on each
    // run of that type, on the calling thread. The future is ready.
    boost::future<void> Step();

    Vector<RenderRecord> m_renderRecords;
    Vector<Run> m_runs;
    uint32_t m_visibilityMask = 0;
    uint8_t m_flags = 0;
    Vector<FrameCamera> m_subCameras;

private:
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
} // namespace Varn
