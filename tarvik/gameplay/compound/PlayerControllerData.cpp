#include "tarvik/gameplay/compound/PlayerControllerData.h"

#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
PlayerControllerData::PlayerControllerData() : spaceship_weapon(Varn::IdString(""))
{
}

PlayerControllerData::PlayerControllerData(const PlayerControllerData& other)
    : Varn::PlayerControllerUserData(), leading_player(other.leading_player), money(other.money),
      permission_map(other.permission_map), spaceship_state(other.spaceship_state),
      spaceship_weapon(other.spaceship_weapon), camera_owner(other.camera_owner),
      camera_offset(other.camera_offset), core_entity(other.core_entity)
{
}

void PlayerControllerData::RegisterType()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* type = registry.GetOrRegisterDerived<PlayerControllerData, Varn::PlayerControllerUserData>();
    type->m_flags |= Varn::TYPE_SELF_AWARE;
    if (!type->m_fields.empty())
        return;
    type->AddField("leading_player", &PlayerControllerData::leading_player);
    type->AddField("money", &PlayerControllerData::money);
    type->AddField("core_entity", &PlayerControllerData::core_entity);
    type->AddField("spaceship_state", &PlayerControllerData::spaceship_state);
    type->AddField("spaceship_weapon", &PlayerControllerData::spaceship_weapon);
    type->AddField("permission_map", &PlayerControllerData::permission_map);
    type->AddField("camera_owner", &PlayerControllerData::camera_owner);
    type->AddField("camera_offset", &PlayerControllerData::camera_offset);
    type->UpdateCompoundFlag();
}

bool PlayerControllerData::GetPermission(uint32_t key) const
{
    const auto found = permission_map.find(key);
    return found == permission_map.end() || found->second;
}

void PlayerControllerData::SetPermission(uint32_t key, bool permitted)
{
    permission_map[key] = permitted;
}
} // namespace Tarvik

// Saved controller entities and levels read their data back as this type.
VARN_STARTUP_REGISTRATION(Tarvik::PlayerControllerData::RegisterType)
