#include "tarvik/gameplay/TowerMsgs.h"

#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
void RegisterTowerMessages()
{
    TypeRegistry& registry = TypeRegistry::Get();
    using Tarvik::ShowTowerRangeMsg;
    TypeDesc* show = registry.GetOrRegister<ShowTowerRangeMsg>();
    show->AddField("argName1", &ShowTowerRangeMsg::m_entity);
    show->AddField("argName2", &ShowTowerRangeMsg::m_towerDef);
    show->AddField("argName3", &ShowTowerRangeMsg::m_argument);
    show->UpdateCompoundFlag();

    using Tarvik::HideTowerRangeMsg;
    TypeDesc* hide = registry.GetOrRegister<HideTowerRangeMsg>();
    hide->AddField("argName1", &HideTowerRangeMsg::m_entityId);
    hide->AddField("argName2", &HideTowerRangeMsg::m_argument);
    hide->UpdateCompoundFlag();

    using Tarvik::UpgradeTowerMsg;
    TypeDesc* upgrade = registry.GetOrRegister<UpgradeTowerMsg>();
    upgrade->AddField("argName1", &UpgradeTowerMsg::m_tower);
    upgrade->AddField("argName2", &UpgradeTowerMsg::m_upgradeIndex);
    upgrade->UpdateCompoundFlag();

    using Tarvik::ConnectTowersMsg;
    TypeDesc* connect = registry.GetOrRegister<ConnectTowersMsg>();
    connect->AddField("first_building", &ConnectTowersMsg::m_firstBuilding);
    connect->AddField("second_building", &ConnectTowersMsg::m_secondBuilding);
    connect->AddField("preview_laser", &ConnectTowersMsg::m_previewLaser);
    connect->AddField("status", &ConnectTowersMsg::m_status);
    connect->UpdateCompoundFlag();

    registry.GetOrRegister<Tarvik::HideSelectorMsg>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterTowerMessages)
