#include "tarvik/gameplay/mission/flow/FlowBlocks.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/IdComp.h"

#include <cmath>

namespace Tarvik
{
namespace
{
constexpr float FLOW_UNSET_SPAWN_COORDINATE = 9999.0f;
// The single-precision epsilon: a position closer than this to the unset
// one in every coordinate counts as unset.
constexpr float FLOW_SPAWN_POSITION_EPSILON = 1.1920929e-7f;

bool IsFlowSpawnPositionSet(const Varn::Math::Vector3<float>& position)
{
    return std::fabs(position.x - FLOW_UNSET_SPAWN_COORDINATE) > FLOW_SPAWN_POSITION_EPSILON ||
           std::fabs(position.y - FLOW_UNSET_SPAWN_COORDINATE) > FLOW_SPAWN_POSITION_EPSILON ||
           std::fabs(position.z - FLOW_UNSET_SPAWN_COORDINATE) > FLOW_SPAWN_POSITION_EPSILON;
}

Varn::IntrusivePtr<Varn::Cms::Message> WrapFlowMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}
} // namespace

// MissionStart

MissionStart::MissionStart()
    : m_coreSpawnPoint("error"),
      m_playerSpawnPosition(FLOW_UNSET_SPAWN_COORDINATE, FLOW_UNSET_SPAWN_COORDINATE,
                            FLOW_UNSET_SPAWN_COORDINATE),
      m_playerSpawnPoint("error"),
      m_coreSpawnPosition(FLOW_UNSET_SPAWN_COORDINATE, FLOW_UNSET_SPAWN_COORDINATE,
                          FLOW_UNSET_SPAWN_COORDINATE)
{
    m_type = MISSION_START;
}

MissionStart::MissionStart(const Varn::UtfString& selfId) : MissionStart()
{
    m_selfId = selfId;
}

MissionStart::MissionStart(const MissionStart& other)
    : LuaChunk(other), m_coreSpawnPoint(other.m_coreSpawnPoint),
      m_playerSpawnPosition(other.m_playerSpawnPosition),
      m_playerSpawnOrientation(other.m_playerSpawnOrientation), m_playerSpawnPoint(other.m_playerSpawnPoint),
      m_coreSpawnPosition(other.m_coreSpawnPosition), m_coreSpawnOrientation(other.m_coreSpawnOrientation),
      m_damageHandicapStep(other.m_damageHandicapStep),
      m_unitSpeedHandicapStep(other.m_unitSpeedHandicapStep),
      m_coreSpawnFromScript(other.m_coreSpawnFromScript),
      m_playerSpawnFromScript(other.m_playerSpawnFromScript), m_world(other.m_world),
      m_nodeManager(other.m_nodeManager)
{
}

MissionChunk* MissionStart::CopyForSave() const
{
    return new MissionStart(*this);
}

void MissionStart::TakeSavePointValuesFrom(const MissionStart& base)
{
    m_coreSpawnPoint = base.m_coreSpawnPoint;
    m_playerSpawnPosition = base.m_playerSpawnPosition;
    m_playerSpawnOrientation = base.m_playerSpawnOrientation;
    m_playerSpawnPoint = base.m_playerSpawnPoint;
    m_coreSpawnPosition = base.m_coreSpawnPosition;
    m_coreSpawnOrientation = base.m_coreSpawnOrientation;
    m_damageHandicapStep = base.m_damageHandicapStep;
    m_unitSpeedHandicapStep = base.m_unitSpeedHandicapStep;
    m_playerSpawnFromScript = base.m_playerSpawnFromScript;
    m_script = base.m_script;
    m_initialState = base.m_initialState;
    m_world = base.m_world;
}

void MissionStart::StartSetup(World* world)
{
    RegisterGlobalMsgHandler();
    m_world = world;
    m_nodeManager = world != nullptr ? world->GetNodeManager() : nullptr;
    if (world != nullptr)
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
        Varn::Vector<Varn::Entity> named;
        if (state)
            state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
        for (const Varn::Entity entity : named)
        {
            const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
            if (id == nullptr)
                continue;
            Varn::Node* node = world->GetNode(entity);
            if (node == nullptr)
            {
                if (Varn::enable_logs)
                    Varn::Log("Spawn point with no node!!!", VARN_SOURCE, __LINE__);
                continue;
            }
            const Varn::Math::Transform transform = node->UpdateAndGetDerivedTransform();
            if (id->m_name == m_coreSpawnPoint)
            {
                m_coreSpawnPosition = transform.position;
                m_coreSpawnOrientation = transform.orientation;
            }
            if (id->m_name == m_playerSpawnPoint)
            {
                m_playerSpawnPosition = transform.position;
                m_playerSpawnOrientation = transform.orientation;
            }
        }
    }
    if (HasScript())
        CreateScript(world, "mission_start");
    FillDatabase();
}

void MissionStart::Enter()
{
    LogPassage("[ENTER] ");
    if (m_flow != nullptr)
    {
        m_flow->m_damageHandicapStep = m_damageHandicapStep;
        m_flow->m_unitMoveHandicapStep = m_unitSpeedHandicapStep;
    }
    if (IsFlowSpawnPositionSet(m_playerSpawnPosition) && IsFlowSpawnPositionSet(m_coreSpawnPosition))
        Send(Varn::GetTypeId<Mission>(),
             WrapFlowMessage(new InitialDataMsg(m_playerSpawnPosition, m_playerSpawnOrientation,
                                                m_coreSpawnPosition, m_coreSpawnOrientation,
                                                m_coreSpawnFromScript, m_playerSpawnFromScript)));
    if (HasScript() && HasOnEnter())
        CallScript("OnEnter");
    // A start with a script runs until its script finishes it.
    if (!HasScript())
        m_state = FINISHED;
}

void MissionStart::Execute(float dt)
{
    if (HasScript())
        LuaChunk::Execute(dt);
}

void MissionStart::Exit()
{
    LogPassage("[EXIT] ");
    if (HasScript() && HasOnExit())
        CallScript("OnExit");
}

// MissionEnd

MissionEnd::MissionEnd()
{
    m_type = MISSION_END;
}

MissionChunk* MissionEnd::CopyForSave() const
{
    return new MissionEnd(*this);
}

void MissionEnd::Setup(World* world)
{
    RegisterGlobalMsgHandler();
    if (HasScript())
        CreateScript(world, "mission_end");
    FillDatabase();
}

void MissionEnd::Enter()
{
    LogPassage("[ENTER] ");
    if (HasScript() && HasOnEnter())
        CallScript("OnEnter");
}

void MissionEnd::Execute(float dt)
{
    if (HasScript())
        LuaChunk::Execute(dt);
}

void MissionEnd::Exit()
{
    LogPassage("[EXIT] ");
    Send(Varn::GetTypeId<Mission>(), WrapFlowMessage(new MissionSuccessMsg()));
    Post(Varn::Cms::ALL_NODES, WrapFlowMessage(new LuaGlobalMsg("OnMissionSuccess", luabind::object())));
    if (HasScript() && HasOnExit())
        CallScript("OnExit");
}

// OrBlock

OrBlock::OrBlock()
{
    m_type = OR_BLOCK;
}

MissionChunk* OrBlock::CopyForSave() const
{
    return new OrBlock(*this);
}

void OrBlock::Enter()
{
    LogPassage("[ENTER] ");
    m_state = FINISHED;
}

void OrBlock::Exit()
{
    LogPassage("[EXIT] ");
}

// SaveBlock

SaveBlock::SaveBlock()
{
    m_type = SAVE_BLOCK;
}

MissionChunk* SaveBlock::CopyForSave() const
{
    return new SaveBlock(*this);
}

void SaveBlock::Enter()
{
    RegisterHandler(Varn::GetTypeId<SaveGatherFinishedMsg>(),
                    [this](Varn::Cms::Message& /*message*/) { m_state = FINISHED; });
    if (m_shouldSave)
    {
        m_shouldSave = false;
        Send(Varn::Cms::ALL_NODES, WrapFlowMessage(new SaveGameMsg()));
    }
    else
        m_state = FINISHED;
    LogPassage("[ENTER] ");
}

void SaveBlock::Exit()
{
    UnregisterHandlers(Varn::GetTypeId<SaveGatherFinishedMsg>());
    LogPassage("[EXIT] ");
}

// SkipMissionFlowStart

SkipMissionFlowStart::SkipMissionFlowStart()
{
    m_type = SKIP_FLOW_START;
}

SkipMissionFlowStart::SkipMissionFlowStart(const SkipMissionFlowStart& other)
    : MissionChunk(other), m_script(other.m_script)
{
}

SkipMissionFlowStart::~SkipMissionFlowStart() = default;

MissionChunk* SkipMissionFlowStart::CopyForSave() const
{
    return new SkipMissionFlowStart(*this);
}

void SkipMissionFlowStart::Setup(World* world)
{
    m_observer = Varn::IntrusivePtr<Observer>(new Observer(m_script));
    m_observer->Setup(world);
    if (GetRouter() != nullptr && m_observer->GetRouter() == nullptr)
        RegisterNode(m_observer.get());
    m_world = world;
}

void SkipMissionFlowStart::Enter()
{
    LogPassage("[ENTER] ");
    // The inner observer enters before skip mode begins, so that it runs.
    if (m_observer)
    {
        m_observer->SetFlow(m_flow);
        m_observer->Enter();
    }
    if (m_flow != nullptr)
        m_flow->SetSkipMode(true);
}

void SkipMissionFlowStart::Execute(float dt)
{
    if (!m_observer)
        return;
    m_observer->Execute(dt);
    if (m_observer->GetState() == FINISHED)
        m_state = FINISHED;
}

void SkipMissionFlowStart::Exit()
{
    if (m_observer)
        m_observer->Exit();
    LogPassage("[EXIT] ");
}

// SkipMissionFlowEnd

SkipMissionFlowEnd::SkipMissionFlowEnd()
{
    m_type = SKIP_FLOW_END;
}

MissionChunk* SkipMissionFlowEnd::CopyForSave() const
{
    return new SkipMissionFlowEnd(*this);
}

void SkipMissionFlowEnd::Enter()
{
    LogPassage("[ENTER] ");
    m_state = FINISHED;
    if (m_flow != nullptr)
        m_flow->SetSkipMode(false);
}

void SkipMissionFlowEnd::Exit()
{
    LogPassage("[EXIT] ");
}
} // namespace Tarvik

namespace Varn
{
namespace
{
template <class Record>
void AddFlowScriptedKeys(TypeDesc* type)
{
    using Tarvik::FlowField;
    FlowField<Record>(type, "can_be_visited_again", &Tarvik::MissionChunk::m_canBeVisitedAgain);
    FlowField<Record>(type, "script", &Tarvik::LuaChunk::m_script);
    FlowField<Record>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    FlowField<Record>(type, "database", &Tarvik::LuaChunk::m_database);
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionStart>()
{
    using Tarvik::FlowField;
    using Tarvik::MissionStart;
    TypeDesc* type = Get().GetOrRegisterDerived<MissionStart, Tarvik::LuaChunk>();
    Tarvik::AddCommonChunkKeys<MissionStart>(type);
    FlowField<MissionStart>(type, "PlayerSpawnPosition", &MissionStart::m_playerSpawnPosition);
    FlowField<MissionStart>(type, "CoreSpawnPosition", &MissionStart::m_coreSpawnPosition);
    FlowField<MissionStart>(type, "core_spawn_point", &MissionStart::m_coreSpawnPoint);
    FlowField<MissionStart>(type, "player_spawn_point", &MissionStart::m_playerSpawnPoint);
    FlowField<MissionStart>(type, "core_spawn_from_script", &MissionStart::m_coreSpawnFromScript);
    FlowField<MissionStart>(type, "player_spawn_from_script", &MissionStart::m_playerSpawnFromScript);
    AddFlowScriptedKeys<MissionStart>(type);
    FlowField<MissionStart>(type, "damage_handicap_step", &MissionStart::m_damageHandicapStep);
    FlowField<MissionStart>(type, "unit_speed_handicap_step", &MissionStart::m_unitSpeedHandicapStep);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionEnd>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::MissionEnd, Tarvik::LuaChunk>();
    Tarvik::AddCommonChunkKeys<Tarvik::MissionEnd>(type);
    AddFlowScriptedKeys<Tarvik::MissionEnd>(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::OrBlock>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::OrBlock, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<Tarvik::OrBlock>(type);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SaveBlock>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::SaveBlock, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<Tarvik::SaveBlock>(type);
    FlowField<Tarvik::SaveBlock>(type, "can_be_visited_again", &Tarvik::MissionChunk::m_canBeVisitedAgain);
    FlowField<Tarvik::SaveBlock>(type, "should_save", &Tarvik::SaveBlock::m_shouldSave);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SkipMissionFlowStart>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::SkipMissionFlowStart, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<Tarvik::SkipMissionFlowStart>(type);
    FlowField<Tarvik::SkipMissionFlowStart>(type, "script", &Tarvik::SkipMissionFlowStart::m_script);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SkipMissionFlowEnd>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::SkipMissionFlowEnd, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<Tarvik::SkipMissionFlowEnd>(type);
    type->UpdateCompoundFlag();
}
} // namespace Varn
