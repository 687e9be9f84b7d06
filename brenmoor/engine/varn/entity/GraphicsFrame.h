#pragma once
// The render side's picture of the scene for one game-to-render packet: the
// cameras to render with (each with its render records), the fog settings,
// and the synchronised records of every renderable type. A frame is built as
// the blend of two packets' frames, then finished; the graphics scene owns
// and drives its frames.
//
// The renderable types' batches run one after another on the calling thread,
// the render side's, which builds the frame.
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/graphics/CameraSceneInfo.h"
#include "varn/graphics/FrameData.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <string>

namespace Varn
{
class CameraProxy;
struct CameraCullInfo;

class GraphicsFrame : public RefCounter
{
public:
    using CameraMap = Map<std::string, CameraSceneInfo>;

    // Pairs of one renderable type handed to one batch: type 1 is the heavy one.
    static constexpr uint64_t BATCH_SIZE_TYPE_1 = 50;
    static constexpr uint64_t BATCH_SIZE = 200;

    // Packets of the game-to-render ring carry their index, 0..2.
    GraphicsFrame();
    explicit GraphicsFrame(uint32_t index);
    ~GraphicsFrame() override;
    GraphicsFrame(const GraphicsFrame&) = delete;
    GraphicsFrame& operator=(const GraphicsFrame&) = delete;

    void Clear();
    // This frame as b's picture: cameras blended from a's (t = 0 a's, t = 1
    // b's), renderable records synchronised from pairs of a's and b's records
    // of the same type. Neither a nor b may be this frame (refused with a log
    // line: the frame would clear what it reads).
    void Build(const GraphicsFrame& a, const GraphicsFrame& b, double time, float t);
    // Each camera's per-frame work, then the renderable types' end callbacks.
    void Finish();
    // One camera record per listed camera, by name; records of cameras that
    // stay are not touched.
    void SyncCameras(const Vector<const CameraProxy*>& cameras);
    // By the name's hash among the cameras, then by exact name among the
    // extra cameras; null when neither has it.
    CameraSceneInfo* FindCamera(const std::string& name);
    void SetFog(uint32_t mode, const Math::Vector4<float>& color, float density, float start, float end);
    void GetFog(uint32_t& mode, Math::Vector4<float>& color, float& density, float& start, float& end) const;
    // Every camera and sub-camera sorts and regroups its render records.
    void RebuildGroups();
    // Every camera and sub-camera links its render records to this frame's records.
    void RelinkCameras();
    // Every camera's and sub-camera's preparation of its passes (those of
    // the table of render passes per camera); the future completes when all did.
    boost::future<void> PrepareCameras();
    // The render passes per camera, ascending by the hash of the camera name.
    Vector<CameraPasses>& GetCameraPasses() noexcept { return m_cameraPasses; }

    // Where the frames' parallel work runs (the compositor frame's too).
    static boost::executors::generic_executor_ref& GetExecutor();

    // The 32-bit hash FindCamera compares: FNV-1a over the bytes taken as signed.
    static uint32_t HashCameraName(const std::string& name);

    uint32_t GetIndex() const noexcept { return m_index; }
    // The commands the game side queued with this packet; the scene runs them.
    GraphicsCommandBuffer& GetCommands() noexcept { return m_commands; }
    // Flat records written into the packet (mesh render records).
    RecordArea& GetRecordArea() noexcept { return m_recordArea; }
    const RecordArea& GetRecordArea() const noexcept { return m_recordArea; }

    // Clocks of the game frame that wrote the packet, in nanoseconds.
    int64_t GetSimulationTime() const noexcept { return m_simulationTime; }
    int64_t GetWallTime() const noexcept { return m_wallTime; }
    void SetTimes(int64_t simulation, int64_t wall) noexcept
    {
        m_simulationTime = simulation;
        m_wallTime = wall;
    }

    Vector<uint32_t>& GetValues() noexcept { return m_values; }
    CameraMap& GetCameras() noexcept { return m_cameras; }
    CameraMap& GetExtraCameras() noexcept { return m_extraCameras; }
    GraphicsFrameData& GetData() noexcept { return m_data; }
    const GraphicsFrameData& GetData() const noexcept { return m_data; }
    // Game side: what each active camera saw when the packet was written,
    // one per active camera in the proxy manager's camera order. Entries
    // stay from packet to packet (their shadow cameras are reused); a built
    // frame has none.
    Vector<UniquePtr<CameraCullInfo>>& GetCameraCullInfos() noexcept { return m_cameraCullInfos; }

private:
    // Calls f on every camera of the first map and each of its sub-cameras, in map order.
    template <class Function>
    void ForEachCamera(Function f);
    void BlendCameras(const GraphicsFrame& a, float t);
    void SynchroniseRecords(const GraphicsFrame& a, const GraphicsFrame& b, double time, float t);

    uint32_t m_index = 0;
    int64_t m_simulationTime = 0;
    int64_t m_wallTime = 0;
    GraphicsCommandBuffer m_commands;
    RecordArea m_recordArea;
    Vector<uint32_t> m_values;
    CameraMap m_cameras;
    CameraMap m_extraCameras;
    Vector<CameraPasses> m_cameraPasses;
    uint32_t m_fogMode = 0;
    Math::Vector4<float> m_fogColor = Math::Vector4<float>(1.0f, 1.0f, 1.0f, 1.0f);
    float m_fogDensity = 0.0f;
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    GraphicsFrameData m_data;
    Vector<UniquePtr<CameraCullInfo>> m_cameraCullInfos;
};
} // namespace Varn
