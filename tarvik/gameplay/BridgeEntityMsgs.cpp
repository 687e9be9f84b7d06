// The Lua classes of the entity and tower messages whose one getter is the
// entity's or the tower's id.
#include "tarvik/gameplay/BridgeMsgs.h"

#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

namespace Tarvik
{
namespace
{
template <class T>
void RegisterEntityMessage(Varn::Lua& lua)
{
    luabind::class_<T> type = BeginScriptClass<T>(T::GetStaticTypeName());
    type.def("GetEntityId", &T::GetEntityId);
    AddScriptClass(lua.GetState(), type);
}

template <class T>
void RegisterTowerMessage(Varn::Lua& lua)
{
    luabind::class_<T> type = BeginScriptClass<T>(T::GetStaticTypeName());
    type.def("GetTowerId", &T::GetTowerId);
    AddScriptClass(lua.GetState(), type);
}
} // namespace

#define TARVIK_REGISTER_ENTITY_MSG(Name)                                                                     \
    void Name::RegisterLua(Varn::Lua& lua)                                                                   \
    {                                                                                                        \
        RegisterEntityMessage<Name>(lua);                                                                    \
    }
TARVIK_REGISTER_ENTITY_MSG(ArrivedMsg)
TARVIK_REGISTER_ENTITY_MSG(AssaultMoveDisabledMsg)
TARVIK_REGISTER_ENTITY_MSG(AssaultMoveEnabledMsg)
TARVIK_REGISTER_ENTITY_MSG(CrawlEndMsg)
TARVIK_REGISTER_ENTITY_MSG(CrawlStartMsg)
TARVIK_REGISTER_ENTITY_MSG(DropCargoMsg)
TARVIK_REGISTER_ENTITY_MSG(FallingDownMsg)
TARVIK_REGISTER_ENTITY_MSG(HealEmitMsg)
TARVIK_REGISTER_ENTITY_MSG(ImpactMsg)
TARVIK_REGISTER_ENTITY_MSG(ImpactWaterMsg)
TARVIK_REGISTER_ENTITY_MSG(JumpLandedMsg)
TARVIK_REGISTER_ENTITY_MSG(JumpReadyMsg)
TARVIK_REGISTER_ENTITY_MSG(KamikazeMsg)
TARVIK_REGISTER_ENTITY_MSG(RotateToTargetEndMsg)
TARVIK_REGISTER_ENTITY_MSG(SafeZoneFoundMsg)
TARVIK_REGISTER_ENTITY_MSG(SafeZoneMsg)
TARVIK_REGISTER_ENTITY_MSG(SearchingCoreSpotMsg)
TARVIK_REGISTER_ENTITY_MSG(ShieldDamageMsg)
TARVIK_REGISTER_ENTITY_MSG(WreckGroundUnitTouchMsg)
#undef TARVIK_REGISTER_ENTITY_MSG

#define TARVIK_REGISTER_TOWER_MSG(Name)                                                                      \
    void Name::RegisterLua(Varn::Lua& lua)                                                                   \
    {                                                                                                        \
        RegisterTowerMessage<Name>(lua);                                                                     \
    }
TARVIK_REGISTER_TOWER_MSG(TowerBuildMsg)
TARVIK_REGISTER_TOWER_MSG(TowerMovedMsg)
TARVIK_REGISTER_TOWER_MSG(TowerSoldMsg)
TARVIK_REGISTER_TOWER_MSG(TowerUpgradedMsg)
#undef TARVIK_REGISTER_TOWER_MSG
} // namespace Tarvik
