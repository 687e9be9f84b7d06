#include "tarvik/gameplay/mission/flow/WaveGroup.h"

#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"
#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransportSurvival.h"
#include "tarvik/gameplay/mission/flow/WaveGround.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"

#include <algorithm>
#include <deque>
#include <string>

namespace Tarvik
{
namespace
{
// A group that does not close, or values that would stall the draw, are
// errors of the level's data: the author hears of them whatever the log
// switch says, and the mission goes on.
void LogWaveGroupError(const std::string& text, int32_t line)
{
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

MissionChunk* WaveGroupStart::CopyForSave() const
{
    return new WaveGroupStart(*this);
}

void WaveGroupStart::Setup(World* world)
{
    m_world = world;
    if (m_cost < 1)
    {
        LogWaveGroupError(std::string("Wave group ") + m_selfId.c_str() + ": cost " + std::to_string(m_cost) +
                              " is taken as 1",
                          __LINE__);
        m_cost = 1;
    }
    const float cooldown = m_cooldown > MAX_COOLDOWN ? MAX_COOLDOWN : m_cooldown >= 0.0f ? m_cooldown : 0.0f;
    if (!(cooldown == m_cooldown))
    {
        LogWaveGroupError(std::string("Wave group ") + m_selfId.c_str() + ": cooldown " +
                              std::to_string(m_cooldown) + " is taken as " + std::to_string(cooldown),
                          __LINE__);
        m_cooldown = cooldown;
    }
    m_cooldownTimer = FlowTimer{0.0f, 0.0f};
}

void WaveGroupStart::Enter()
{
    LogPassage("[ENTER] ");
    if (m_flow == nullptr)
        return;
    // Without an end nothing would ever take the group out of the register:
    // an unclosed group is not registered.
    if (FindWaveGroupEnd(*m_flow, *this) == nullptr)
        return;
    m_flow->AddSkippableWaveGroup(m_selfId, m_isSkippable);
}

void WaveGroupStart::Execute(float /*dt*/)
{
    if (m_flow == nullptr || !m_flow->m_survivalIntermissionRunning)
        m_state = FINISHED;
}

void WaveGroupStart::Exit()
{
    LogPassage("[EXIT] ");
}

const Varn::Vector<Varn::UtfString>& WaveGroupStart::GetWaveIds()
{
    if (!m_waveIds.empty() || m_flow == nullptr)
        return m_waveIds;
    std::deque<Varn::UtfString> queue{m_selfId};
    Varn::Set<Varn::UtfString> queued{m_selfId};
    while (!queue.empty())
    {
        const MissionChunk* block = m_flow->FindChunk(queue.front());
        queue.pop_front();
        if (block == nullptr)
            continue;
        const ChunkType type = block->GetType();
        if (type != WAVE_GROUP_START && type != WAVE_GROUP_END &&
            dynamic_cast<const BaseWave*>(block) != nullptr)
            m_waveIds.push_back(block->m_selfId);
        if (type == WAVE_GROUP_END)
            continue;
        for (const Varn::UtfString& child : block->m_childIds)
        {
            if (queued.insert(child).second)
                queue.push_back(child);
        }
    }
    return m_waveIds;
}

void WaveGroupStart::PrepareSurvivalWaves(Varn::Vector<Varn::UtfString>& pool)
{
    if (m_flow == nullptr)
        return;
    const Varn::Vector<Varn::UtfString> ids = GetWaveIds();
    for (const Varn::UtfString& id : ids)
    {
        MissionChunk* block = m_flow->FindChunk(id);
        if (block == nullptr)
            continue;
        const ChunkType type = block->GetType();
        if (type != WAVE_GROUND_SURVIVAL && type != WAVE_AIR_SURVIVAL && type != WAVE_AIR_TRANSPORT_SURVIVAL)
            continue;
        auto* wave = static_cast<BaseWave*>(block);
        if (!wave->IsPlaying())
            continue;
        wave->DrawSurvivalSpawnPoint(pool);
        if (type == WAVE_GROUND_SURVIVAL)
            static_cast<WaveGroundSurvival*>(wave)->TakeReservedSpawnPoint();
        else if (type == WAVE_AIR_SURVIVAL)
        {
            auto* air = static_cast<WaveAirSurvival*>(wave);
            air->ChooseSurvivalSpline();
            air->ShowSplineDanger();
        }
        else
            static_cast<WaveAirTransportSurvival*>(wave)->TakeReservedSpawnPoint();
        wave->Send(wave->GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdatePathMsg(wave->m_selfId)));
    }
}

MissionChunk* WaveGroupEnd::CopyForSave() const
{
    return new WaveGroupEnd(*this);
}

void WaveGroupEnd::Enter()
{
    LogPassage("[ENTER] ");
    if (m_flow != nullptr)
        m_flow->OnSurvivalGroupEnded();
    m_state = FINISHED;
    if (m_flow != nullptr)
        m_flow->RemoveSkippableWaveGroup(m_groupStart);
}

void WaveGroupEnd::Exit()
{
    LogPassage("[EXIT] ");
}

WaveGroupEnd* FindWaveGroupEnd(MissionFlow& flow, WaveGroupStart& start)
{
    Varn::Vector<WaveGroupEnd*> ends;
    std::deque<Varn::UtfString> queue{start.m_selfId};
    Varn::Set<Varn::UtfString> visited;
    while (!queue.empty())
    {
        MissionChunk* block = flow.FindChunk(queue.front());
        queue.pop_front();
        if (block == nullptr)
            continue;
        if (block->GetType() == WAVE_GROUP_END)
        {
            auto* end = static_cast<WaveGroupEnd*>(block);
            if (std::find(ends.begin(), ends.end(), end) == ends.end())
                ends.push_back(end);
        }
        for (const Varn::UtfString& child : block->m_childIds)
        {
            if (visited.insert(child).second)
                queue.push_back(child);
        }
    }
    if (ends.size() > 1)
        LogWaveGroupError(std::string("Critical error in FindWaveGroupEnd : to many WaveGroupsEnd in ") +
                              start.m_selfId.c_str(),
                          __LINE__);
    if (ends.empty())
    {
        LogWaveGroupError(std::string("Critical error in FindWaveGroupEnd : Missing WaveGroupsEnd in ") +
                              start.m_selfId.c_str(),
                          __LINE__);
        return nullptr;
    }
    ends.front()->m_groupStart = start.m_selfId;
    return ends.front();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroupStart>()
{
    using Tarvik::FlowField;
    using Tarvik::WaveGroupStart;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveGroupStart, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<WaveGroupStart>(type, false, true);
    FlowField<WaveGroupStart>(type, "cost", &WaveGroupStart::m_cost);
    FlowField<WaveGroupStart>(type, "allowed_in_min_intermission_count",
                              &WaveGroupStart::m_allowedInMinIntermissionCount);
    FlowField<WaveGroupStart>(type, "allowed_in_max_intermission_count",
                              &WaveGroupStart::m_allowedInMaxIntermissionCount);
    FlowField<WaveGroupStart>(type, "draw_delay", &WaveGroupStart::m_drawDelay);
    FlowField<WaveGroupStart>(type, "cooldown", &WaveGroupStart::m_cooldown);
    FlowField<WaveGroupStart>(type, "is_skippable", &WaveGroupStart::m_isSkippable);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroupEnd>()
{
    using Tarvik::WaveGroupEnd;
    TypeDesc* type = Get().GetOrRegisterDerived<WaveGroupEnd, Tarvik::MissionChunk>();
    Tarvik::AddCommonChunkKeys<WaveGroupEnd>(type, true, false);
    type->UpdateCompoundFlag();
}
} // namespace Varn
