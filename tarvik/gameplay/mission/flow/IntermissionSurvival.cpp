#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"

#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/OwnedRecords.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudIntermission.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"
#include "tarvik/gameplay/mission/flow/WaveGroup.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/SoundManager.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
Varn::IntrusivePtr<Varn::Cms::Message> SurvivalMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

void LogSurvivalInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// Every fifth cycle (n = 3, 8, 13 ... before the entry) ends at a save point.
bool IsSaveCycle(int32_t index)
{
    return (static_cast<int64_t>(index) + 2) % 5 == 0;
}

Statistics* LeadStatistics(World* world)
{
    Player* lead = world != nullptr ? world->GetLeadPlayer() : nullptr;
    return lead != nullptr ? lead->GetStatistics() : nullptr;
}

HudIntermission* FindSurvivalPanel(World* world)
{
    HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return nullptr;
    return dynamic_cast<HudIntermission*>(hud->GetElement(HudIntermission::ELEMENT_ID).get());
}
} // namespace

constexpr int32_t IntermissionSurvival::SURVIVAL_ACHIEVEMENTS[3];

IntermissionSurvival::IntermissionSurvival()
{
    m_type = INTERMISSION_SURVIVAL;
}

IntermissionSurvival::IntermissionSurvival(const IntermissionSurvival& other)
    : LuaChunk(other), m_delay(other.m_delay), m_storeDelay(other.m_storeDelay),
      m_costBudget(other.m_costBudget), m_costMin(other.m_costMin), m_costMax(other.m_costMax),
      m_maxActiveGroups(other.m_maxActiveGroups),
      m_orginalIntermissionNumber(other.m_orginalIntermissionNumber),
      m_moneyFromUnitsMod(other.m_moneyFromUnitsMod),
      m_towerDamageHandicapMod(other.m_towerDamageHandicapMod),
      m_unitSpeedHandicapMod(other.m_unitSpeedHandicapMod), m_rewardUpgrades(other.m_rewardUpgrades),
      m_wasSaveBefore(other.m_wasSaveBefore), m_dynamicCreation(other.m_dynamicCreation),
      m_timer(other.m_timer), m_drawTimer(other.m_drawTimer), m_startDelayTimer(other.m_startDelayTimer),
      m_goTimer(other.m_goTimer), m_endTimer(other.m_endTimer), m_world(other.m_world),
      m_budgetLeft(other.m_budgetLeft), m_drawInterval(other.m_drawInterval),
      m_startDelay(other.m_startDelay), m_drawClock(other.m_drawClock),
      m_hasStartDelay(other.m_hasStartDelay), m_ended(other.m_ended), m_started(other.m_started),
      m_skipAllowed(other.m_skipAllowed)
{
}

IntermissionSurvival::~IntermissionSurvival()
{
    StopTimerSound();
}

MissionChunk* IntermissionSurvival::CopyForSave() const
{
    return new IntermissionSurvival(*this);
}

void IntermissionSurvival::Setup(World* world)
{
    RegisterGlobalMsgHandler();
    m_world = world;
    const int32_t groups = std::min(std::max(m_maxActiveGroups, 1), MAX_ACTIVE_GROUPS);
    if (groups != m_maxActiveGroups)
    {
        Varn::Log((std::string("Survival intermission ") + m_selfId.c_str() + ": max_active_groups " +
                   std::to_string(m_maxActiveGroups) + " is taken as " + std::to_string(groups))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        m_maxActiveGroups = groups;
    }
    m_budgetLeft = m_costBudget;
    if (HasScript())
        CreateScript(world, "intermission_survival");
    FillDatabase();
}

void IntermissionSurvival::Enter()
{
    const int32_t before = MissionFlow::s_survivalIntermissionIndex;
    const bool saveCycle = IsSaveCycle(before);
    if (m_storeDelay != 0.0f)
        m_delay = m_storeDelay;
    if (!m_dynamicCreation && saveCycle)
        InjectSave();

    IntermissionSurvival* successor = nullptr;
    if (m_childIds.empty() && m_flow != nullptr)
    {
        if (!saveCycle)
        {
            successor = m_flow->CreateSurvivalIntermission(m_selfId);
            if (successor != nullptr)
            {
                successor->m_wasSaveBefore = false;
                Link(*this, *successor);
            }
        }
        else
        {
            SaveBlock* save = CreateWaitAndSaveBlocks(m_selfId);
            successor = m_flow->CreateSurvivalIntermission(m_selfId);
            if (successor != nullptr)
            {
                successor->m_wasSaveBefore = true;
                if (m_delay > 0.0f)
                    successor->m_storeDelay = m_delay;
                if (save != nullptr)
                    Link(*save, *successor);
            }
        }
    }

    Send(Varn::GetTypeId<Varn::Cms::Node>(), SurvivalMessage(new RemoveAllDangerEffectsMsg()));
    if (m_wasSaveBefore)
        m_delay = 0.0f;
    if (m_flow != nullptr)
    {
        m_flow->PrepareSurvival();
        m_flow->ResetGroupCooldownClocks();
        m_flow->m_survivalIntermissionRunning = true;
        m_flow->m_moneyFromUnitsMod = m_moneyFromUnitsMod;
        m_flow->m_rewardUpgrades = m_rewardUpgrades;
    }
    LogPassage("[ENTER] ");

    DifficultyDb* difficulty = DifficultyDb::GetInstance();
    const float factor = difficulty != nullptr ? difficulty->GetIntermissionSurvivalTime() : 1.0f;
    m_timer = FlowTimer{0.0f, m_delay != 0.0f ? m_delay * factor : ENDLESS};
    m_drawTimer = FlowTimer{0.0f, m_drawInterval};
    m_endTimer = FlowTimer{0.0f, m_delay > 0.0f ? ENDLESS : 0.0f};

    const int32_t index = ++MissionFlow::s_survivalIntermissionIndex;
    if (difficulty != nullptr)
        difficulty->AdvanceSurvivalDifficulty(static_cast<uint32_t>(std::max(index, 0)));
    if (index == 1)
    {
        m_started = true;
        m_goTimer = FlowTimer{0.0f, 0.0f};
        m_skipAllowed = true;
        RegisterNextWaveHandler();
        if (m_flow != nullptr && difficulty != nullptr)
            m_flow->m_shouldStopTimer = difficulty->GetSurvivalStopTimer();
    }
    else
    {
        m_hasStartDelay = true;
        m_startDelayTimer = FlowTimer{0.0f, m_startDelay};
    }
    if (m_flow != nullptr && !m_flow->m_shouldStopTimer)
        m_endTimer = FlowTimer{0.0f, 0.0f};
    m_ended = false;

    Send(Varn::Cms::ALL_NODES, SurvivalMessage(new IntermissionStartMsg()));
    if (HasScript() && HasOnEnter())
        CallScript("OnEnter");

    if (m_flow != nullptr)
    {
        TowerManager* towers = m_world != nullptr ? m_world->GetTowerManager() : nullptr;
        if (m_orginalIntermissionNumber == 0)
        {
            m_orginalIntermissionNumber = index;
            m_flow->m_currentDamageHandicap = m_towerDamageHandicapMod;
            m_flow->m_currentUnitMoveHandicap = m_unitSpeedHandicapMod;
        }
        else
        {
            m_flow->m_currentDamageHandicap = std::min(
                1.0f, std::max(0.0f, m_flow->m_damageHandicapStep * m_flow->m_currentDamageHandicap));
            m_flow->m_currentUnitMoveHandicap = std::min(
                3.0f, std::max(0.0f, m_flow->m_currentUnitMoveHandicap + m_flow->m_unitMoveHandicapStep));
        }
        if (towers != nullptr)
            towers->SetDamageHandicap(m_flow->m_currentDamageHandicap);
    }
    if (successor != nullptr)
        successor->m_orginalIntermissionNumber = m_orginalIntermissionNumber;

    Send(Varn::Cms::ALL_NODES, SurvivalMessage(new CurrentIntermissionInfoMsg(index, index)));
    const MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr;
    Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    if (AchievementsContainer* achievements = mission != nullptr ? mission->GetAchievements() : nullptr)
    {
        for (const int32_t id : SURVIVAL_ACHIEVEMENTS)
            achievements->UnlockAchievement(id, index);
    }
    if (Statistics* statistics = LeadStatistics(m_world))
        statistics->GetBuildingsStatistic().AddLastIntermission(1);

    DrawAtEntry();
    Post(Varn::GetTypeId<Varn::Cms::Node>(), SurvivalMessage(new DisplayPathChangeMsg(true)), 0.5f);
}

void IntermissionSurvival::DrawAtEntry()
{
    if (m_flow == nullptr)
        return;
    Varn::Vector<WaveGroupStart*> drawn;
    Varn::Vector<Varn::UtfString> pool;
    while (m_flow->m_activeSurvivalGroups < m_maxActiveGroups &&
           drawn.size() < static_cast<size_t>(MAX_ACTIVE_GROUPS))
    {
        int32_t cost = 0;
        WaveGroupStart* group = nullptr;
        bool heldBack = false;
        if (!m_flow->InjectSurvivalGroup(m_budgetLeft, m_orginalIntermissionNumber, m_drawClock, cost, group,
                                         heldBack))
            break;
        m_budgetLeft -= cost;
        drawn.push_back(group);
        for (const Varn::UtfString& name : CollectSurvivalSpawnPoints(*m_flow, group->m_selfId))
        {
            if (std::find(pool.begin(), pool.end(), name) == pool.end())
                pool.push_back(name);
        }
    }
    for (WaveGroupStart* group : drawn)
        group->PrepareSurvivalWaves(pool);
}

void IntermissionSurvival::TickStartDelay(float dt)
{
    if (!m_hasStartDelay)
        return;
    m_startDelayTimer.elapsed += dt;
    if (!m_startDelayTimer.HasRunOut())
        return;
    m_hasStartDelay = false;
    if (MissionService* missions = m_world != nullptr ? m_world->GetMissionService() : nullptr)
        missions->ActivateNextRewardPool();
    m_skipAllowed = true;
    RegisterNextWaveHandler();
    m_started = true;
    m_goTimer = FlowTimer{0.0f, 1.5f};
}

void IntermissionSurvival::Execute(float dt)
{
    TickStartDelay(dt);
    if (m_flow != nullptr)
        m_flow->AdvanceGroupCooldowns(dt);
    if (HasScript())
        LuaChunk::Execute(dt);
    if (!m_started)
        return;
    m_goTimer.elapsed += dt;
    if (!m_goTimer.HasRunOut())
        return;
    m_timer.elapsed += dt;
    m_drawTimer.elapsed += dt;
    m_endTimer.elapsed += dt;
    m_drawClock += dt;
    if (!m_timer.HasRunOut())
    {
        ShowCountdown();
        return;
    }
    if (!m_endTimer.HasRunOut())
    {
        StopTimerSound();
        return;
    }
    if (!m_ended)
        EndIntermissionTime();
    if (!m_drawTimer.HasRunOut())
        return;
    m_drawTimer.elapsed = 0.0f;
    if (m_flow != nullptr && m_flow->m_activeSurvivalGroups < m_maxActiveGroups)
        DrawOnce();
}

void IntermissionSurvival::ShowCountdown()
{
    HudIntermission* panel = FindSurvivalPanel(m_world);
    if (m_delay == 0.0f)
    {
        if (panel != nullptr)
        {
            panel->ShowSurvivalTimer();
            panel->ResetSurvivalTimer();
        }
        return;
    }
    if (panel != nullptr)
    {
        panel->ShowSurvivalTimer();
        panel->SetSurvivalTime(std::max(0.0f, m_timer.duration - m_timer.elapsed));
    }
    if (m_timerSound.get() == nullptr && m_world != nullptr && m_world->GetSoundManager() != nullptr)
    {
        if (Varn::SoundLibrary* library = m_world->GetSoundManager()->GetSoundLibrary())
            m_timerSound = library->Play(Varn::IdString(TIMER_SOUND), Varn::AudioBus::SFX);
    }
}

void IntermissionSurvival::EndIntermissionTime()
{
    if (HasScript() && HasOnExit())
        CallScript("OnExit");
    m_ended = true;
    if (HudIntermission* panel = FindSurvivalPanel(m_world))
        panel->HideSurvivalTimer();
    StopTimerSound();
    if (m_flow != nullptr)
        m_flow->m_survivalIntermissionRunning = false;
    Post(Varn::Cms::ALL_NODES, SurvivalMessage(new IntermissionEndMsg()));
    Post(Varn::GetTypeId<Varn::Cms::Node>(), SurvivalMessage(new DisplayPathChangeMsg(false)), 0.5f);
    if (m_flow != nullptr)
        m_flow->RestartGroupCooldowns();
}

void IntermissionSurvival::DrawOnce()
{
    int32_t cost = 0;
    WaveGroupStart* group = nullptr;
    bool heldBack = false;
    if (m_flow->InjectSurvivalGroup(m_budgetLeft, m_orginalIntermissionNumber, m_drawClock, cost, group,
                                    heldBack))
    {
        m_budgetLeft -= cost;
        bool stillHeldBack = false;
        if (!m_flow->AnySurvivalGroupEligible(m_budgetLeft, m_orginalIntermissionNumber, m_drawClock,
                                              stillHeldBack) &&
            !stillHeldBack)
            EscapeAttackers("EscapePlayerAttackers() 1");
        return;
    }
    if (m_flow->m_activeSurvivalGroups != 0)
    {
        if (!heldBack)
            EscapeAttackers("EscapePlayerAttackers() 2");
        return;
    }
    if (heldBack)
        return;
    LogSurvivalInfo("No more survival group budget. Budget rule : " + std::to_string(m_costMin) + "/" +
                        std::to_string(m_costMax) + ". Budget state : " + std::to_string(m_budgetLeft) + "/" +
                        std::to_string(m_costBudget),
                    __LINE__);
    m_state = FINISHED;
}

// Once per flow in skip mode: the mode stays until a survival intermission
// leaves.
void IntermissionSurvival::EscapeAttackers(const char* which)
{
    if (m_flow->IsSkipMode() || !m_flow->AllActiveWaveGroupsSkippable())
        return;
    m_flow->SetSkipMode(true);
    // The service works over the world for this one call; it sends through
    // the flow's router.
    Varn::IntrusivePtr<MoveService> service(new MoveService(m_world));
    const bool routed = GetRouter() != nullptr;
    if (routed)
        RegisterNode(service.get());
    service->EscapePlayerAttackers();
    if (routed)
        UnregisterNode(service.get());
    LogSurvivalInfo(which, __LINE__);
}

void IntermissionSurvival::OnNextWave(const NextWaveMsg& /*message*/)
{
    if (!m_skipAllowed)
        return;
    StopTimerSound();
    if (m_hasStartDelay)
        return;
    if (m_delay != 0.0f)
    {
        if (Statistics* statistics = LeadStatistics(m_world))
            statistics->GetBuildingsStatistic().intermission_survival_time_skip +=
                std::max(0.0f, m_timer.duration - m_timer.elapsed);
    }
    m_timer = FlowTimer{0.0f, 0.0f};
    m_endTimer = FlowTimer{0.0f, 0.0f};
    m_skipAllowed = false;
}

void IntermissionSurvival::RegisterNextWaveHandler()
{
    if (m_nextWaveHandler)
        return;
    RegisterHandler(Varn::GetTypeId<NextWaveMsg>(),
                    [this](Varn::Cms::Message& message) { OnNextWave(static_cast<NextWaveMsg&>(message)); });
    m_nextWaveHandler = true;
}

void IntermissionSurvival::Exit()
{
    LogPassage("[EXIT] ");
    UnregisterHandlers(Varn::GetTypeId<NextWaveMsg>());
    m_nextWaveHandler = false;
    StopTimerSound();
    if (m_flow != nullptr)
        m_flow->SetSkipMode(false);
}

void IntermissionSurvival::StopTimerSound()
{
    if (m_timerSound.get() == nullptr)
        return;
    Varn::SoundLibrary* library = m_world != nullptr && m_world->GetSoundManager() != nullptr
                                      ? m_world->GetSoundManager()->GetSoundLibrary()
                                      : nullptr;
    if (library != nullptr)
        library->Stop(m_timerSound);
    m_timerSound = Varn::IntrusivePtr<Varn::AudioSource>();
}

// ---- The chain and its save points ----

void IntermissionSurvival::Link(MissionChunk& parent, MissionChunk& child)
{
    parent.m_childIds.push_back(child.m_selfId);
    child.m_parentIds.push_back(parent.m_selfId);
}

MissionChunk* IntermissionSurvival::MakeWaitObserver(MissionChunk& below)
{
    auto* observer = new Observer(Varn::UtfString(WAIT_ON_WAVES_SCRIPT));
    m_flow->AdoptChunk(observer);
    const Varn::UtfString scriptId = observer->m_selfId;
    observer->AppendToIds(Varn::UtfString((std::string(DYNAMIC_OBSERVER_WAIT_FOR_WAVES_NAME.c_str()) +
                                           std::to_string(m_flow->m_dynamicWaveCounter))
                                              .c_str()));
    m_flow->ChunkRenamed(scriptId, *observer);
    ++m_flow->m_dynamicWaveCounter;
    Link(below, *observer);
    return observer;
}

SaveBlock* IntermissionSurvival::MakeSaveBlock(MissionChunk& below)
{
    auto* save = new SaveBlock();
    save->m_selfId = Varn::UtfString(
        (std::string(DYNAMIC_OBSERVER_SAVE_NAME.c_str()) + std::to_string(m_flow->m_dynamicWaveCounter))
            .c_str());
    ++m_flow->m_dynamicWaveCounter;
    m_flow->AdoptChunk(save);
    Link(below, *save);
    return save;
}

SaveBlock* IntermissionSurvival::CreateWaitAndSaveBlocks(const Varn::UtfString& blockId)
{
    MissionChunk* block = m_flow != nullptr ? m_flow->FindChunk(blockId) : nullptr;
    if (block == nullptr)
        return nullptr;
    MissionChunk* observer = MakeWaitObserver(*block);
    return MakeSaveBlock(*observer);
}

void IntermissionSurvival::InjectSave()
{
    Observer* wait = nullptr;
    for (const Varn::UtfString& childId : m_childIds)
    {
        MissionChunk* child = m_flow != nullptr ? m_flow->FindChunk(childId) : nullptr;
        if (child != nullptr && child->GetType() == OBSERVER &&
            static_cast<Observer*>(child)->m_script == WAIT_SCRIPT)
        {
            wait = static_cast<Observer*>(child);
            break;
        }
    }
    IntermissionSurvival* next = nullptr;
    Varn::Vector<Varn::UtfString> others;
    if (wait != nullptr)
    {
        for (const Varn::UtfString& childId : wait->m_childIds)
        {
            MissionChunk* child = m_flow->FindChunk(childId);
            if (child != nullptr && child->GetType() == INTERMISSION_SURVIVAL)
            {
                if (next != nullptr)
                    others.push_back(next->m_selfId);
                next = static_cast<IntermissionSurvival*>(child);
            }
            else
                others.push_back(childId);
        }
    }
    if (wait == nullptr || next == nullptr)
    {
        LogSurvivalInfo("IntermissionSurvival::InjectSave() failed", __LINE__);
        return;
    }
    wait->m_childIds.clear();
    next->m_parentIds.clear();
    MissionChunk* observer = MakeWaitObserver(*wait);
    SaveBlock* save = MakeSaveBlock(*observer);
    Link(*save, *next);
    next->m_wasSaveBefore = true;
    for (const Varn::UtfString& id : others)
    {
        if (MissionChunk* other = m_flow->FindChunk(id))
            other->m_parentIds.clear();
    }
    for (const Varn::UtfString& id : others)
    {
        if (MissionChunk* other = m_flow->FindChunk(id))
            Link(*save, *other);
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::RewardUpgradeData>()
{
    using Tarvik::RewardUpgradeData;
    TypeDesc* type = Get().GetOrRegister<RewardUpgradeData>();
    type->AddField("reward_upgrade", &RewardUpgradeData::m_rewardUpgrade);
    type->AddField("percentage_strength", &RewardUpgradeData::m_percentageStrength);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::IntermissionSurvival>()
{
    using Tarvik::FlowField;
    using Tarvik::IntermissionSurvival;
    TypeDesc* type = Get().GetOrRegisterDerived<IntermissionSurvival, Tarvik::LuaChunk>();
    Tarvik::AddCommonChunkKeys<IntermissionSurvival>(type);
    FlowField<IntermissionSurvival>(type, "delay", &IntermissionSurvival::m_delay);
    FlowField<IntermissionSurvival>(type, "script", &Tarvik::LuaChunk::m_script);
    FlowField<IntermissionSurvival>(type, "initial_state", &Tarvik::LuaChunk::m_initialState);
    FlowField<IntermissionSurvival>(type, "DataBlocks", &Tarvik::MissionChunk::m_dataBlocks).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::DataBlock>;
    FlowField<IntermissionSurvival>(type, "can_be_visited_again", &Tarvik::MissionChunk::m_canBeVisitedAgain);
    FlowField<IntermissionSurvival>(type, "database", &Tarvik::LuaChunk::m_database);
    FlowField<IntermissionSurvival>(type, "cost_budget", &IntermissionSurvival::m_costBudget);
    FlowField<IntermissionSurvival>(type, "cost_min", &IntermissionSurvival::m_costMin);
    FlowField<IntermissionSurvival>(type, "cost_max", &IntermissionSurvival::m_costMax);
    FlowField<IntermissionSurvival>(type, "max_active_groups", &IntermissionSurvival::m_maxActiveGroups);
    FlowField<IntermissionSurvival>(type, "money_from_units_mod", &IntermissionSurvival::m_moneyFromUnitsMod);
    FlowField<IntermissionSurvival>(type, "RewardUpgrades", &IntermissionSurvival::m_rewardUpgrades);
    FlowField<IntermissionSurvival>(type, "tower_damage_handicap_mod",
                                    &IntermissionSurvival::m_towerDamageHandicapMod);
    FlowField<IntermissionSurvival>(type, "unit_speed_handicap_mod",
                                    &IntermissionSurvival::m_unitSpeedHandicapMod);
    FlowField<IntermissionSurvival>(type, "was_save_before", &IntermissionSurvival::m_wasSaveBefore);
    FlowField<IntermissionSurvival>(type, "dynamic_creation", &IntermissionSurvival::m_dynamicCreation);
    FlowField<IntermissionSurvival>(type, "orginal_intermission_number",
                                    &IntermissionSurvival::m_orginalIntermissionNumber);
    FlowField<IntermissionSurvival>(type, "store_delay", &IntermissionSurvival::m_storeDelay);
    type->UpdateCompoundFlag();
}
} // namespace Varn
