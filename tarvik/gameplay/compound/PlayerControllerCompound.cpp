#include "tarvik/gameplay/compound/PlayerControllerCompound.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>

namespace Tarvik
{
void PlayerControllerData::RegisterType()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* type = registry.GetOrRegisterDerived<PlayerControllerData, Varn::PlayerControllerUserData>();
    type->m_flags |= Varn::TYPE_SELF_AWARE;
    if (!type->m_fields.empty())
        return;
    type->AddField("leading_player", &PlayerControllerData::leading_player);
    type->AddField("money", &PlayerControllerData::money);
    type->UpdateCompoundFlag();
}

PlayerControllerCompound::PlayerControllerCompound(World* world) : Varn::PlayerControllerCompound(world)
{
    // A saved controller entity reads its data back as this type.
    PlayerControllerData::RegisterType();
}

PlayerControllerCompound::~PlayerControllerCompound() = default;

void PlayerControllerCompound::OnEntityCreated()
{
    if (Varn::PlayerControllerComp* comp = GetPlayerControllerComp())
        comp->m_userData = new PlayerControllerData();
}

PlayerControllerData* PlayerControllerCompound::GetPlayerControllerData() const
{
    Varn::PlayerControllerComp* comp = GetPlayerControllerComp();
    return comp != nullptr ? dynamic_cast<PlayerControllerData*>(comp->m_userData.get()) : nullptr;
}

float PlayerControllerCompound::GetMoney() const
{
    const PlayerControllerData* data = GetPlayerControllerData();
    return data != nullptr ? data->money : 0.0f;
}

void PlayerControllerCompound::SetMoney(float money)
{
    if (PlayerControllerData* data = GetPlayerControllerData())
        data->money = money;
}

bool PlayerControllerCompound::SellTower(uint32_t tower)
{
    World* world = static_cast<World*>(GetWorld());
    TowerManager* towers = world != nullptr ? world->GetTowerManager() : nullptr;
    TowerRecord* record = towers != nullptr ? towers->GetTower(tower) : nullptr;
    if (record == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log(("No tower to sell: entity " + std::to_string(tower)).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    if (const TowerDef* def = record->GetDef())
        SetMoney(GetMoney() + static_cast<float>(def->GetTotalCost()));
    record->StartSell();
    towers->GetBuildingsInfoKeeper().Post(Varn::Cms::ALL_NODES,
                                          Varn::IntrusivePtr<Varn::Cms::Message>(new TowerSoldMsg(tower)));
    return true;
}

bool PlayerControllerCompound::GetSpaceshipTransform(Varn::Math::Vector3<float>& position,
                                                     Varn::Math::Quaternion<float>& orientation) const
{
    const Varn::Entity ship = GetControlledEntity();
    Varn::Node* node = ship.IsValid() && GetWorld() != nullptr ? GetWorld()->GetNode(ship) : nullptr;
    if (node == nullptr)
        return false;
    position = node->GetPosition();
    orientation = node->GetOrientation();
    return true;
}
} // namespace Tarvik
