#pragma once
// The plain block kinds of a mission flow: its start and end, the any-parent
// junction, the checkpoint save and the markers of a skipped stretch.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

namespace Varn
{
class NodeManager;
}

namespace Tarvik
{
class Observer;
class World;

class MissionStart : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("MissionStart")

    MissionStart();
    // The start block of a saved flow, named by its save point.
    explicit MissionStart(const Varn::UtfString& selfId);
    MissionStart(const MissionStart& other);
    MissionChunk* CopyForSave() const override;

    // Run once, by the flow, for the chosen start: takes the spawn positions
    // from the level's entities named by "core_spawn_point" and
    // "player_spawn_point", then fills the database.
    void StartSetup(World* world);
    // What the start of a save point keeps of the start the mission began
    // at: the spawn points and places, the handicap steps, the player's
    // spawn flag, the script and its initial state, and the world.
    void TakeSavePointValuesFrom(const MissionStart& base);
    World* GetWorld() const noexcept { return m_world; }

    // Hands the survival handicap steps to the flow and the spawn places to
    // the mission; without a script the start is over at once.
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    Varn::UtfString m_coreSpawnPoint;
    // Where the player's ship and the core start; only the positions are
    // in the file.
    Varn::Math::Vector3<float> m_playerSpawnPosition;
    Varn::Math::Quaternion<float> m_playerSpawnOrientation;
    Varn::UtfString m_playerSpawnPoint;
    Varn::Math::Vector3<float> m_coreSpawnPosition;
    Varn::Math::Quaternion<float> m_coreSpawnOrientation;
    float m_damageHandicapStep = 0.0f;
    float m_unitSpeedHandicapStep = 0.0f;
    bool m_coreSpawnFromScript = false;
    bool m_playerSpawnFromScript = false;

private:
    World* m_world = nullptr;
    Varn::NodeManager* m_nodeManager = nullptr;
};

// The end of the flow: its exit is the mission's success.
class MissionEnd : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("MissionEnd")

    MissionEnd();
    MissionEnd(const MissionEnd& other) = default;
    MissionChunk* CopyForSave() const override;

    // Run once, by the flow, when it starts: the global-message handler, the
    // script object (as "mission_end") and the database.
    void Setup(World* world);

    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;
};

// Enters once any one of its parents has finished, and is over at once.
class OrBlock : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("OrBlock")

    OrBlock();
    OrBlock(const OrBlock& other) = default;
    MissionChunk* CopyForSave() const override;

    void Enter() override;
    void Exit() override;
};

// A checkpoint: asks for a save and waits until it is gathered.
class SaveBlock : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("SaveBlock")

    SaveBlock();
    SaveBlock(const SaveBlock& other) = default;
    MissionChunk* CopyForSave() const override;

    void Enter() override;
    void Exit() override;

    // Cleared before the save is gathered, so that the flow the save holds
    // enters this block again without saving twice.
    bool m_shouldSave = true;
};

// Opens a stretch of the flow that runs in skip mode.
class SkipMissionFlowStart : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("SkipMissionFlowStart")

    SkipMissionFlowStart();
    // The file's values; the copy makes its own inner observer when its flow starts.
    SkipMissionFlowStart(const SkipMissionFlowStart& other);
    MissionChunk* CopyForSave() const override;
    ~SkipMissionFlowStart() override;

    // Run once, by the flow, when it starts (registered with the flow's
    // router already): makes and sets up the inner observer of "script" and
    // registers it with the same router.
    void Setup(World* world);

    // The inner observer enters before skip mode begins; the block is over
    // once that observer is.
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    Observer* GetObserver() const noexcept { return m_observer.get(); }

    // The script of the observer that decides when the stretch may end.
    Varn::UtfString m_script;

private:
    // Not in the flow's block list.
    Varn::IntrusivePtr<Observer> m_observer;
    World* m_world = nullptr;
};

// Closes the skipped stretch.
class SkipMissionFlowEnd : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("SkipMissionFlowEnd")

    SkipMissionFlowEnd();
    SkipMissionFlowEnd(const SkipMissionFlowEnd& other) = default;
    MissionChunk* CopyForSave() const override;

    void Enter() override;
    void Exit() override;
};
} // namespace Tarvik

namespace Varn
{
// Each kind registers its complete key list.
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionStart>();
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionEnd>();
template <>
void TypeRegistry::RegisterFields<Tarvik::OrBlock>();
template <>
void TypeRegistry::RegisterFields<Tarvik::SaveBlock>();
template <>
void TypeRegistry::RegisterFields<Tarvik::SkipMissionFlowStart>();
template <>
void TypeRegistry::RegisterFields<Tarvik::SkipMissionFlowEnd>();
} // namespace Varn
