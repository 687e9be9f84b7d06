// The mission service: mission scripts end the mission, spawn the core and
// the ships, steer permissions, towers, waves, lights, dialogs, rewards and
// rules, and read the medal. Most calls go to the running mission or become
// a routed message to the part of the game that owns the effect; without a
// mission those calls do nothing.
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/service/PlayerServiceSupport.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/LightProxy.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// Reward kinds: the core's weapon and its shock wave, and every kind a
// survival reward pool offers.
constexpr uint32_t CORE_WEAPON_REWARD = 16;
constexpr uint32_t CORE_SHOCKWAVE_REWARD = 32;
constexpr uint32_t REWARD_POOL_KINDS = 8190;

using ServiceCallText::Append;

template <class... Args>
void MissionRecord(const char* signature, const Args&... args)
{
    ServiceCallText::Record("MissionService", signature, args...);
}

void LogMissionService(const std::string& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The service's name lists: the names between "|", empty ones kept (a
// trailing bar too).
Varn::Vector<Varn::UtfString> SplitMissionServiceList(const Varn::UtfString& text)
{
    Varn::Vector<Varn::UtfString> pieces;
    const std::string all(text.c_str(), text.size());
    size_t start = 0;
    for (;;)
    {
        const size_t bar = all.find('|', start);
        const std::string piece =
            all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        pieces.push_back(Varn::UtfString(piece.c_str(), piece.size()));
        if (bar == std::string::npos)
            return pieces;
        start = bar + 1;
    }
}

const Varn::UtfString& MissionEmptyText()
{
    static const Varn::UtfString empty;
    return empty;
}

// The lead player's progress of its current campaign; null without either.
SingleCampaignProgress* MissionLeadProgress(const World* world)
{
    Player* lead = world != nullptr ? world->FindLeadPlayer() : nullptr;
    if (lead == nullptr)
        return nullptr;
    PlayerInfo& info = lead->GetInfo();
    return info.GetCampaignProgress(info.GetCurrentCampaignName());
}

bool MissionHasBoughtReward(const World* world, uint32_t kind)
{
    const SingleCampaignProgress* progress = MissionLeadProgress(world);
    if (progress == nullptr)
        return false;
    for (const BaseReward* reward : progress->rewards.GetRewards(kind))
        if (reward->bought)
            return true;
    return false;
}

// The light proxy of a living entity, when the three numbers can be used.
Varn::LightProxy* MissionLightOf(const World* world, unsigned entity, float a, float b, float c)
{
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
    {
        LogMissionService("MissionService: a light value is no finite number", __LINE__);
        return nullptr;
    }
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    return proxies != nullptr ? proxies->GetLightProxy(Varn::Entity(entity)) : nullptr;
}
} // namespace

MEDAL MissionService::ComputeMedal() const
{
    const World* world = GetWorld();
    if (world == nullptr || m_mission == nullptr)
        return MEDAL::NONE;
    // Both kinds of mission read the core: without a health record with a
    // maximum there is no score to give a medal for.
    const HealthInstance* core = world->FindHealth(m_mission->GetCoreId());
    if (core == nullptr || !(core->m_maxHealth > 0.0f))
        return MEDAL::NONE;
    const StatisticsInfo& info = m_mission->FindScoringParameters();
    const bool survival = m_mission->GetMissionFlow().IsSurvival();
    Varn::Vector<const Statistics*> everybody;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (player && player->GetStatistics() != nullptr)
            everybody.push_back(player->GetStatistics());
    float score = 0.0f;
    // A later leading player's score replaces an earlier one's.
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (player && player->GetInfo().is_leading_player)
            score = player->GetStatistics() != nullptr
                        ? ComputeMissionScore(*player->GetStatistics(), info, survival,
                                              core->m_health / core->m_maxHealth, everybody)
                        : 0.0f;
    // A score equal to a threshold earns the medal below it.
    if (score > info.gold_medal_score)
        return MEDAL::GOLD;
    if (score > info.silver_medal_score)
        return MEDAL::SILVER;
    if (score > info.bronze_medal_score)
        return MEDAL::BRONZE;
    return MEDAL::NONE;
}

bool MissionService::IsCoreWeaponActive()
{
    MissionRecord("IsCoreWeaponActive()");
    return MissionHasBoughtReward(GetWorld(), CORE_WEAPON_REWARD);
}

bool MissionService::IsCoreShockWaveDamageActive()
{
    MissionRecord("IsCoreShockWaveDamageActive()");
    return MissionHasBoughtReward(GetWorld(), CORE_SHOCKWAVE_REWARD);
}

unsigned MissionService::GetCoreId()
{
    MissionRecord("GetCoreId()");
    return m_mission != nullptr ? m_mission->GetCoreId().id : Varn::Entity::INVALID_ID;
}

unsigned MissionService::SpawnCore()
{
    MissionRecord("SpawnCore()");
    if (m_mission == nullptr)
        return 0;
    // Delivered at once: the mission has made the core when Send returns.
    Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new LoadCoreMsg()));
    return m_mission->GetCoreId().id;
}

void MissionService::SpawnSpaceships()
{
    MissionRecord("SpawnSpaceships()");
    Post(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new LoadPlayersMsg()));
}

Varn::Math::Vector3<float> MissionService::GetSpaceshipSpawnPoint() const
{
    if (const World* world = GetWorld())
    {
        for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        {
            const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            const SpaceshipCompound* ship =
                controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
            if (ship == nullptr)
                continue;
            const SpaceshipDescComp* desc = ship->GetDescComp();
            return desc != nullptr ? desc->m_initialPosition : Varn::Math::Vector3<float>::ZERO;
        }
    }
    return m_mission != nullptr ? m_mission->GetPlayerSpawnPosition() : Varn::Math::Vector3<float>::ZERO;
}

float MissionService::GetSpaceshipSpawnPointX()
{
    MissionRecord("GetSpaceshipSpawnPointX()");
    return GetSpaceshipSpawnPoint().x;
}

float MissionService::GetSpaceshipSpawnPointY()
{
    MissionRecord("GetSpaceshipSpawnPointY()");
    return GetSpaceshipSpawnPoint().y;
}

float MissionService::GetSpaceshipSpawnPointZ()
{
    MissionRecord("GetSpaceshipSpawnPointZ()");
    return GetSpaceshipSpawnPoint().z;
}

void MissionService::SwitchToGhostMode()
{
    MissionRecord("SwitchToGhostMode()");
    PlayerServiceSupport::ForEachController(
        GetWorld(),
        [this](PlayerControllerCompound& controller)
        {
            controller.ChangeSpaceshipState(PlayerServiceSupport::WeaponState(controller, true));
            Post(Varn::GetTypeId<SelectorCompound>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new HideSelectorMsg()), 1.0f);
        });
}

void MissionService::SwitchToFighterMode()
{
    MissionRecord("SwitchToFighterMode()");
    PlayerServiceSupport::ForEachController(
        GetWorld(), [](PlayerControllerCompound& controller)
        { controller.ChangeSpaceshipState(PlayerServiceSupport::WeaponState(controller, false)); });
}

bool MissionService::UnitExists(const Varn::UtfString& name)
{
    MissionRecord("UnitExists(const UtfString&)", name);
    // "player" and "enemy" name their teams; any other text the neutral one.
    const uint32_t team = name == "player"  ? static_cast<uint32_t>(TeamMask::PLAYER)
                          : name == "enemy" ? static_cast<uint32_t>(TeamMask::ENEMY)
                                            : static_cast<uint32_t>(TeamMask::NEUTRAL);
    const World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return false;
    Varn::TempEntityList::Scope teamed;
    state->GetEntities(teamed.Get(), Varn::Component<TeamComp>::s_type.mask);
    for (const Varn::Entity entity : teamed.Get())
        if (const TeamComp* comp = state->Get<TeamComp>(entity))
            if (comp->m_team == team)
                return true;
    return false;
}

void MissionService::CreateLaserFence(unsigned entity1, unsigned entity2)
{
    MissionRecord("CreateLaserFence(unsigned, unsigned)", entity1, entity2);
    Varn::IntrusivePtr<ConnectTowersMsg> connect(new ConnectTowersMsg());
    connect->m_firstBuilding = entity1;
    connect->m_secondBuilding = entity2;
    connect->m_previewLaser = Varn::Entity::INVALID_ID;
    connect->m_status = 0;
    Post(Varn::HashString("BuildingsInfoKeeper"), Varn::IntrusivePtr<Varn::Cms::Message>(connect.get()));
}

bool MissionService::CheckLaserFence(unsigned entity1, unsigned entity2)
{
    MissionRecord("CheckLaserFence(unsigned, unsigned)", entity1, entity2);
    const TowerInstance* tower = GetWorld() != nullptr ? GetWorld()->FindTower(entity1) : nullptr;
    return tower != nullptr && tower->IsConnectedTo(entity2);
}

void MissionService::SetGroundWaveParameters(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                             const float& value1, const Varn::UtfString& name3,
                                             const Varn::UtfString& name4, const Varn::UtfString& name5,
                                             const float& value2, const int& number)
{
    MissionRecord(
        "SetGroundWaveParameters(const UtfString&, const UtfString&, const float&, const UtfString&, "
        "const UtfString&, const UtfString&, const float&, const int&)",
        name1, name2, value1, name3, name4, name5, value2, number);
    Post(Varn::HashString("WaveGround"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new SetGroundWaveParametersMsg(
             WaveParameters{name1, name2, value1, name3, name4, name5, value2, number})));
}

void MissionService::SetAirWaveParameters(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                          const float& value1, const Varn::UtfString& name3,
                                          const Varn::UtfString& name4, const Varn::UtfString& name5,
                                          const float& value2, const int& number)
{
    MissionRecord("SetAirWaveParameters(const UtfString&, const UtfString&, const float&, const UtfString&, "
                  "const UtfString&, const UtfString&, const float&, const int&)",
                  name1, name2, value1, name3, name4, name5, value2, number);
    Post(Varn::HashString("WaveAir"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new SetAirWaveParametersMsg(
             WaveParameters{name1, name2, value1, name3, name4, name5, value2, number})));
}

void MissionService::SetLightAmbient(unsigned entity, float value1, float value2, float value3)
{
    MissionRecord("SetLightAmbient(unsigned, float, float, float)", entity, value1, value2, value3);
    if (Varn::LightProxy* light = MissionLightOf(GetWorld(), entity, value1, value2, value3))
        light->SetAmbientColor(Varn::Math::Vector4<float>(value1, value2, value3, 1.0f));
}

void MissionService::SetLightDiffuse(unsigned entity, float value1, float value2, float value3)
{
    MissionRecord("SetLightDiffuse(unsigned, float, float, float)", entity, value1, value2, value3);
    if (Varn::LightProxy* light = MissionLightOf(GetWorld(), entity, value1, value2, value3))
        light->SetDiffuseColor(Varn::Math::Vector4<float>(value1, value2, value3, 1.0f));
}

void MissionService::SetLightSpecular(unsigned entity, float value1, float value2, float value3)
{
    MissionRecord("SetLightSpecular(unsigned, float, float, float)", entity, value1, value2, value3);
    if (Varn::LightProxy* light = MissionLightOf(GetWorld(), entity, value1, value2, value3))
        light->SetSpecularColor(Varn::Math::Vector4<float>(value1, value2, value3, 1.0f));
}

void MissionService::SetLightDirection(unsigned entity, float value1, float value2, float value3)
{
    MissionRecord("SetLightDirection(unsigned, float, float, float)", entity, value1, value2, value3);
    if (Varn::LightProxy* light = MissionLightOf(GetWorld(), entity, value1, value2, value3))
        light->SetDirection(Varn::Math::Vector3<float>(value1, value2, value3));
}

void MissionService::LockTowers(const Varn::UtfString& name)
{
    MissionRecord("LockTowers(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->LockTower(piece);
}

void MissionService::UnlockTowers(const Varn::UtfString& name)
{
    MissionRecord("UnlockTowers(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->UnlockTower(piece);
}

bool MissionService::IsTowerLocked(const Varn::UtfString& name)
{
    MissionRecord("IsTowerLocked(const UtfString&)", name);
    return m_mission != nullptr && m_mission->IsTowerLocked(name);
}

void MissionService::CreateInfluence(unsigned entity)
{
    MissionRecord("CreateInfluence(unsigned)", entity);
    World* world = GetWorld();
    InfluenceMap* influence = world != nullptr ? world->GetInfluenceMap() : nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        influence != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (state && world->IsEntityAlive(Varn::Entity(entity)) &&
        state->Get<CreepCreatorComp>(Varn::Entity(entity)))
        influence->CreateInfluence(entity);
}

void MissionService::UpgradeInfluence(unsigned entity, float value1, float value2, float value3, float value4)
{
    MissionRecord("UpgradeInfluence(unsigned, float, float, float, float)", entity, value1, value2, value3,
                  value4);
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : nullptr;
    // An entity that spread no influence before starts to with these values.
    CreepCreatorComp* creep = state && world->IsEntityAlive(Varn::Entity(entity))
                                  ? state->GetOrAdd<CreepCreatorComp>(Varn::Entity(entity))
                                  : nullptr;
    if (creep == nullptr)
        return;
    // Radii come from scripts: a negative or non-number one counts as 0.
    const auto radius = [](float value) { return value > 0.0f ? static_cast<uint32_t>(value) : 0u; };
    creep->m_radius = radius(value1);
    creep->m_emissiveRadius = radius(value2);
    creep->m_energyRadius = radius(value3);
    creep->m_creationTimeStep = value4;
    creep->m_removeTimeStep = value4;
    if (InfluenceMap* influence = world->GetInfluenceMap())
        influence->UpdateInfluence(entity);
}

void MissionService::AllowActions(const Varn::UtfString& name)
{
    MissionRecord("AllowActions(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->AllowAction(piece);
}

void MissionService::DisallowActions(const Varn::UtfString& name)
{
    MissionRecord("DisallowActions(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->DisallowAction(piece);
}

bool MissionService::IsActionAllowed(const Varn::UtfString& name)
{
    MissionRecord("IsActionAllowed(const UtfString&)", name);
    return m_mission != nullptr && m_mission->IsActionAllowed(name);
}

void MissionService::AddGameRule(const Varn::UtfString& name)
{
    MissionRecord("AddGameRule(const UtfString&)", name);
    Send(Varn::HashString("GameLogicKeeper"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new AddGameRulesMsg(name)));
}

void MissionService::RemoveGameRule(const Varn::UtfString& name)
{
    MissionRecord("RemoveGameRule(const UtfString&)", name);
    Send(Varn::HashString("GameLogicKeeper"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveGameRulesMsg(name)));
}

void MissionService::MissionSucceed()
{
    MissionRecord("MissionSucceed()");
    Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionSuccessMsg()));
}

void MissionService::MissionFailed()
{
    MissionRecord("MissionFailed()");
    Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionFailedMsg()));
}

void MissionService::RestoreAllPermissions()
{
    MissionRecord("RestoreAllPermissions()");
    // The same as AllowActions and RestoreStorePermissions do, without
    // recording those calls as the script's.
    if (m_mission != nullptr)
        for (const char* action : {"SELL", "UPGRADE", "MOVE", "CONNECT"})
            m_mission->AllowAction(Varn::UtfString(action));
    static const uint32_t restored[] = {PP_MOVEMENT,     PP_BUILD_MODE,      PP_FIGHTER_MODE,
                                        PP_INTERMISSION, PP_ACTION_MENU,     PP_CHARGE_COLLECT,
                                        PP_BUILD_TOWER,  PP_SHOW_GHOST_TOWER};
    PlayerServiceSupport::ForEachController(GetWorld(),
                                            [](PlayerControllerCompound& controller)
                                            {
                                                for (const uint32_t bit : restored)
                                                    controller.SetPermission(bit, true);
                                            });
    if (m_mission != nullptr)
        m_mission->RestorePermissions();
}

void MissionService::RestoreStorePermissions()
{
    MissionRecord("RestoreStorePermissions()");
    if (m_mission != nullptr)
        m_mission->RestorePermissions();
}

const Varn::UtfString& MissionService::GetLevelName()
{
    MissionRecord("GetLevelName()");
    return GetWorld() != nullptr ? GetWorld()->GetSceneParams().m_levelName : MissionEmptyText();
}

const Varn::UtfString& MissionService::GetCurrentDifficulty()
{
    MissionRecord("GetCurrentDifficulty()");
    if (const DifficultyDb* difficulties = DifficultyDb::GetInstance())
        return difficulties->GetDifficultyName();
    return MissionEmptyText();
}

void MissionService::UpdateAllPaths()
{
    MissionRecord("UpdateAllPaths()");
    Post(Varn::HashString("Node"), Varn::IntrusivePtr<Varn::Cms::Message>(new UpdateAllPathsMsg()));
}

void MissionService::SellTower(unsigned entity)
{
    MissionRecord("SellTower(unsigned)", entity);
    // Sold for the first player, who gets the refund.
    World* world = GetWorld();
    Player* player = world != nullptr && world->GetPlayerCount() > 0 ? world->GetPlayers()[0].get() : nullptr;
    if (PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr)
        controller->SellTower(entity);
}

void MissionService::RefundTower(unsigned entity)
{
    MissionRecord("RefundTower(unsigned)", entity);
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr && world->IsEntityAlive(Varn::Entity(entity))
            ? world->GetEntitiesState()
            : Varn::IntrusivePtr<Varn::EntitiesState>();
    const Varn::BlueprintComp* blueprint =
        state ? state->Get<Varn::BlueprintComp>(Varn::Entity(entity)) : nullptr;
    TowerDb* towers = TowerDb::GetInstance();
    if (blueprint == nullptr || blueprint->m_blueprint.empty() || towers == nullptr)
        return;
    // A placed tower carries the blueprint it was spawned from, not its
    // definition's name ("towers/ground_railgun" of "tower_ground_railgun"):
    // the definition is found by that blueprint, as the tower selector finds it.
    const TowerDef* definition = towers->GetTowerDefByBlueprint(blueprint->m_blueprint);
    if (definition == nullptr)
        return;
    const float value = static_cast<float>(definition->GetTotalCost());
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (PlayerControllerCompound* controller =
                player && player->GetInfo().is_leading_player ? player->GetGameController() : nullptr)
            controller->AddMoney(value);
}

void MissionService::RewindStart(float value)
{
    MissionRecord("RewindStart(float)", value);
    if (!std::isfinite(value))
    {
        LogMissionService("MissionService::RewindStart: the time is no finite number", __LINE__);
        return;
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new RewindStartMsg(value / 1000.0f)));
}

void MissionService::RewindStop()
{
    MissionRecord("RewindStop()");
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new RewindStopMsg()));
}

void MissionService::StopMissionFlow()
{
    MissionRecord("StopMissionFlow()");
    Send(Varn::GetTypeId<MissionFlow>(), Varn::IntrusivePtr<Varn::Cms::Message>(new StopMissionFlowMsg()));
}

void MissionService::SetChunkAsFinished(const Varn::UtfString& name)
{
    MissionRecord("SetChunkAsFinished(const UtfString&)", name);
    MissionChunk* chunk = m_mission != nullptr ? m_mission->GetMissionFlow().FindChunk(name) : nullptr;
    if (chunk == nullptr)
    {
        LogMissionService(std::string("Error: SetChunkAsFinished: the mission flow has no block `") +
                              name.c_str() + "`",
                          __LINE__);
        return;
    }
    chunk->SetState(FINISHED);
}

void MissionService::InformAboutPathDistanceStart()
{
    MissionRecord("InformAboutPathDistanceStart()");
    Send(Varn::HashString("Node"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new InformAboutPathDistanceMsg(true)));
}

void MissionService::InformAboutPathDistanceStop()
{
    MissionRecord("InformAboutPathDistanceStop()");
    Send(Varn::HashString("Node"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new InformAboutPathDistanceMsg(false)));
}

void MissionService::UnlockAchievement(int number)
{
    MissionRecord("UnlockAchievement(int)", number);
    if (AchievementsContainer* achievements = m_mission != nullptr ? m_mission->GetAchievements() : nullptr)
        achievements->UnlockAchievement(number, 1);
}

void MissionService::ShowWavePath(Varn::UtfString name)
{
    MissionRecord("ShowWavePath(UtfString)", name);
    Send(Varn::GetTypeId<MissionFlow>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg(name, true)));
}

void MissionService::HideWavePath(Varn::UtfString name)
{
    MissionRecord("HideWavePath(UtfString)", name);
    Send(Varn::GetTypeId<MissionFlow>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg(name, false)));
}

void MissionService::RecordEvent(float value1, float value2)
{
    MissionRecord("RecordEvent(float, float)", value1, value2);
    Send(Varn::HashString("Node"), Varn::IntrusivePtr<Varn::Cms::Message>(
                                       new RecordHighlightEventMsg(value1, value2, "Boss destroyed")));
}

// The lead player's rewards of the running pool take the mission's states;
// while one of them is still to be had, the survival shop opens.
void MissionService::ActivateNextRewardPool()
{
    MissionRecord("ActivateNextRewardPool()");
    if (m_mission == nullptr)
        return;
    SingleCampaignProgress* progress = MissionLeadProgress(GetWorld());
    if (progress == nullptr)
        return;
    bool missing = false;
    for (BaseReward* reward : progress->rewards.GetRewards(REWARD_POOL_KINDS))
    {
        const bool active = m_mission->IsRewardActive(reward->name);
        reward->unlocked = active;
        reward->bought = active;
        missing = missing || !active;
    }
    if (missing)
        Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                       new PauseGameMsg(Varn::UtfString("gui/hud/action_menu_survival"))));
}

void MissionService::ActivateRewards(const Varn::UtfString& name)
{
    MissionRecord("ActivateRewards(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->TakeReward(piece, true);
}

bool MissionService::IsNightMode()
{
    MissionRecord("IsNightMode()");
    // The running mission keeps the flag; without one, the service does.
    return m_mission != nullptr ? m_mission->IsNightMode() : m_nightMode;
}

void MissionService::SetNightMode(bool flag)
{
    MissionRecord("SetNightMode(bool)", flag);
    m_nightMode = flag;
    if (m_mission != nullptr)
        m_mission->SetNightMode(flag);
    World* world = GetWorld();
    BehaviourManager* behaviours = world != nullptr ? world->GetBehaviourManager() : nullptr;
    if (behaviours == nullptr)
        return;
    if (const auto* buildings = behaviours->GetBehavioursOfType(Varn::GetTypeId<Building>()))
    {
        // A building's switch changes no list: the copy is for safety against script handlers.
        const Varn::Vector<Varn::IntrusivePtr<Behaviour>> all = *buildings;
        for (const Varn::IntrusivePtr<Behaviour>& building : all)
            static_cast<Building*>(building.get())->SetNightMode(flag);
    }
}

MEDAL MissionService::GetMissionMedal()
{
    MissionRecord("GetMissionMedal()");
    const MEDAL medal = ComputeMedal();
    if (Varn::enable_logs)
    {
        static const char* const names[] = {"NONE", "BRONZE", "SILVER", "GOLD"};
        Varn::Log(names[static_cast<int32_t>(medal)], VARN_SOURCE, __LINE__);
    }
    return medal;
}

bool MissionService::CanPlayDialog(Varn::UtfString name1, Varn::UtfString name2, int number)
{
    MissionRecord("CanPlayDialog(UtfString, UtfString, int)", name1, name2, number);
    // A group of one variant always plays.
    if (number == 1)
        return true;
    const auto played = m_playedDialogs.find(name1);
    if (name2 != m_lastDialog)
    {
        if (played == m_playedDialogs.end())
            return true;
        Varn::Vector<Varn::UtfString>& names = played->second;
        // Every variant has played: a new cycle starts.
        if (number >= 0 && names.size() == static_cast<size_t>(number))
        {
            names.clear();
            return true;
        }
        return std::find(names.begin(), names.end(), name2) == names.end();
    }
    // The line that played last may follow itself only once the group's
    // list has gone one past its variants.
    const size_t count = played == m_playedDialogs.end() ? 0 : played->second.size();
    return number >= -1 && count == static_cast<size_t>(number) + 1;
}

void MissionService::PlayingDialog(Varn::UtfString name1, Varn::UtfString name2)
{
    MissionRecord("PlayingDialog(UtfString, UtfString)", name1, name2);
    m_lastDialog = name2;
    m_playedDialogs[name1].push_back(name2);
}

bool MissionService::IsInIntermission()
{
    MissionRecord("IsInIntermission()");
    if (m_mission == nullptr)
        return false;
    const MissionFlow& flow = m_mission->GetMissionFlow();
    for (const auto& entry : flow.GetActiveChunks())
    {
        const MissionChunk* chunk = entry.second;
        if (chunk == nullptr || chunk->GetState() != RUNNING)
            continue;
        if (chunk->GetType() == INTERMISSION)
            return true;
        if (chunk->GetType() == INTERMISSION_SURVIVAL)
            return flow.m_survivalIntermissionRunning;
    }
    return false;
}

} // namespace Tarvik
