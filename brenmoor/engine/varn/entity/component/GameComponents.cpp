#include "varn/entity/component/GameComponents.h"

#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/graphics/material/Material.h"
#include "varn/math/Random.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
DestructionLevel::DestructionLevel()
{
    m_name = Varn::UtfString::Format("DestructionLevel#%p", static_cast<const void*>(this));
}

namespace
{
bool GameComponentsWord(Varn::Serializer* serializer, const char* name, Varn::UtfString& text)
{
    return serializer->SerializeValue(name, text);
}

// Reads the key's text; present is false when the block lacks the key (the
// member then keeps its value). No text of a data file holds the marker byte.
bool GameComponentsReadWord(Varn::Serializer* serializer, const char* name, Varn::UtfString& text,
                            bool& present)
{
    static const char* const ABSENT = "\x01";
    text = ABSENT;
    if (!serializer->SerializeValue(name, text))
        return false;
    present = text != ABSENT;
    return true;
}
} // namespace

const Behavior& Behavior::GetOrDefault(const AIComp& ai)
{
    if (ai.m_currentBehavior < ai.m_behaviors.size())
        return ai.m_behaviors[ai.m_currentBehavior];
    static const Behavior fallback;
    return fallback;
}

bool Behavior::SerializeType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        // The first set bit in this order names the value.
        static const struct
        {
            uint32_t bit;
            const char* text;
        } order[] = {{TYPE_NONE, "none"},
                     {TYPE_CHASE, "chase"},
                     {TYPE_ASSAULT, "assault"},
                     {TYPE_KAMIKAZE, "kamikaze"},
                     {TYPE_PROTECT, "protect"}};
        Varn::UtfString text("none");
        for (const auto& entry : order)
            if ((type & entry.bit) != 0)
            {
                text = entry.text;
                break;
            }
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    if (text == "chase")
        type = TYPE_CHASE;
    else if (text == "assault")
        type = TYPE_ASSAULT;
    else if (text == "kamikaze")
        type = TYPE_KAMIKAZE;
    else if (text == "protect")
        type = TYPE_PROTECT;
    else
        type = TYPE_NONE;
    return true;
}

bool Behavior::SerializeFormationType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((type & FORMATION_DEFAULT) != 0 ? "default"
                             : (type & FORMATION_KEEP) != 0  ? "keep_formation"
                             : (type & FORMATION_BREAK) != 0 ? "break_formation"
                                                             : "none");
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    if (text == "keep_formation")
        type = FORMATION_KEEP;
    else if (text == "break_formation")
        type = FORMATION_BREAK;
    else
        type = FORMATION_DEFAULT;
    return true;
}

void AIComp::SetCurrentBehavior(const Varn::UtfString& name)
{
    for (uint32_t i = 0; i < m_behaviors.size(); ++i)
        if (m_behaviors[i].m_name == name)
            m_currentBehavior = i;
}

bool VibrateComp::SerializePlayer(Varn::Serializer* serializer, void* field, const char* name)
{
    int32_t& player = *static_cast<int32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((player & PLAYER_BLUE) != 0    ? "blue"
                             : (player & PLAYER_GREEN) != 0 ? "green"
                                                            : "both");
        return GameComponentsWord(serializer, name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present)
        return true;
    player = text == "blue" ? PLAYER_BLUE : text == "green" ? PLAYER_GREEN : PLAYER_BOTH;
    return true;
}

bool MarkerComp::SerializeMaterial(Varn::Serializer* serializer, void* field, const char* name)
{
    Varn::IdString& material = *static_cast<Varn::IdString*>(field);
    if (Varn::CompSerialization::IsBinary(serializer))
        return serializer->SerializeValue(name, material);
    const Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (serializer->IsWriting())
    {
        Varn::UtfString text;
        if (materials != nullptr)
            if (const Varn::IntrusivePtr<Varn::Material> found = materials->FindMaterial(material.GetValue()))
                text = found->GetName();
        return serializer->SerializeValue(name, text);
    }
    Varn::UtfString text;
    bool present = false;
    if (!GameComponentsReadWord(serializer, name, text, present))
        return false;
    if (!present || materials == nullptr)
        return true;
    if (const Varn::IntrusivePtr<Varn::Material> found =
            materials->FindMaterial(Varn::IdString(text).GetValue()))
        material = Varn::IdString(found->GetName());
    return true;
}

uint32_t TeamFromName(const Varn::UtfString& name)
{
    if (name == "player")
        return 2;
    if (name == "enemy")
        return 4;
    return 1;
}

Decal DecalDescComp::PickRandom() const
{
    if (m_randomDecals.empty())
        return Decal();
    const uint32_t count = static_cast<uint32_t>(m_randomDecals.size());
    return m_randomDecals[Varn::Random::UniformInt(Varn::Random::GetEngine(), count)];
}
} // namespace Tarvik

namespace Varn
{
namespace
{
// The records of a unit's state: team, type, triggers, health and its
// destruction levels, damage handicaps, and the AI's behaviours. The world's
// records are registered in GameWorldRecords.cpp, the ship's and the
// towers' in GameShipTowerRecords.cpp.
void RegisterGameUnitRecords()
{
    TypeRegistry& registry = TypeRegistry::Get();

    TypeDesc* team = registry.GetOrRegister<Tarvik::TeamComp>();
    team->AddField("team", &Tarvik::TeamComp::m_team);
    team->UpdateCompoundFlag();

    TypeDesc* trigger = registry.GetOrRegister<Tarvik::TriggerComp>();
    trigger->AddField("name", &Tarvik::TriggerComp::m_name);
    trigger->AddField("group", &Tarvik::TriggerComp::m_group);
    trigger->AddField("team", &Tarvik::TriggerComp::m_team).m_function = &Tarvik::SerializeTeam;
    trigger->AddField("type", &Tarvik::TriggerComp::m_type).m_function = &Tarvik::SerializeTypeMask;
    trigger->UpdateCompoundFlag();

    TypeDesc* types = registry.GetOrRegister<Tarvik::TypeComp>();
    types->AddField("type", &Tarvik::TypeComp::m_types).m_function = &Tarvik::SerializeTypeMask;
    types->UpdateCompoundFlag();

    using Tarvik::DestructionLevel;
    TypeDesc* level = registry.GetOrRegister<DestructionLevel>();
    level->AddField("health", &DestructionLevel::m_health);
    level->AddField("destroy_comp_delay", &DestructionLevel::m_destroyCompDelay);
    level->AddField("destroy_state_change_effect_group", &DestructionLevel::m_destroyStateChangeEffectGroup);
    level->AddField("destroy_comp_event", &DestructionLevel::m_destroyCompEvent);
    level->AddField("destroyed_state_mesh", &DestructionLevel::m_destroyedStateMesh);
    level->AddField("destroyed_state_material", &DestructionLevel::m_destroyedStateMaterial);
    level->AddField("destroyed_state_effect_group", &DestructionLevel::m_destroyedStateEffectGroup);
    // The key's spelling is the data's.
    level->AddField("destrucion_level_name", &DestructionLevel::m_name);
    level->AddField("state", &DestructionLevel::m_state);
    level->AddField("skip_effects_in_coop", &DestructionLevel::m_skipEffectsInCoop);
    level->UpdateCompoundFlag();

    using Tarvik::HealthComp;
    TypeDesc* health = registry.GetOrRegister<HealthComp>();
    health->AddField("health", &HealthComp::m_health);
    health->AddField("max_health", &HealthComp::m_maxHealth);
    health->AddField("money", &HealthComp::m_money);
    health->AddField("is_manual", &HealthComp::m_isManual);
    health->AddField("is_dead", &HealthComp::m_isDead);
    health->AddField("is_immortal", &HealthComp::m_isImmortal);
    health->AddField("damage_highlight", &HealthComp::m_damageHighlight);
    health->AddField("is_shield", &HealthComp::m_isShield);
    health->AddField("is_flammable", &HealthComp::m_isFlammable);
    health->AddField("statistic_type", &HealthComp::m_statisticType);
    health->AddField("healthbar_material", &HealthComp::m_healthbarMaterial);
    health->AddField("regeneration", &HealthComp::m_regeneration);
    health->AddField("regeneration_cooldown", &HealthComp::m_regenerationCooldown);
    health->AddField("regeneration_effect", &HealthComp::m_regenerationEffect);
    health->AddField("regeneration_end_effect", &HealthComp::m_regenerationEndEffect);
    health->AddField("min_damage_threshold", &HealthComp::m_minDamageThreshold);
    health->AddField("armor_map", &HealthComp::m_armorMap);
    health->AddField("damage_vec", &HealthComp::m_damageVec).m_function = &Tarvik::SerializeIdStringList;
    health->AddField("DestructionLevels", &HealthComp::m_destructionLevels);
    health->AddField("override_only_first_submesh", &HealthComp::m_overrideOnlyFirstSubmesh);
    health->AddField("on_health_give_percentage", &HealthComp::m_onHealthGivePercentage);
    health->AddField("on_health_give_percentage_effect", &HealthComp::m_onHealthGivePercentageEffect);
    health->UpdateCompoundFlag();

    TypeDesc* handicap = registry.GetOrRegister<Tarvik::DamageHandicapComp>();
    handicap->AddField("multiplayer", &Tarvik::DamageHandicapComp::m_multiplayer);
    handicap->UpdateCompoundFlag();

    using Tarvik::Behavior;
    TypeDesc* behavior = registry.GetOrRegister<Behavior>();
    behavior->AddField("type", &Behavior::m_type).m_function = &Behavior::SerializeType;
    behavior->AddField("formation_type", &Behavior::m_formationType).m_function =
        &Behavior::SerializeFormationType;
    behavior->AddField("enemy_type", &Behavior::m_enemyType).m_function = &Tarvik::SerializeTypeMask;
    behavior->AddField("evade_type", &Behavior::m_evadeType).m_function = &Tarvik::SerializeTypeMask;
    behavior->AddField("max_distance_to_target", &Behavior::m_maxDistanceToTarget);
    behavior->AddField("min_distance_to_break_formation", &Behavior::m_minDistanceToBreakFormation);
    behavior->AddField("break_formation_timer", &Behavior::m_breakFormationTimer);
    behavior->AddField("min_distance_to_stop", &Behavior::m_minDistanceToStop);
    behavior->AddField("distance_to_start", &Behavior::m_distanceToStart);
    behavior->AddField("break_formation_angle", &Behavior::m_breakFormationAngle);
    behavior->AddField("name", &Behavior::m_name);
    behavior->AddField("kamikaze_on", &Behavior::m_kamikazeOn);
    behavior->UpdateCompoundFlag();
    TypeDesc* ai = registry.GetOrRegister<Tarvik::AIComp>();
    ai->AddField("Behaviors", &Tarvik::AIComp::m_behaviors);
    ai->AddField("enable", &Tarvik::AIComp::m_enabled);
    ai->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterGameUnitRecords)
