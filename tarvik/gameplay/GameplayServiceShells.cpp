// The bodies of the services' Lua API. Each records its call (name, parameter
// types and arguments) through GameplayCallTrace; those whose gameplay systems
// exist then act on them, the others answer "nothing here".
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/service/ServiceCallText.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/gameplay/EntityAttachments.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/component/HealthRecord.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/behaviour/HealthGiver.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/entity/game/DamagePattern.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/node/NodeAnimationMap.h"

#include <luabind/object.hpp>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Tarvik
{
namespace
{
// The service's name lists: the names between "|", empty ones kept.
Varn::Vector<Varn::UtfString> SplitMissionServiceList(const Varn::UtfString& text)
{
    Varn::Vector<Varn::UtfString> pieces;
    const std::string all(text.c_str());
    size_t start = 0;
    for (;;)
    {
        const size_t bar = all.find('|', start);
        pieces.push_back(Varn::UtfString(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start).c_str()));
        if (bar == std::string::npos)
            return pieces;
        start = bar + 1;
    }
}

using ServiceCallText::Append;

void Append(Varn::UtfString& text, unsigned long long value)
{
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%llu", value);
    text += digits;
}

void Append(Varn::UtfString& text, PlayerModeType value)
{
    Append(text, static_cast<int>(value));
}

// "<Service>.<Name>(<parameter types>) <argument> ...", only while somebody
// listens.
template <class... Args>
void RecordCall(const char* service, const char* signature, const Args&... args)
{
    if (!GameplayCallTrace::IsListening())
        return;
    Varn::UtfString call(signature);
    ((call += " ", Append(call, args)), ...);
    GameplayCallTrace::Record(service, call.c_str());
}

const Varn::UtfString& EmptyName()
{
    static const Varn::UtfString empty;
    return empty;
}

int PlayersCount(const World* world)
{
    return world != nullptr ? static_cast<int>(world->GetPlayers().size()) : 0;
}

// The controller of the player whose ship the entity is; null, and a failed
// check when there is a world, when the entity is nobody's ship.
PlayerControllerCompound* ServiceShipController(const World* world, unsigned entity)
{
    const Player* player = world != nullptr ? world->FindPlayerByEntity(entity) : nullptr;
    PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr;
    if (controller == nullptr && world != nullptr)
        Varn::ReportFailedCheck("error : there is no player for that ent", VARN_SOURCE, __LINE__);
    return controller;
}

PlayerControllerCompound* ServicePlayerController(const World* world, unsigned long long playerId)
{
    const Player* player = world != nullptr ? world->FindPlayerById(playerId) : nullptr;
    return player != nullptr ? player->GetGameController() : nullptr;
}

template <class F>
void ServiceForEachController(const World* world, F&& function)
{
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
            function(*controller);
}

// The fight (or ghost) state of the player's selected weapon: weapons 1 to 4
// in the order plasma, missiles, laser, bombs; any other name is weapon 1.
uint32_t ServiceWeaponState(const PlayerControllerCompound& controller, bool ghost)
{
    static const char* const weapons[] = {"plasma", "missiles", "laser", "bombs"};
    const PlayerControllerData* data = controller.GetPlayerControllerData();
    uint32_t index = 0;
    for (uint32_t i = 0; data != nullptr && i < 4; ++i)
        if (data->spaceship_weapon == Varn::IdString(weapons[i]))
            index = i;
    return (ghost ? SHIP_STATE_GHOST1 : SHIP_STATE_FIGHT1) << index;
}

// The bit of a permission's Lua name; 0 for any other text.
uint32_t ServicePermissionBit(const std::string& name)
{
    static const std::pair<const char*, uint32_t> names[] = {
        {"PP_MOVEMENT", PP_MOVEMENT},
        {"PP_BUILD_MODE", PP_BUILD_MODE},
        {"PP_FIGHTER_MODE", PP_FIGHTER_MODE},
        {"PP_INTERMISSION", PP_INTERMISSION},
        {"PP_ACTION_MENU", PP_ACTION_MENU},
        {"PP_WEAPON_1", PP_WEAPON_1},
        {"PP_WEAPON_2", PP_WEAPON_2},
        {"PP_WEAPON_3", PP_WEAPON_3},
        {"PP_WEAPON_4", PP_WEAPON_4},
        {"PP_CHARGE_WEAPON_1", PP_CHARGE_WEAPON_1},
        {"PP_CHARGE_WEAPON_2", PP_CHARGE_WEAPON_2},
        {"PP_CHARGE_WEAPON_3", PP_CHARGE_WEAPON_3},
        {"PP_CHARGE_WEAPON_4", PP_CHARGE_WEAPON_4},
        {"PP_CHARGE_COLLECT", PP_CHARGE_COLLECT},
        {"PP_BUILD_TOWER", PP_BUILD_TOWER},
        {"PP_SHOW_GHOST_TOWER", PP_SHOW_GHOST_TOWER},
        {"PP_CHARGE_WEAPON_UPGRADE_1", PP_CHARGE_WEAPON_UPGRADE_1},
        {"PP_CHARGE_WEAPON_UPGRADE_2", PP_CHARGE_WEAPON_UPGRADE_2},
        {"PP_CHARGE_WEAPON_UPGRADE_3", PP_CHARGE_WEAPON_UPGRADE_3},
        {"PP_CHARGE_WEAPON_UPGRADE_4", PP_CHARGE_WEAPON_UPGRADE_4},
    };
    for (const auto& entry : names)
        if (name == entry.first)
            return entry.second;
    return 0;
}

// Every "|"-separated piece that names a permission, in text order, set on
// or off for every player.
void ServiceSetPermissionNames(const World* world, const Varn::UtfString& names, bool on)
{
    const std::string text(names.c_str());
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('|', start);
        const uint32_t bit = ServicePermissionBit(text.substr(start, end == std::string::npos ? end : end - start));
        if (bit != 0)
            ServiceForEachController(world, [bit, on](PlayerControllerCompound& c) { c.SetPermission(bit, on); });
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}
} // namespace

// MissionService
bool MissionService::IsCoreWeaponActive()
{
    RecordCall("MissionService", "IsCoreWeaponActive()");
    return false;
}

bool MissionService::IsCoreShockWaveDamageActive()
{
    RecordCall("MissionService", "IsCoreShockWaveDamageActive()");
    return false;
}

unsigned MissionService::GetCoreId()
{
    RecordCall("MissionService", "GetCoreId()");
    return m_mission != nullptr ? m_mission->GetCoreId().id : Varn::Entity::INVALID_ID;
}

unsigned MissionService::SpawnCore()
{
    RecordCall("MissionService", "SpawnCore()");
    return Varn::Entity::INVALID_ID;
}

void MissionService::SpawnSpaceships()
{
    RecordCall("MissionService", "SpawnSpaceships()");
}

Varn::Math::Vector3<float> MissionService::GetSpaceshipSpawnPoint() const
{
    if (const World* world = GetWorld())
    {
        for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        {
            const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            const SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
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
    RecordCall("MissionService", "GetSpaceshipSpawnPointX()");
    return GetSpaceshipSpawnPoint().x;
}

float MissionService::GetSpaceshipSpawnPointY()
{
    RecordCall("MissionService", "GetSpaceshipSpawnPointY()");
    return GetSpaceshipSpawnPoint().y;
}

float MissionService::GetSpaceshipSpawnPointZ()
{
    RecordCall("MissionService", "GetSpaceshipSpawnPointZ()");
    return GetSpaceshipSpawnPoint().z;
}

void MissionService::SwitchToGhostMode()
{
    RecordCall("MissionService", "SwitchToGhostMode()");
}

void MissionService::SwitchToFighterMode()
{
    RecordCall("MissionService", "SwitchToFighterMode()");
}

bool MissionService::UnitExists(const Varn::UtfString& name)
{
    RecordCall("MissionService", "UnitExists(const UtfString&)", name);
    return false;
}

void MissionService::CreateLaserFence(unsigned entity1, unsigned entity2)
{
    RecordCall("MissionService", "CreateLaserFence(unsigned, unsigned)", entity1, entity2);
}

bool MissionService::CheckLaserFence(unsigned entity1, unsigned entity2)
{
    RecordCall("MissionService", "CheckLaserFence(unsigned, unsigned)", entity1, entity2);
    return false;
}

void MissionService::SetGroundWaveParameters(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                             const float& value1, const Varn::UtfString& name3,
                                             const Varn::UtfString& name4, const Varn::UtfString& name5,
                                             const float& value2, const int& number)
{
    RecordCall("MissionService",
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
    RecordCall("MissionService",
               "SetAirWaveParameters(const UtfString&, const UtfString&, const float&, const UtfString&, "
               "const UtfString&, const UtfString&, const float&, const int&)",
               name1, name2, value1, name3, name4, name5, value2, number);
    Post(Varn::HashString("WaveAir"), Varn::IntrusivePtr<Varn::Cms::Message>(new SetAirWaveParametersMsg(
                                          WaveParameters{name1, name2, value1, name3, name4, name5, value2, number})));
}

void MissionService::SetLightAmbient(unsigned entity, float value1, float value2, float value3)
{
    RecordCall("MissionService", "SetLightAmbient(unsigned, float, float, float)", entity, value1, value2,
               value3);
}

void MissionService::SetLightDiffuse(unsigned entity, float value1, float value2, float value3)
{
    RecordCall("MissionService", "SetLightDiffuse(unsigned, float, float, float)", entity, value1, value2,
               value3);
}

void MissionService::SetLightSpecular(unsigned entity, float value1, float value2, float value3)
{
    RecordCall("MissionService", "SetLightSpecular(unsigned, float, float, float)", entity, value1, value2,
               value3);
}

void MissionService::SetLightDirection(unsigned entity, float value1, float value2, float value3)
{
    RecordCall("MissionService", "SetLightDirection(unsigned, float, float, float)", entity, value1, value2,
               value3);
}

void MissionService::LockTowers(const Varn::UtfString& name)
{
    RecordCall("MissionService", "LockTowers(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->LockTower(piece);
}

void MissionService::UnlockTowers(const Varn::UtfString& name)
{
    RecordCall("MissionService", "UnlockTowers(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->UnlockTower(piece);
}

bool MissionService::IsTowerLocked(const Varn::UtfString& name)
{
    RecordCall("MissionService", "IsTowerLocked(const UtfString&)", name);
    return m_mission != nullptr && m_mission->IsTowerLocked(name);
}

void MissionService::CreateInfluence(unsigned entity)
{
    RecordCall("MissionService", "CreateInfluence(unsigned)", entity);
    InfluenceMap* influence = GetWorld() != nullptr ? GetWorld()->GetInfluenceMap() : nullptr;
    if (influence != nullptr)
        influence->CreateInfluence(entity);
}

void MissionService::UpgradeInfluence(unsigned entity, float value1, float value2, float value3, float value4)
{
    RecordCall("MissionService", "UpgradeInfluence(unsigned, float, float, float, float)", entity, value1,
               value2, value3, value4);
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world != nullptr ? world->GetEntitiesState() : nullptr;
    CreepCreatorComp* creep = state ? state->Get<CreepCreatorComp>(Varn::Entity(entity)) : nullptr;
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
    RecordCall("MissionService", "AllowActions(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->AllowAction(piece);
}

void MissionService::DisallowActions(const Varn::UtfString& name)
{
    RecordCall("MissionService", "DisallowActions(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->DisallowAction(piece);
}

bool MissionService::IsActionAllowed(const Varn::UtfString& name)
{
    RecordCall("MissionService", "IsActionAllowed(const UtfString&)", name);
    return m_mission != nullptr && m_mission->IsActionAllowed(name);
}

void MissionService::AddGameRule(const Varn::UtfString& name)
{
    RecordCall("MissionService", "AddGameRule(const UtfString&)", name);
    Send(Varn::HashString("GameLogicKeeper"), Varn::IntrusivePtr<Varn::Cms::Message>(new AddGameRulesMsg(name)));
}

void MissionService::RemoveGameRule(const Varn::UtfString& name)
{
    RecordCall("MissionService", "RemoveGameRule(const UtfString&)", name);
    Send(Varn::HashString("GameLogicKeeper"),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveGameRulesMsg(name)));
}

void MissionService::MissionSucceed()
{
    RecordCall("MissionService", "MissionSucceed()");
    Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionSuccessMsg()));
}

void MissionService::MissionFailed()
{
    RecordCall("MissionService", "MissionFailed()");
    Send(Varn::GetTypeId<Mission>(), Varn::IntrusivePtr<Varn::Cms::Message>(new MissionFailedMsg()));
}

void MissionService::RestoreAllPermissions()
{
    RecordCall("MissionService", "RestoreAllPermissions()");
}

void MissionService::RestoreStorePermissions()
{
    RecordCall("MissionService", "RestoreStorePermissions()");
    if (m_mission != nullptr)
        m_mission->RestorePermissions();
}

const Varn::UtfString& MissionService::GetLevelName()
{
    RecordCall("MissionService", "GetLevelName()");
    return m_mission != nullptr ? m_mission->GetMapName() : EmptyName();
}

const Varn::UtfString& MissionService::GetCurrentDifficulty()
{
    RecordCall("MissionService", "GetCurrentDifficulty()");
    if (const DifficultyDb* difficulties = DifficultyDb::GetInstance())
        return difficulties->GetDifficultyName();
    return EmptyName();
}

void MissionService::UpdateAllPaths()
{
    RecordCall("MissionService", "UpdateAllPaths()");
}

void MissionService::SellTower(unsigned entity)
{
    RecordCall("MissionService", "SellTower(unsigned)", entity);
    // Sold for the first player, who gets the refund.
    World* world = GetWorld();
    Player* player = world != nullptr && world->GetPlayerCount() > 0 ? world->GetPlayers()[0].get() : nullptr;
    if (PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr)
        controller->SellTower(entity);
}

void MissionService::RefundTower(unsigned entity)
{
    RecordCall("MissionService", "RefundTower(unsigned)", entity);
}

void MissionService::RewindStart(float value)
{
    RecordCall("MissionService", "RewindStart(float)", value);
}

void MissionService::RewindStop()
{
    RecordCall("MissionService", "RewindStop()");
}

void MissionService::StopMissionFlow()
{
    RecordCall("MissionService", "StopMissionFlow()");
    Send(Varn::GetTypeId<MissionFlow>(), Varn::IntrusivePtr<Varn::Cms::Message>(new StopMissionFlowMsg()));
}

void MissionService::SetChunkAsFinished(const Varn::UtfString& name)
{
    RecordCall("MissionService", "SetChunkAsFinished(const UtfString&)", name);
    MissionChunk* chunk = m_mission != nullptr ? m_mission->GetMissionFlow().FindChunk(name) : nullptr;
    if (chunk == nullptr)
    {
        Varn::Log((std::string("Error: SetChunkAsFinished: the mission flow has no block `") + name.c_str() + "`")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        return;
    }
    chunk->SetState(FINISHED);
}

void MissionService::InformAboutPathDistanceStart()
{
    RecordCall("MissionService", "InformAboutPathDistanceStart()");
}

void MissionService::InformAboutPathDistanceStop()
{
    RecordCall("MissionService", "InformAboutPathDistanceStop()");
}

void MissionService::UnlockAchievement(int number)
{
    RecordCall("MissionService", "UnlockAchievement(int)", number);
    if (AchievementsContainer* achievements = m_mission != nullptr ? m_mission->GetAchievements() : nullptr)
        achievements->UnlockAchievement(number, 1);
}

void MissionService::ShowWavePath(Varn::UtfString name)
{
    RecordCall("MissionService", "ShowWavePath(UtfString)", name);
    Send(Varn::GetTypeId<MissionFlow>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg(name, true)));
}

void MissionService::HideWavePath(Varn::UtfString name)
{
    RecordCall("MissionService", "HideWavePath(UtfString)", name);
    Send(Varn::GetTypeId<MissionFlow>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new ChangeDisplayWavePathMsg(name, false)));
}

void MissionService::RecordEvent(float value1, float value2)
{
    RecordCall("MissionService", "RecordEvent(float, float)", value1, value2);
    Send(Varn::HashString("Node"), Varn::IntrusivePtr<Varn::Cms::Message>(
                                       new RecordHighlightEventMsg(value1, value2, "Boss destroyed")));
}

// The reward upgrades the running survival cycle offers become active
// rewards of the mission (each once; one bought already is refused).
void MissionService::ActivateNextRewardPool()
{
    RecordCall("MissionService", "ActivateNextRewardPool()");
    if (m_mission == nullptr)
        return;
    for (const RewardUpgradeData& upgrade : m_mission->GetMissionFlow().m_rewardUpgrades)
    {
        if (!upgrade.m_rewardUpgrade.empty() && !m_mission->IsRewardActive(upgrade.m_rewardUpgrade))
            m_mission->ActivateReward(upgrade.m_rewardUpgrade, true);
    }
}

void MissionService::ActivateRewards(const Varn::UtfString& name)
{
    RecordCall("MissionService", "ActivateRewards(const UtfString&)", name);
    if (m_mission != nullptr)
        for (const Varn::UtfString& piece : SplitMissionServiceList(name))
            m_mission->ActivateReward(piece, true);
}

bool MissionService::IsNightMode()
{
    RecordCall("MissionService", "IsNightMode()");
    // The running mission keeps the flag; without one, the service does.
    return m_mission != nullptr ? m_mission->IsNightMode() : m_nightMode;
}

void MissionService::SetNightMode(bool flag)
{
    RecordCall("MissionService", "SetNightMode(bool)", flag);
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
    RecordCall("MissionService", "GetMissionMedal()");
    return MEDAL::NONE;
}

bool MissionService::CanPlayDialog(Varn::UtfString name1, Varn::UtfString name2, int number)
{
    RecordCall("MissionService", "CanPlayDialog(UtfString, UtfString, int)", name1, name2, number);
    return false;
}

void MissionService::PlayingDialog(Varn::UtfString name1, Varn::UtfString name2)
{
    RecordCall("MissionService", "PlayingDialog(UtfString, UtfString)", name1, name2);
}

bool MissionService::IsInIntermission()
{
    RecordCall("MissionService", "IsInIntermission()");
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

// PlayerService
int PlayerService::GetPlayersCount()
{
    RecordCall("PlayerService", "GetPlayersCount()");
    return PlayersCount(GetWorld());
}

unsigned PlayerService::GetSpaceshipEntByPlayerId(unsigned long long player)
{
    RecordCall("PlayerService", "GetSpaceshipEntByPlayerId(unsigned long long)", player);
    const PlayerControllerCompound* controller = ServicePlayerController(GetWorld(), player);
    return controller != nullptr ? controller->GetControlledEntity().id : Varn::Entity::INVALID_ID;
}

unsigned long long PlayerService::GetPlayerIdBySpaceshipEnt(unsigned entity)
{
    RecordCall("PlayerService", "GetPlayerIdBySpaceshipEnt(unsigned)", entity);
    const World* world = GetWorld();
    const Player* player = world != nullptr ? world->FindPlayerByEntity(entity) : nullptr;
    return player != nullptr ? player->GetInfo().id : 0;
}

Varn::UtfString PlayerService::GetPlayerColor(unsigned entity)
{
    RecordCall("PlayerService", "GetPlayerColor(unsigned)", entity);
    return Varn::UtfString("blue");
}

unsigned PlayerService::GetSpaceship(unsigned entity)
{
    RecordCall("PlayerService", "GetSpaceship(unsigned)", entity);
    // Index 0: the lead player's ship; any other: the first player's that does not lead.
    const World* world = GetWorld();
    if (world == nullptr)
        return Varn::Entity::INVALID_ID;
    const Player* chosen = nullptr;
    if (entity == 0)
        chosen = world->GetLeadPlayer();
    else
        for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
            if (player && !player->GetInfo().is_leading_player)
            {
                chosen = player.get();
                break;
            }
    const PlayerControllerCompound* controller = chosen != nullptr ? chosen->GetGameController() : nullptr;
    return controller != nullptr ? controller->GetControlledEntity().id : Varn::Entity::INVALID_ID;
}

Varn::Vector<unsigned> PlayerService::GetSpaceships()
{
    RecordCall("PlayerService", "GetSpaceships()");
    Varn::Vector<unsigned> ships;
    ServiceForEachController(GetWorld(), [&ships](PlayerControllerCompound& c)
                             { ships.push_back(c.GetControlledEntity().id); });
    return ships;
}

Varn::Vector<unsigned> PlayerService::GetAllTowers()
{
    RecordCall("PlayerService", "GetAllTowers()");
    Varn::Vector<unsigned> towers;
    const TowerManager* manager = GetWorld() != nullptr ? GetWorld()->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return towers;
    const TowerMemMgr& records = manager->GetTowerMemMgr();
    for (size_t i = 0; i < records.GetSize(); ++i)
        towers.push_back(records.GetAt(i)->GetEntityId());
    return towers;
}

Varn::Vector<unsigned> PlayerService::GetTowersInRadius(unsigned entity, float value)
{
    RecordCall("PlayerService", "GetTowersInRadius(unsigned, float)", entity, value);
    const Varn::Node* node = GetWorld() != nullptr ? GetWorld()->GetNode(Varn::Entity(entity)) : nullptr;
    if (node == nullptr)
        return Varn::Vector<unsigned>();
    return GetTowersInRadius(node->GetDerivedPosition(), value);
}

Varn::Vector<unsigned> PlayerService::GetTowersInRadius(const Varn::Math::Vector3<float>& position,
                                                        float radius)
{
    Varn::Vector<unsigned> towers;
    World* world = GetWorld();
    const TowerManager* manager = world != nullptr ? world->GetTowerManager() : nullptr;
    if (manager == nullptr)
        return towers;
    const TowerMemMgr& records = manager->GetTowerMemMgr();
    for (size_t i = 0; i < records.GetSize(); ++i)
    {
        const uint32_t tower = records.GetAt(i)->GetEntityId();
        const Varn::Node* node = world->GetNode(Varn::Entity(tower));
        if (node == nullptr)
            continue;
        const Varn::Math::Vector3<float> offset = node->GetDerivedPosition() - position;
        if (radius >= std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z))
            towers.push_back(tower);
    }
    return towers;
}

unsigned PlayerService::GetNearestSpaceship(unsigned entity)
{
    RecordCall("PlayerService", "GetNearestSpaceship(unsigned)", entity);
    return Varn::Entity::INVALID_ID;
}

unsigned PlayerService::GetNearestSpaceshipInRange(unsigned entity, float value)
{
    RecordCall("PlayerService", "GetNearestSpaceshipInRange(unsigned, float)", entity, value);
    return Varn::Entity::INVALID_ID;
}

unsigned PlayerService::GetNearestSpaceshipMode(unsigned entity, PlayerModeType mode)
{
    RecordCall("PlayerService", "GetNearestSpaceshipMode(unsigned, PlayerModeType)", entity, mode);
    return Varn::Entity::INVALID_ID;
}

unsigned PlayerService::GetNearestSpaceshipModeInRange(unsigned entity, PlayerModeType mode, float value)
{
    RecordCall("PlayerService", "GetNearestSpaceshipModeInRange(unsigned, PlayerModeType, float)", entity,
               mode, value);
    return Varn::Entity::INVALID_ID;
}

PlayerModeType PlayerService::GetSpaceshipMode(unsigned entity)
{
    RecordCall("PlayerService", "GetSpaceshipMode(unsigned)", entity);
    const PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity);
    return controller != nullptr ? controller->GetModeType() : PlayerModeType::UNKNOWN;
}

void PlayerService::AddMoney(unsigned long long player, float value)
{
    RecordCall("PlayerService", "AddMoney(unsigned long long, float)", player, value);
    if (PlayerControllerCompound* controller = ServicePlayerController(GetWorld(), player))
        controller->AddMoney(value);
}

void PlayerService::AddMoneyForAll(float value)
{
    RecordCall("PlayerService", "AddMoneyForAll(float)", value);
    ServiceForEachController(GetWorld(), [value](PlayerControllerCompound& c) { c.AddMoney(value); });
}

void PlayerService::SetMoney(unsigned long long player, float value)
{
    RecordCall("PlayerService", "SetMoney(unsigned long long, float)", player, value);
    if (PlayerControllerCompound* controller = ServicePlayerController(GetWorld(), player))
        controller->SetMoney(value);
}

void PlayerService::SetMoneyForAll(float value)
{
    RecordCall("PlayerService", "SetMoneyForAll(float)", value);
    ServiceForEachController(GetWorld(), [value](PlayerControllerCompound& c) { c.SetMoney(value); });
}

float PlayerService::GetMoney(unsigned long long player)
{
    RecordCall("PlayerService", "GetMoney(unsigned long long)", player);
    const PlayerControllerCompound* controller = ServicePlayerController(GetWorld(), player);
    return controller != nullptr ? controller->GetMoney() : -1.0f;
}

void PlayerService::RespawnSpaceship(unsigned entity)
{
    RecordCall("PlayerService", "RespawnSpaceship(unsigned)", entity);
    if (PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity))
        controller->ChangeSpaceshipState(SHIP_STATE_SPAWN);
}

void PlayerService::TeleportToSpawn(unsigned entity)
{
    RecordCall("PlayerService", "TeleportToSpawn(unsigned)", entity);
    PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity);
    if (SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr)
        ship->TeleportToSpawn();
}

void PlayerService::RespawnSpaceships()
{
    RecordCall("PlayerService", "RespawnSpaceships()");
    ServiceForEachController(GetWorld(),
                             [](PlayerControllerCompound& c) { c.ChangeSpaceshipState(SHIP_STATE_SPAWN); });
}

void PlayerService::SetSpaceshipSpawnPoint(unsigned entity)
{
    RecordCall("PlayerService", "SetSpaceshipSpawnPoint(unsigned)", entity);
    World* world = GetWorld();
    if (world == nullptr)
        return;
    Varn::Math::Vector3<float> position(0.0f, 0.0f, 0.0f);
    Varn::Math::Quaternion<float> orientation;
    if (Varn::Node* node = world->GetNode(Varn::Entity(entity)))
    {
        position = node->GetDerivedPosition();
        orientation = node->GetDerivedOrientation();
    }
    ServiceForEachController(world,
                             [&](PlayerControllerCompound& c)
                             {
                                 if (SpaceshipCompound* ship = c.GetSpaceshipCompound())
                                     ship->SetSpaceshipSpawnPoint(position, orientation);
                             });
}

void PlayerService::SwitchToBuild(unsigned entity)
{
    RecordCall("PlayerService", "SwitchToBuild(unsigned)", entity);
    PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity);
    if (controller == nullptr)
        return;
    controller->ChangeSpaceshipState(ServiceWeaponState(*controller, true));
    // Through the world when the service itself is on no router.
    Varn::Cms::Node* poster = GetRouter() != nullptr ? static_cast<Varn::Cms::Node*>(this) : GetWorld();
    poster->Post(Varn::GetTypeId<SelectorCompound>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new HideSelectorMsg()), 1.0f);
}

void PlayerService::SwitchToFight(unsigned entity)
{
    RecordCall("PlayerService", "SwitchToFight(unsigned)", entity);
    if (PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity))
        controller->ChangeSpaceshipState(ServiceWeaponState(*controller, false));
}

bool PlayerService::IsPlayerMoving(unsigned entity)
{
    RecordCall("PlayerService", "IsPlayerMoving(unsigned)", entity);
    const PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity);
    if (controller == nullptr)
        return false;
    const Varn::Math::Vector2<float>& move = controller->GetMoveAxis();
    return std::sqrt(move.x * move.x + move.y * move.y) > 0.001f;
}

void PlayerService::SetSelectorTarget(unsigned long long player, unsigned entity)
{
    RecordCall("PlayerService", "SetSelectorTarget(unsigned long long, unsigned)", player, entity);
}

void PlayerService::SetSelectorVisible(unsigned long long player, bool flag)
{
    RecordCall("PlayerService", "SetSelectorVisible(unsigned long long, bool)", player, flag);
    if (PlayerControllerCompound* controller = ServicePlayerController(GetWorld(), player))
        controller->SetSelectorVisible(flag);
}

void PlayerService::EnablePlayerInputs()
{
    RecordCall("PlayerService", "EnablePlayerInputs()");
    ServiceForEachController(GetWorld(), [](PlayerControllerCompound& c) { c.EnableInput(~0u); });
}

void PlayerService::EnablePlayerInput(unsigned entity)
{
    RecordCall("PlayerService", "EnablePlayerInput(unsigned)", entity);
    // The one-argument form takes the mask.
    ServiceForEachController(GetWorld(), [entity](PlayerControllerCompound& c) { c.EnableInput(entity); });
}

void PlayerService::EnablePlayerInput(unsigned entity1, unsigned entity2)
{
    RecordCall("PlayerService", "EnablePlayerInput(unsigned, unsigned)", entity1, entity2);
    if (PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity1))
        controller->EnableInput(entity2);
}

void PlayerService::DisablePlayerInput(unsigned entity)
{
    RecordCall("PlayerService", "DisablePlayerInput(unsigned)", entity);
    ServiceForEachController(GetWorld(), [entity](PlayerControllerCompound& c) { c.DisableInput(entity); });
}

void PlayerService::DisablePlayerInput(unsigned entity1, unsigned entity2)
{
    RecordCall("PlayerService", "DisablePlayerInput(unsigned, unsigned)", entity1, entity2);
    if (PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity1))
        controller->DisableInput(entity2);
}

void PlayerService::DisablePlayerInputs()
{
    RecordCall("PlayerService", "DisablePlayerInputs()");
    ServiceForEachController(GetWorld(), [](PlayerControllerCompound& c) { c.DisableInput(~0u); });
}

void PlayerService::SetPermission(unsigned entity1, unsigned entity2, bool flag)
{
    RecordCall("PlayerService", "SetPermission(unsigned, unsigned, bool)", entity1, entity2, flag);
    if (PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity1))
        controller->SetPermission(entity2, flag);
}

void PlayerService::SetPermission(unsigned entity, const Varn::UtfString& name, bool flag)
{
    RecordCall("PlayerService", "SetPermission(unsigned, const UtfString&, bool)", entity, name, flag);
    // The names reach every player; the entity is not used.
    ServiceSetPermissionNames(GetWorld(), name, flag);
}

void PlayerService::SetPermissions(unsigned entity, bool flag)
{
    RecordCall("PlayerService", "SetPermissions(unsigned, bool)", entity, flag);
    ServiceForEachController(GetWorld(), [entity, flag](PlayerControllerCompound& c) { c.SetPermission(entity, flag); });
}

void PlayerService::SetPermissions(unsigned entity1, bool flag, unsigned entity2)
{
    RecordCall("PlayerService", "SetPermissions(unsigned, bool, unsigned)", entity1, flag, entity2);
    // Player index 0: the lead player; any other: every player that does not lead.
    World* world = GetWorld();
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller != nullptr && player->GetInfo().is_leading_player == (entity2 == 0))
            controller->SetPermission(entity1, flag);
    }
}

void PlayerService::SetPermissions(const Varn::UtfString& name, bool flag)
{
    RecordCall("PlayerService", "SetPermissions(const UtfString&, bool)", name, flag);
    ServiceSetPermissionNames(GetWorld(), name, flag);
}

bool PlayerService::GetPermission(unsigned entity1, unsigned entity2)
{
    RecordCall("PlayerService", "GetPermission(unsigned, unsigned)", entity1, entity2);
    const PlayerControllerCompound* controller = ServiceShipController(GetWorld(), entity1);
    return controller != nullptr && controller->HasPermission(entity2);
}

void PlayerService::SetTowerSelectable(unsigned entity, bool flag)
{
    RecordCall("PlayerService", "SetTowerSelectable(unsigned, bool)", entity, flag);
    World* world = GetWorld();
    if (TowerRecord* tower = world != nullptr ? world->FindTower(entity) : nullptr)
        tower->SetSelectable(flag);
}

void PlayerService::ShowCustomCooldown(unsigned entity, const Varn::UtfString& name, float value)
{
    RecordCall("PlayerService", "ShowCustomCooldown(unsigned, const UtfString&, float)", entity, name, value);
}

// BossMovementService
void BossMovementService::InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1,
                                           Varn::UtfString name2, int number1, int number2, int number3)
{
    RecordCall("BossMovementService",
               "InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int, int)", entity1, entity2,
               name1, name2, number1, number2, number3);
}

void BossMovementService::InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1,
                                           Varn::UtfString name2, int number1, int number2)
{
    RecordCall("BossMovementService", "InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int)",
               entity1, entity2, name1, name2, number1, number2);
}

void BossMovementService::RemoveBossMovement(unsigned entity)
{
    RecordCall("BossMovementService", "RemoveBossMovement(unsigned)", entity);
}

void BossMovementService::SetNodeAnimationMovement(unsigned entity)
{
    RecordCall("BossMovementService", "SetNodeAnimationMovement(unsigned)", entity);
}

void BossMovementService::ShowPath(unsigned entity)
{
    RecordCall("BossMovementService", "ShowPath(unsigned)", entity);
}

void BossMovementService::HidePath(unsigned entity)
{
    RecordCall("BossMovementService", "HidePath(unsigned)", entity);
}

void BossMovementService::RequestBossPath(unsigned entity)
{
    RecordCall("BossMovementService", "RequestBossPath(unsigned)", entity);
}

void BossMovementService::AcceptPath(unsigned entity)
{
    RecordCall("BossMovementService", "AcceptPath(unsigned)", entity);
    Send(Varn::HashString("BossMovementSystem"), Varn::IntrusivePtr<Varn::Cms::Message>(new AcceptPathMsg(entity)));
}

void BossMovementService::RejectPath(unsigned entity)
{
    RecordCall("BossMovementService", "RejectPath(unsigned)", entity);
    Send(Varn::HashString("BossMovementSystem"), Varn::IntrusivePtr<Varn::Cms::Message>(new RejectPathMsg(entity)));
}

// BehaviorService
namespace
{
// The script's error when the name is no behaviour event class: the
// behaviour manager's arena only ever holds events.
void CheckBehaviourEventName(const char* className)
{
    if (!BehaviourManager::IsEventClassName(className))
        throw std::invalid_argument(std::string("Not a behaviour event class: ") +
                                    (className != nullptr ? className : ""));
}

BehaviourManager* ServiceBehaviourManager(const World* world)
{
    return world != nullptr ? world->GetBehaviourManager() : nullptr;
}

// The entities state when the id names a living entity; null otherwise.
Varn::IntrusivePtr<Varn::EntitiesState> LivingEntityState(const World* world, unsigned entity)
{
    if (world == nullptr || entity == Varn::Entity::INVALID_ID || !world->IsEntityAlive(Varn::Entity(entity)))
        return nullptr;
    return world->GetEntitiesState();
}

HealthGiver* ServiceHealthGiver(const World* world, unsigned entity)
{
    BehaviourManager* behaviours = ServiceBehaviourManager(world);
    if (behaviours == nullptr || !LivingEntityState(world, entity))
        return nullptr;
    return dynamic_cast<HealthGiver*>(behaviours->FindBehaviour(entity, Varn::GetTypeId<HealthGiverDef>()));
}
} // namespace

void BehaviorService::EnableBehaviors(unsigned entity)
{
    RecordCall("BehaviorService", "EnableBehaviors(unsigned)", entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    AIComp* ai = state ? state->Get<AIComp>(Varn::Entity(entity)) : nullptr;
    MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(entity)) : nullptr;
    if (ai == nullptr || movement == nullptr)
        return;
    // A unit on its way down stays out of the AI's hands.
    if ((movement->m_types & (MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_FIGHTER_DOWN)) != 0)
        return;
    ai->m_enabled = true;
    const Behavior& current = Behavior::GetOrDefault(*ai);
    if ((current.m_type & (Behavior::TYPE_CHASE | Behavior::TYPE_ASSAULT | Behavior::TYPE_KAMIKAZE)) != 0)
        movement->m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
}

void BehaviorService::DisableBehaviors(unsigned entity)
{
    RecordCall("BehaviorService", "DisableBehaviors(unsigned)", entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    if (!state)
        return;
    if (AIComp* ai = state->Get<AIComp>(Varn::Entity(entity)))
        ai->m_enabled = false;
    if (MovementComp* movement = state->Get<MovementComp>(Varn::Entity(entity)))
    {
        movement->m_types = 0;
        movement->m_targetEntity = -1;
    }
}

void BehaviorService::SetCurrentBehavior(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("BehaviorService", "SetCurrentBehavior(unsigned, const UtfString&)", entity, name);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = LivingEntityState(GetWorld(), entity);
    if (AIComp* ai = state ? state->Get<AIComp>(Varn::Entity(entity)) : nullptr)
        ai->SetCurrentBehavior(name);
}

void BehaviorService::EnableHealing(unsigned entity)
{
    RecordCall("BehaviorService", "EnableHealing(unsigned)", entity);
    if (HealthGiver* giver = ServiceHealthGiver(GetWorld(), entity))
        giver->SetEnabled(true);
}

void BehaviorService::DisableHealing(unsigned entity)
{
    RecordCall("BehaviorService", "DisableHealing(unsigned)", entity);
    if (HealthGiver* giver = ServiceHealthGiver(GetWorld(), entity))
        giver->SetEnabled(false);
}

void BehaviorService::FireEvent(unsigned entity, const char* className)
{
    RecordCall("BehaviorService", "FireEvent(unsigned, const char*)", entity, className);
    CheckBehaviourEventName(className);
    if (BehaviourManager* behaviours = ServiceBehaviourManager(GetWorld()))
        behaviours->SendEvent(entity, behaviours->NewEventByName(className));
}

void BehaviorService::FireBroadcastEvent(const char* className)
{
    RecordCall("BehaviorService", "FireBroadcastEvent(const char*)", className);
    CheckBehaviourEventName(className);
    if (BehaviourManager* behaviours = ServiceBehaviourManager(GetWorld()))
        behaviours->BroadcastEvent(behaviours->NewEventByName(className));
}

// FindService
unsigned FindService::FindEntityByName(unsigned entity, const char* name)
{
    RecordCall("FindService", "FindEntityByName(unsigned, const char*)", entity, name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByGroup(unsigned entity, const char* name)
{
    RecordCall("FindService", "FindEntityByGroup(unsigned, const char*)", entity, name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByType(unsigned entity, const char* name)
{
    RecordCall("FindService", "FindEntityByType(unsigned, const char*)", entity, name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByBlueprint(unsigned entity, const char* name)
{
    RecordCall("FindService", "FindEntityByBlueprint(unsigned, const char*)", entity, name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByName(const char* name)
{
    RecordCall("FindService", "FindEntityByName(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByGroup(const char* name)
{
    RecordCall("FindService", "FindEntityByGroup(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByType(const char* name)
{
    RecordCall("FindService", "FindEntityByType(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByBlueprint(const char* name)
{
    RecordCall("FindService", "FindEntityByBlueprint(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByNameInDistance(unsigned entity, const char* name, float value)
{
    RecordCall("FindService", "FindEntityByNameInDistance(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByGroupInDistance(unsigned entity, const char* name, float value)
{
    RecordCall("FindService", "FindEntityByGroupInDistance(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByTypeInDistance(unsigned entity, const char* name, float value)
{
    RecordCall("FindService", "FindEntityByTypeInDistance(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByBlueprintInDistance(unsigned entity, const char* name, float value)
{
    RecordCall("FindService", "FindEntityByBlueprintInDistance(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByNameInDistanceRange(unsigned entity, const char* name, float value1,
                                                      float value2)
{
    RecordCall("FindService", "FindEntityByNameInDistanceRange(unsigned, const char*, float, float)", entity,
               name, value1, value2);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByGroupInDistanceRange(unsigned entity, const char* name, float value1,
                                                       float value2)
{
    RecordCall("FindService", "FindEntityByGroupInDistanceRange(unsigned, const char*, float, float)", entity,
               name, value1, value2);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByTypeInDistanceRange(unsigned entity, const char* name, float value1,
                                                      float value2)
{
    RecordCall("FindService", "FindEntityByTypeInDistanceRange(unsigned, const char*, float, float)", entity,
               name, value1, value2);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindEntityByBlueprintInDistanceRange(unsigned entity, const char* name, float value1,
                                                           float value2)
{
    RecordCall("FindService", "FindEntityByBlueprintInDistanceRange(unsigned, const char*, float, float)",
               entity, name, value1, value2);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindNextEntityByName(const char* name)
{
    RecordCall("FindService", "FindNextEntityByName(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindNextEntityByGroup(const char* name)
{
    RecordCall("FindService", "FindNextEntityByGroup(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindNextEntityByType(const char* name)
{
    RecordCall("FindService", "FindNextEntityByType(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

unsigned FindService::FindNextEntityByBlueprint(const char* name)
{
    RecordCall("FindService", "FindNextEntityByBlueprint(const char*)", name);
    return Varn::Entity::INVALID_ID;
}

Varn::Vector<unsigned> FindService::FindEntitiesByGroupInRadius(unsigned entity, const char* name,
                                                                float value)
{
    RecordCall("FindService", "FindEntitiesByGroupInRadius(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByTypeInRadius(unsigned entity, const char* name, float value)
{
    RecordCall("FindService", "FindEntitiesByTypeInRadius(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByBlueprintInRadius(unsigned entity, const char* name,
                                                                    float value)
{
    RecordCall("FindService", "FindEntitiesByBlueprintInRadius(unsigned, const char*, float)", entity, name,
               value);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByName(const char* name)
{
    RecordCall("FindService", "FindEntitiesByName(const char*)", name);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByGroup(const char* name)
{
    RecordCall("FindService", "FindEntitiesByGroup(const char*)", name);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByType(const char* name)
{
    RecordCall("FindService", "FindEntitiesByType(const char*)", name);
    return Varn::Vector<unsigned>();
}

Varn::Vector<unsigned> FindService::FindEntitiesByBlueprint(const char* name)
{
    RecordCall("FindService", "FindEntitiesByBlueprint(const char*)", name);
    Varn::Vector<unsigned> found;
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state || name == nullptr)
        return found;
    Varn::Vector<Varn::Entity> candidates;
    state->GetEntities(candidates, Varn::Component<Varn::BlueprintComp>::s_type.mask);
    for (const Varn::Entity candidate : candidates)
    {
        const Varn::BlueprintComp* blueprint = state->Get<Varn::BlueprintComp>(candidate);
        if (blueprint != nullptr && std::strcmp(blueprint->m_blueprint.c_str(), name) == 0)
            found.push_back(candidate.id);
    }
    return found;
}

// GuiService
void GuiService::Show(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    RecordCall("GuiService", "Show(const UtfString&, const UtfString&)", name1, name2);
}

void GuiService::ShowSpecific(const Varn::UtfString& name1, const Varn::UtfString& name2, float value)
{
    RecordCall("GuiService", "ShowSpecific(const UtfString&, const UtfString&, float)", name1, name2, value);
}

void GuiService::ShowScalable(const Varn::UtfString& name1, const Varn::UtfString& name2, float value,
                              bool flag)
{
    RecordCall("GuiService", "ShowScalable(const UtfString&, const UtfString&, float, bool)", name1, name2,
               value, flag);
}

void GuiService::Hide(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    RecordCall("GuiService", "Hide(const UtfString&, const UtfString&)", name1, name2);
}

void GuiService::ShowCutsceneStripes()
{
    RecordCall("GuiService", "ShowCutsceneStripes()");
}

void GuiService::HideCutsceneStripes()
{
    RecordCall("GuiService", "HideCutsceneStripes()");
}

void GuiService::ShowMarker(unsigned entity)
{
    RecordCall("GuiService", "ShowMarker(unsigned)", entity);
}

void GuiService::HideMarker(unsigned entity)
{
    RecordCall("GuiService", "HideMarker(unsigned)", entity);
}

void GuiService::StartAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2, int number)
{
    RecordCall("GuiService", "StartAnimation(const UtfString&, const UtfString&, int)", name1, name2, number);
}

void GuiService::StopAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2)
{
    RecordCall("GuiService", "StopAnimation(const UtfString&, const UtfString&)", name1, name2);
}

void GuiService::Set(const Varn::UtfString& name1, const Varn::UtfString& name2, const Varn::UtfString& name3,
                     const Varn::UtfString& name4)
{
    RecordCall("GuiService", "Set(const UtfString&, const UtfString&, const UtfString&, const UtfString&)",
               name1, name2, name3, name4);
}



void GuiService::ShowDialog(const Varn::UtfString& name1, const Varn::UtfString& name2,
                            const Varn::UtfString& name3, float value1, float value2, bool flag1, bool flag2,
                            bool flag3, float value3)
{
    RecordCall("GuiService",
               "ShowDialog(const UtfString&, const UtfString&, const UtfString&, float, float, bool, bool, "
               "bool, float)",
               name1, name2, name3, value1, value2, flag1, flag2, flag3, value3);
}

void GuiService::HideDialog(const Varn::UtfString& name)
{
    RecordCall("GuiService", "HideDialog(const UtfString&)", name);
    Post(Varn::HashString("HudDialog"), Varn::IntrusivePtr<Varn::Cms::Message>(new HideDialogMsg(name)));
}

void GuiService::HighlightMoneyBar(bool flag)
{
    RecordCall("GuiService", "HighlightMoneyBar(bool)", flag);
}

void GuiService::ShowControlsScreen()
{
    RecordCall("GuiService", "ShowControlsScreen()");
}

void GuiService::QueueDebugLabel(float value1, float value2, const Varn::UtfString& name)
{
    RecordCall("GuiService", "QueueDebugLabel(float, float, const UtfString&)", value1, value2, name);
}

void GuiService::ShowSurvivalStartup(float value)
{
    RecordCall("GuiService", "ShowSurvivalStartup(float)", value);
    // The local server pauses the game and shows the screen when this comes due.
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                   new PauseGameMsg("gui/hud/hud_survival_upgrade_info")),
         value > 0.0f ? value : 0.0f);
}

// TeamService
namespace
{
// Neutral for an entity without a team, and for one that is not alive.
unsigned ScriptTeamOf(World* world, unsigned entity)
{
    if (!LivingEntityState(world, entity))
        return static_cast<unsigned>(TeamMask::NEUTRAL);
    return NodeCompound(world, entity).GetTeam();
}
} // namespace

unsigned TeamService::GetTeam(unsigned entity)
{
    RecordCall("TeamService", "GetTeam(unsigned)", entity);
    return ScriptTeamOf(GetWorld(), entity);
}

bool TeamService::IsInTheSameTeam(unsigned entity1, unsigned entity2)
{
    RecordCall("TeamService", "IsInTheSameTeam(unsigned, unsigned)", entity1, entity2);
    return ScriptTeamOf(GetWorld(), entity1) == ScriptTeamOf(GetWorld(), entity2);
}

void TeamService::SetTeam(unsigned entity, unsigned team)
{
    RecordCall("TeamService", "SetTeam(unsigned, unsigned)", entity, team);
    World* world = GetWorld();
    if (LivingEntityState(world, entity))
        NodeCompound(world, entity).SetTeam(team);
}

// WeaponService
namespace
{
WeaponInstance* FindScriptWeapon(const World* world, unsigned entity, const Varn::UtfString& name)
{
    WeaponManager* weapons = world != nullptr ? world->GetWeaponManager() : nullptr;
    return weapons != nullptr ? weapons->FindWeaponInstance(entity, Varn::IdString(name)) : nullptr;
}

// "<operation> : There is no such weapon '<name>'".
void LogNoScriptWeapon(const char* operation, const Varn::UtfString& name)
{
    if (Varn::enable_logs)
        Varn::Log((Varn::UtfString(operation) + " : There is no such weapon '" + name + "'").c_str(),
                  VARN_SOURCE, __LINE__);
}

// "WeaponService::<operation>: there is no such weapon `<name>`".
void LogNoScriptWeaponQuoted(const char* operation, const Varn::UtfString& name)
{
    if (Varn::enable_logs)
        Varn::Log(
            ("WeaponService::" + Varn::UtfString(operation) + ": there is no such weapon `" + name + "`")
                .c_str(),
            VARN_SOURCE, __LINE__);
}

// Switches the weapon on and asks it to fire under the condition.
void StartScriptShooting(const World* world, unsigned entity, const Varn::UtfString& name, ShootMode mode,
                         const char* operation)
{
    WeaponInstance* weapon = FindScriptWeapon(world, entity, name);
    if (weapon == nullptr)
    {
        LogNoScriptWeapon(operation, name);
        return;
    }
    weapon->StartFiring();
    weapon->RequestFire(mode);
}

void StopScriptShooting(WeaponInstance& weapon)
{
    weapon.StopFiring();
    weapon.CancelRequest();
}
} // namespace

void WeaponService::StartShoot(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "StartShoot(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_ALWAYS, "StartShoot");
}

void WeaponService::StartShootInRange(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "StartShootInRange(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_IN_RANGE, "StartShootInRange");
}

void WeaponService::StartShootInSight(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "StartShootInSight(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_IN_SIGHT, "StartShootInSight");
}

void WeaponService::StartShootOnAim(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "StartShootOnAim(unsigned, const UtfString&)", entity, name);
    StartScriptShooting(GetWorld(), entity, name, SHOOT_ON_AIM, "StartShootOnAim");
}

void WeaponService::StopShoot(unsigned entity)
{
    RecordCall("WeaponService", "StopShoot(unsigned)", entity);
    WeaponManager* weapons = GetWorld() != nullptr ? GetWorld()->GetWeaponManager() : nullptr;
    if (weapons == nullptr)
        return;
    // Stopping may reach a script that changes the entity's list: the
    // instances are held while they stop.
    Varn::Vector<WeaponInstance*> found;
    weapons->GetWeaponMemMgr().CollectWeapons(entity, found);
    Varn::Vector<Varn::IntrusivePtr<WeaponInstance>> held(found.begin(), found.end());
    for (const Varn::IntrusivePtr<WeaponInstance>& weapon : held)
        StopScriptShooting(*weapon);
}

void WeaponService::StopShoot(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "StopShoot(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        StopScriptShooting(*weapon);
    else
        LogNoScriptWeapon("StopShoot", name);
}

bool WeaponService::IsShooting(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "IsShooting(unsigned, const UtfString&)", entity, name);
    if (const WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsFiring();
    LogNoScriptWeapon("IsShooting", name);
    return false;
}

bool WeaponService::IsBusy(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "IsBusy(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsBusy();
    LogNoScriptWeaponQuoted("IsBusy", name);
    return false;
}

bool WeaponService::IsCooldownActive(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "IsCooldownActive(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        return weapon->IsCooldownActive();
    LogNoScriptWeaponQuoted("IsCooldownActive", name);
    return false;
}

void WeaponService::ResetWeapon(unsigned entity, const Varn::UtfString& name)
{
    RecordCall("WeaponService", "ResetWeapon(unsigned, const UtfString&)", entity, name);
    if (WeaponInstance* weapon = FindScriptWeapon(GetWorld(), entity, name))
        weapon->Reset();
    else
        LogNoScriptWeapon("ResetWeapon", name);
}

Varn::Vector<const char*> WeaponService::GetWeaponNames(unsigned entity)
{
    RecordCall("WeaponService", "GetWeaponNames(unsigned)", entity);
    Varn::Vector<const char*> names;
    WeaponManager* weapons = GetWorld() != nullptr ? GetWorld()->GetWeaponManager() : nullptr;
    if (weapons == nullptr)
        return names;
    Varn::Vector<WeaponInstance*> found;
    weapons->GetWeaponMemMgr().CollectWeapons(entity, found);
    // Each name once; the texts are the name table's, which outlive the call.
    Varn::Vector<Varn::IdString> seen;
    for (const WeaponInstance* instance : found)
    {
        const Varn::IntrusivePtr<Weapon> weapon = instance != nullptr ? instance->GetWeapon() : nullptr;
        if (!weapon)
            continue;
        const Varn::IdString id(weapon->m_name);
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        names.push_back(id.GetString());
    }
    return names;
}

} // namespace Tarvik
