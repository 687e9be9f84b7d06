#include "tarvik/gameplay/mission/flow/Observer.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
namespace
{
void LogObserverPassage(const char* prefix, const Varn::UtfString& selfId)
{
    if (!Varn::enable_logs)
        return;
    const std::string line = std::string(prefix) + selfId.c_str();
    Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

Observer::Observer()
{
    m_type = OBSERVER;
}

Observer::Observer(const Varn::UtfString& script) : Observer()
{
    m_selfId = script;
    m_script = script;
}

MissionChunk* Observer::CopyForSave() const
{
    return new Observer(*this);
}

void Observer::Setup(World* world)
{
    RegisterGlobalMsgHandler();
    if (HasScript())
        CreateScript(world, "observer");
    FillDatabase();
}

void Observer::Enter()
{
    m_skipped = m_flow != nullptr && m_flow->IsSkipMode();
    if (m_skipped)
    {
        m_state = FINISHED;
        LogObserverPassage("[ENTER] Skipping Observer ", m_selfId);
        return;
    }
    LogObserverPassage("[ENTER] Observer ", m_selfId);
    if (HasScript())
        LuaChunk::Enter();
}

void Observer::Execute(float dt)
{
    if (m_skipped)
        m_state = FINISHED;
    else if (HasScript())
        LuaChunk::Execute(dt);
}

void Observer::Exit()
{
    if (m_skipped)
    {
        m_state = FINISHED;
        LogObserverPassage("[EXIT] Skipping Observer ", m_selfId);
        return;
    }
    if (HasScript())
        LuaChunk::Exit();
    LogObserverPassage("[EXIT] Observer ", m_selfId);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Observer>()
{
    using Tarvik::FlowField;
    using Tarvik::Observer;
    TypeDesc* type = Get().GetOrRegisterDerived<Observer, Tarvik::LuaChunk>();
    Tarvik::AddCommonChunkKeys<Observer>(type);
    FlowField<Observer>(type, "script", &Tarvik::LuaChunk::m_script);
    FlowField<Observer>(type, "initial_state", &Tarvik::LuaChunk::m_initialState);
    FlowField<Observer>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    FlowField<Observer>(type, "can_be_visited_again", &Tarvik::MissionChunk::m_canBeVisitedAgain);
    FlowField<Observer>(type, "database", &Tarvik::LuaChunk::m_database);
    FlowField<Observer>(type, "important", &Observer::m_important);
    type->UpdateCompoundFlag();
}
} // namespace Varn
