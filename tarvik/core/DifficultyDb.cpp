#include "tarvik/core/DifficultyDb.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <OgreDataStream.h>

#include <algorithm>
#include <cstdio>

namespace Tarvik
{
namespace
{
constexpr const char* BLOCK_KEY = "DifficultyDef";

void Report(const Varn::UtfString& message, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(message.c_str(), VARN_SOURCE, line);
}

// The maximum health of the health component of the named blueprint; false
// when the world's blueprints have no such blueprint or it has no health.
bool FindBlueprintMaxHealth(const World& world, const Varn::UtfString& name, float& maximum)
{
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->Find(name) : nullptr;
    const HealthComp* health = blueprint != nullptr ? blueprint->FindComponent<HealthComp>() : nullptr;
    if (health == nullptr)
        return false;
    maximum = health->m_maxHealth;
    return true;
}

const Mission* FindMission(const World& world)
{
    const MissionService* service = world.GetMissionService();
    return service != nullptr ? service->GetMission() : nullptr;
}

// The running mission's core when it has a valid one.
HealthInstance* FindCoreHealth(const World& world)
{
    const Mission* mission = FindMission(world);
    if (mission == nullptr || !mission->GetCoreId().IsValid())
        return nullptr;
    return world.FindHealth(mission->GetCoreId());
}
} // namespace

void RegisterDifficultyDefType()
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<DifficultyDef>();
    if (!type->m_fields.empty())
        return;
    type->AddField("name", &DifficultyDef::name);
    type->AddField("spaceship_health_factor", &DifficultyDef::spaceship_health_factor);
    type->AddField("spaceship_health_factor_survival", &DifficultyDef::spaceship_health_factor_survival);
    type->AddField("score_multiplier", &DifficultyDef::score_multiplier);
    type->AddField("score_multiplier_survival", &DifficultyDef::score_multiplier_survival);
    type->AddField("core_health_factor", &DifficultyDef::core_health_factor);
    type->AddField("core_health_factor_survival", &DifficultyDef::core_health_factor_survival);
    type->AddField("core_regen_factor", &DifficultyDef::core_regen_factor);
    type->AddField("core_regen_factor_survival", &DifficultyDef::core_regen_factor_survival);
    type->AddField("core_regen_max_healh_factor", &DifficultyDef::core_regen_max_healh_factor);
    type->AddField("core_regen_max_healh_factor_survival",
                   &DifficultyDef::core_regen_max_healh_factor_survival);
    type->AddField("money_from_debris_factor", &DifficultyDef::money_from_debris_factor);
    type->AddField("money_from_debris_factor_survival", &DifficultyDef::money_from_debris_factor_survival);
    type->AddField("money_from_units_factor", &DifficultyDef::money_from_units_factor);
    type->AddField("money_from_units_factor_survival", &DifficultyDef::money_from_units_factor_survival);
    type->AddField("bullet_limits_factor", &DifficultyDef::bullet_limits_factor);
    type->AddField("bullet_limits_factor_survival", &DifficultyDef::bullet_limits_factor_survival);
    type->AddField("additional_intermission_money", &DifficultyDef::additional_intermission_money);
    type->AddField("intermission_survival_time", &DifficultyDef::intermission_survival_time);
    type->AddField("info", &DifficultyDef::info);
    type->AddField("localization", &DifficultyDef::localization);
    type->AddField("survival_advance_name", &DifficultyDef::survival_advance_name);
    type->AddField("survival_advance_intermission", &DifficultyDef::survival_advance_intermission);
    type->AddField("survival_stop_timer", &DifficultyDef::survival_stop_timer);
    type->UpdateCompoundFlag();
}

// ---- The database ----

DifficultyDb::DifficultyDb() : m_difficultyName("normal")
{
    if (const Varn::Config* config = Varn::Config::GetInstance())
    {
        config->GetString("difficulty", m_difficultyName, Varn::UtfString("normal"));
        config->GetValue<float>("multiplayer_spaceship_factor", m_multiplayerSpaceshipFactor, 0.7f);
    }
}

DifficultyDb::~DifficultyDb() = default;

void DifficultyDb::AddDifficulty(const Varn::SharedPtr<DifficultyDef>& definition)
{
    if (definition == nullptr)
        return;
    m_definitions.push_back(definition);
    if (definition->name == m_difficultyName)
        SetDifficulty(definition->name);
}

bool DifficultyDb::SetDifficulty(const Varn::UtfString& name)
{
    DifficultyDef* definition = FindDifficulty(name);
    if (definition == nullptr)
        return false;
    m_current = definition;
    m_difficultyName = name;
    if (m_world != nullptr)
        ApplyToWorld(m_world);
    return true;
}

DifficultyDef* DifficultyDb::FindDifficulty(const Varn::UtfString& name) const
{
    for (const Varn::SharedPtr<DifficultyDef>& definition : m_definitions)
    {
        if (definition->name == name)
            return definition.get();
    }
    return nullptr;
}

void DifficultyDb::CollectNames(Varn::Vector<Varn::UtfString>& names) const
{
    for (const Varn::SharedPtr<DifficultyDef>& definition : m_definitions)
        names.push_back(definition->name);
}

void DifficultyDb::CollectLocalizations(Varn::Vector<Varn::UtfString>& localizations) const
{
    for (const Varn::SharedPtr<DifficultyDef>& definition : m_definitions)
        localizations.push_back(definition->localization);
}

uint32_t DifficultyDb::LoadStream(Varn::SeekableStream& stream, const char* source, bool& complete)
{
    const Varn::UtfString file(source != nullptr ? source : "?");
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<DifficultyDef>();
    uint32_t added = 0;
    complete = false;
    for (;;)
    {
        const int32_t start = stream.Tell();
        Varn::PTree tree;
        // One top-level block per read: the stream is left right behind it.
        Varn::PTreeReaderKvp reader(tree, 0);
        const bool wellFormed = reader.Read(stream);
        if (wellFormed && tree.Empty())
        {
            complete = true;
            break;
        }
        if (!wellFormed)
        {
            Report("Difficulty file " + file + ": malformed text; the rest of the file is not read",
                   __LINE__);
            break;
        }
        if (tree.FindChild(BLOCK_KEY) == nullptr)
        {
            Report("Difficulty file " + file + ": a block that is not " + BLOCK_KEY +
                       " ends the file; the rest is not read",
                   __LINE__);
            break;
        }
        Varn::SharedPtr<DifficultyDef> definition = Varn::MakeShared<DifficultyDef>();
        bool read = false;
        {
            Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_READ);
            read = serializer.Serialize(type, definition.get());
        }
        if (!read)
        {
            Report("Difficulty file " + file +
                       ": a definition does not read; it and the rest of the file are dropped",
                   __LINE__);
            break;
        }
        AddDifficulty(definition);
        ++added;
        // A block the reader took nothing for cannot be followed by another.
        if (stream.Tell() == start)
        {
            complete = true;
            break;
        }
    }
    return added;
}

// ---- Application to the world ----

const DifficultyDef& DifficultyDb::CurrentOrDefaults() const
{
    static const DifficultyDef defaults;
    return m_current != nullptr ? *m_current : defaults;
}

float DifficultyDb::Factor(float DifficultyDef::*normal, float DifficultyDef::*survival) const
{
    const DifficultyDef& definition = CurrentOrDefaults();
    return m_survival ? definition.*survival : definition.*normal;
}

void DifficultyDb::ApplyToWorld(World* world)
{
    if (world == nullptr)
        return;
    m_world = world;
    const Mission* mission = FindMission(*world);
    m_survival = mission != nullptr && mission->GetGameMode() == Mission::GAME_MODE_SURVIVAL;
    if (m_current == nullptr)
        return;

    // A mission's score multiplier only ever goes down.
    const float score = Factor(&DifficultyDef::score_multiplier, &DifficultyDef::score_multiplier_survival);
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        Statistics* statistics = player ? player->GetStatistics() : nullptr;
        if (statistics != nullptr)
            statistics->GetBuildingsStatistic().ApplyScoreMultiplier(score);
    }

    ApplySpaceshipHealth();
    ApplyCoreHealth();

    const float moneyFromUnits =
        Factor(&DifficultyDef::money_from_units_factor, &DifficultyDef::money_from_units_factor_survival);
    const float bulletLimits =
        Factor(&DifficultyDef::bullet_limits_factor, &DifficultyDef::bullet_limits_factor_survival);
    if (HealthManager* health = world->GetHealthManager())
        health->SetMoneyFromUnitsFactor(moneyFromUnits);
    if (WeaponManager* weapons = world->GetWeaponManager())
        weapons->GetClutterLimiter().SetGlobalLimitFactor(bulletLimits);

    // What the difficulty made of the mission, in the log.
    if (Varn::enable_logs)
    {
        char line[224];
        std::snprintf(
            line, sizeof(line),
            "Difficulty %s: ship health factor %g, money from units factor %g, bullet limits factor %g",
            m_current->name.c_str(),
            static_cast<double>(Factor(&DifficultyDef::spaceship_health_factor,
                                       &DifficultyDef::spaceship_health_factor_survival)),
            static_cast<double>(moneyFromUnits), static_cast<double>(bulletLimits));
        Varn::Log(line, VARN_SOURCE, __LINE__);
    }
}

void DifficultyDb::ApplySpaceshipHealth()
{
    if (m_world == nullptr || m_current == nullptr)
        return;
    const float factor =
        Factor(&DifficultyDef::spaceship_health_factor, &DifficultyDef::spaceship_health_factor_survival);
    const bool several = m_world->GetPlayerCount() > 1;
    const float moneyFromDebris = GetMoneyFromDebrisFactor();
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
        // A player between ships is passed over: the players after it still
        // get their ships set.
        if (ship == nullptr)
            continue;
        float base = 0.0f;
        HealthInstance* health = m_world->FindHealth(Varn::Entity(ship->GetEntityId()));
        if (health != nullptr && FindBlueprintMaxHealth(*m_world, ship->GetBlueprintName(), base))
            health->SetMaximum(factor * base * (several ? m_multiplayerSpaceshipFactor : 1.0f));
        if (SpaceshipCollector* collector = ship->GetCollector())
            collector->SetMoneyFactor(moneyFromDebris);
    }
}

void DifficultyDb::ApplyCoreHealth()
{
    if (m_world == nullptr || m_current == nullptr)
        return;
    HealthInstance* core = FindCoreHealth(*m_world);
    float base = 0.0f;
    if (core == nullptr || !FindBlueprintMaxHealth(*m_world, CORE_BLUEPRINT, base))
        return;
    float bonus = 0.0f;
    if (const Player* lead = m_world->FindLeadPlayer())
    {
        const PlayerInfo& info = lead->GetInfo();
        if (const SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName()))
        {
            // The progress holds the whole catalogue of the campaign's
            // rewards: only the shields the player bought strengthen the core.
            for (const BaseReward* reward : progress->rewards.GetRewards(CoreShieldUpgrade::KIND))
            {
                const auto* shield = dynamic_cast<const CoreShieldUpgrade*>(reward);
                if (shield != nullptr && shield->bought)
                    bonus += shield->add_health;
            }
        }
    }
    core->SetMaximum((base + bonus) * GetCoreHealthFactor());
    if (Varn::enable_logs)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "Difficulty %s: the core's health %g", m_current->name.c_str(),
                      static_cast<double>(core->m_maxHealth));
        Varn::Log(line, VARN_SOURCE, __LINE__);
    }
}

void DifficultyDb::ApplyCoreRegeneration()
{
    if (m_world == nullptr || m_current == nullptr)
        return;
    const float rate = Factor(&DifficultyDef::core_regen_factor, &DifficultyDef::core_regen_factor_survival);
    if (!(rate > 0.0f))
        return;
    HealthInstance* core = FindCoreHealth(*m_world);
    if (core == nullptr || !(core->m_maxHealth > 0.0f))
        return;
    const float cap = Factor(&DifficultyDef::core_regen_max_healh_factor,
                             &DifficultyDef::core_regen_max_healh_factor_survival);
    const float amount = std::min(rate, std::max(0.0f, cap - core->m_health / core->m_maxHealth));
    if (const Player* lead = m_world->FindLeadPlayer())
    {
        if (Statistics* statistics = lead->GetStatistics())
            statistics->AddCoreRegeneration(amount);
    }
    core->AddPercentageOfMaximum(amount * 100.0f);
}

void DifficultyDb::AdvanceSurvivalDifficulty(uint32_t intermissionCount)
{
    if (!m_survival || m_current == nullptr)
        return;
    if (intermissionCount < m_current->survival_advance_intermission ||
        m_current->survival_advance_name.empty())
        return;
    DifficultyDef* next = FindDifficulty(m_current->survival_advance_name);
    if (next == nullptr)
        return;
    m_current = next;
    if (m_world != nullptr)
        ApplyToWorld(m_world);
}

float DifficultyDb::GetAdditionalIntermissionMoney() const
{
    return CurrentOrDefaults().additional_intermission_money;
}

float DifficultyDb::GetIntermissionSurvivalTime() const
{
    return CurrentOrDefaults().intermission_survival_time;
}

bool DifficultyDb::GetSurvivalStopTimer() const
{
    return CurrentOrDefaults().survival_stop_timer;
}

float DifficultyDb::GetCoreHealthFactor() const
{
    return Factor(&DifficultyDef::core_health_factor, &DifficultyDef::core_health_factor_survival);
}

float DifficultyDb::GetMoneyFromDebrisFactor() const
{
    return Factor(&DifficultyDef::money_from_debris_factor,
                  &DifficultyDef::money_from_debris_factor_survival);
}

// ---- The loader ----

void DifficultyLoader::parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName)
{
    DifficultyDb* database = DifficultyDb::GetInstance();
    if (!stream || database == nullptr)
        return;
    Varn::OgreDataStream source(stream);
    bool complete = false;
    const uint32_t added = database->LoadStream(source, stream->getName().c_str(), complete);
    if (Varn::enable_logs)
        Varn::Log((Varn::UtfString("Difficulty file ") + stream->getName().c_str() + " (group " +
                   groupName.c_str() + "): " + Varn::UtfString::FromUInt(added) + " definitions" +
                   (complete ? "" : ", then stopped"))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterDifficultyDefType)
