// The script bridge's side facing the Lua binding: how each message class
// reaches a script, and the classes scripts see ("UpdateLuaSystem" and the
// message classes).
#include "tarvik/gameplay/LuaManager.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "varn/script/Lua.h"

#include <luabind/detail/convert_to_lua.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tarvik
{
// ---- Pushing messages ----

template <class Msg>
void PushScriptMessage(lua_State* state, const void* message)
{
    luabind::detail::convert_to_lua(state, static_cast<Msg*>(const_cast<void*>(message)));
}

// Event records are handed to scripts as constant objects.
#define TARVIK_PUSH_CONST_RECORD(Record)                                                                     \
    template <>                                                                                              \
    void PushScriptMessage<const Record>(lua_State * state, const void* message)                             \
    {                                                                                                        \
        luabind::detail::convert_to_lua(state, static_cast<const Record*>(message));                         \
    }
TARVIK_PUSH_CONST_RECORD(TurretMsg)
TARVIK_PUSH_CONST_RECORD(TurretResetMsg)
TARVIK_PUSH_CONST_RECORD(DestroyMsg)
TARVIK_PUSH_CONST_RECORD(DamageMsg)
TARVIK_PUSH_CONST_RECORD(DestructionLevelChangedMsg)
#undef TARVIK_PUSH_CONST_RECORD

#define TARVIK_PUSH_MESSAGE(Msg) template void PushScriptMessage<Msg>(lua_State*, const void*);
TARVIK_PUSH_MESSAGE(ActivateActiveArmorMsg)
TARVIK_PUSH_MESSAGE(ArrivedMsg)
TARVIK_PUSH_MESSAGE(AssaultMoveDisabledMsg)
TARVIK_PUSH_MESSAGE(AssaultMoveEnabledMsg)
TARVIK_PUSH_MESSAGE(AttachCargoMsg)
TARVIK_PUSH_MESSAGE(CameraAnimationEndedMsg)
TARVIK_PUSH_MESSAGE(CameraSplineEndedMsg)
TARVIK_PUSH_MESSAGE(CrawlEndMsg)
TARVIK_PUSH_MESSAGE(CrawlStartMsg)
TARVIK_PUSH_MESSAGE(DialogEndMsg)
TARVIK_PUSH_MESSAGE(DropCargoMsg)
TARVIK_PUSH_MESSAGE(FallingDownMsg)
TARVIK_PUSH_MESSAGE(HealEmitMsg)
TARVIK_PUSH_MESSAGE(HealReceiveMsg)
TARVIK_PUSH_MESSAGE(HudControlsClosedMsg)
TARVIK_PUSH_MESSAGE(ImpactMsg)
TARVIK_PUSH_MESSAGE(ImpactWaterMsg)
TARVIK_PUSH_MESSAGE(JumpLandedMsg)
TARVIK_PUSH_MESSAGE(JumpReadyMsg)
TARVIK_PUSH_MESSAGE(KamikazeMsg)
TARVIK_PUSH_MESSAGE(LuaEntityMsg)
TARVIK_PUSH_MESSAGE(LuaGlobalMsg)
TARVIK_PUSH_MESSAGE(PathBossDataMsg)
TARVIK_PUSH_MESSAGE(RotateToTargetEndMsg)
TARVIK_PUSH_MESSAGE(SafeZoneFoundMsg)
TARVIK_PUSH_MESSAGE(SafeZoneMsg)
TARVIK_PUSH_MESSAGE(SearchingCoreSpotMsg)
TARVIK_PUSH_MESSAGE(ShieldDamageMsg)
TARVIK_PUSH_MESSAGE(TowerBuildMsg)
TARVIK_PUSH_MESSAGE(TowerConnectedMsg)
TARVIK_PUSH_MESSAGE(TowerDisconnectedMsg)
TARVIK_PUSH_MESSAGE(TowerMovedMsg)
TARVIK_PUSH_MESSAGE(TowerSelectorEventMsg)
TARVIK_PUSH_MESSAGE(TowerSoldMsg)
TARVIK_PUSH_MESSAGE(TowerUpgradedMsg)
TARVIK_PUSH_MESSAGE(TriggerMsg)
TARVIK_PUSH_MESSAGE(WaveStartedMsg)
TARVIK_PUSH_MESSAGE(WreckGroundUnitTouchMsg)
// The messages only the scripts of mission-flow blocks receive.
TARVIK_PUSH_MESSAGE(InputMsg)
TARVIK_PUSH_MESSAGE(PathBlockedChunksMsg)
TARVIK_PUSH_MESSAGE(PathBlockedForcedLaserFenceMsg)
TARVIK_PUSH_MESSAGE(PathBlockedLaserFenceMsg)
TARVIK_PUSH_MESSAGE(PathBlockedTowerMsg)
TARVIK_PUSH_MESSAGE(PathLengthMsg)
TARVIK_PUSH_MESSAGE(PlayerAttakersEscapeMsg)
TARVIK_PUSH_MESSAGE(TowerBuildNoMoneyMsg)
TARVIK_PUSH_MESSAGE(TowerInDangerMsg)
TARVIK_PUSH_MESSAGE(WaveEndedMsg)
#undef TARVIK_PUSH_MESSAGE

// ---- The Lua API ----

namespace
{
// What scripts call: a bad name or delay is the calling script's Lua error
// (the binding turns the exception into one); the manager then refuses it
// as it refuses any caller.
void CheckNameForLua(const Varn::UtfString& name)
{
    if (name.empty() || name.size() > LuaManager::MAX_SCRIPT_NAME_LENGTH)
        throw std::invalid_argument("a name must have 1 to " +
                                    std::to_string(LuaManager::MAX_SCRIPT_NAME_LENGTH) + " bytes");
}

void CheckDelayForLua(float delay)
{
    if (!std::isfinite(delay) || delay < 0.0f)
        throw std::invalid_argument("a delay must be a finite number of seconds >= 0");
}

void LuaSendGlobal(LuaManager& manager, const Varn::UtfString& name)
{
    CheckNameForLua(name);
    manager.SendGlobalMsg(name);
}

void LuaSendGlobalWith(LuaManager& manager, const Varn::UtfString& name, const luabind::object& argument)
{
    CheckNameForLua(name);
    manager.SendGlobalMsg(name, argument);
}

void LuaSendGlobalDelayed(LuaManager& manager, const Varn::UtfString& name, float delay)
{
    CheckNameForLua(name);
    CheckDelayForLua(delay);
    manager.SendGlobalDelayedMsg(name, delay);
}

void LuaSendGlobalDelayedWith(LuaManager& manager, const Varn::UtfString& name, const luabind::object& argument,
                              float delay)
{
    CheckNameForLua(name);
    CheckDelayForLua(delay);
    manager.SendGlobalDelayedMsg(name, argument, delay);
}

void LuaSendEntity(LuaManager& manager, const Varn::UtfString& name, unsigned int entity)
{
    CheckNameForLua(name);
    manager.SendEntityMsg(name, entity);
}

void LuaSendEntityDelayed(LuaManager& manager, const Varn::UtfString& name, unsigned int entity, float delay)
{
    CheckNameForLua(name);
    CheckDelayForLua(delay);
    manager.SendEntityDelayedMsg(name, entity, delay);
}

void LuaRegisterHandler(LuaManager& manager, unsigned int entity, const Varn::UtfString& name)
{
    CheckNameForLua(name);
    manager.RegisterHandler(entity, name);
}
} // namespace

namespace
{
// Scripts run on the thread that steps the world; one world steps at a time.
uint32_t s_currentScriptEntity = 0xFFFFFFFFu;
} // namespace

void LuaManager::SetCurrentScriptEntity(uint32_t entity) noexcept
{
    s_currentScriptEntity = entity;
}

uint32_t LuaManager::GetCurrentScriptEntity() noexcept
{
    return s_currentScriptEntity;
}

void LuaManager::RegisterLuaApi(Varn::Lua& lua)
{
    if (lua.GetState() == nullptr)
        return;
    DamageMsg::RegisterLua(lua);
    ShieldDamageMsg::RegisterLua(lua);
    DestroyMsg::RegisterLua(lua);
    TriggerMsg::RegisterLua(lua);
    TurretMsg::RegisterLua(lua);
    TurretResetMsg::RegisterLua(lua);
    JumpLandedMsg::RegisterLua(lua);
    RotateToTargetEndMsg::RegisterLua(lua);
    JumpReadyMsg::RegisterLua(lua);
    AttachCargoMsg::RegisterLua(lua);
    DropCargoMsg::RegisterLua(lua);
    AssaultMoveEnabledMsg::RegisterLua(lua);
    AssaultMoveDisabledMsg::RegisterLua(lua);
    KamikazeMsg::RegisterLua(lua);
    HealEmitMsg::RegisterLua(lua);
    HealReceiveMsg::RegisterLua(lua);
    ActivateActiveArmorMsg::RegisterLua(lua);
    CrawlStartMsg::RegisterLua(lua);
    CrawlEndMsg::RegisterLua(lua);
    ImpactMsg::RegisterLua(lua);
    ImpactWaterMsg::RegisterLua(lua);
    WreckGroundUnitTouchMsg::RegisterLua(lua);
    SafeZoneMsg::RegisterLua(lua);
    PathBossDataMsg::RegisterLua(lua);
    DestructionLevelChangedMsg::RegisterLua(lua);
    FallingDownMsg::RegisterLua(lua);
    SearchingCoreSpotMsg::RegisterLua(lua);
    TowerSelectorEventMsg::RegisterLua(lua);
    TowerConnectedMsg::RegisterLua(lua);
    TowerDisconnectedMsg::RegisterLua(lua);
    TowerMovedMsg::RegisterLua(lua);
    TowerSoldMsg::RegisterLua(lua);
    TowerUpgradedMsg::RegisterLua(lua);
    TowerBuildMsg::RegisterLua(lua);
    ArrivedMsg::RegisterLua(lua);
    // The bridge hands this one to "OnSafeZoneFound" handlers as well; without
    // its class every such call would fail.
    SafeZoneFoundMsg::RegisterLua(lua);

    luabind::class_<LuaManager> type = BeginScriptClass<LuaManager>("UpdateLuaSystem");
    type.def("SendGlobalMsg", &LuaSendGlobal)
        .def("SendGlobalMsg", &LuaSendGlobalWith)
        .def("SendGlobalDelayedMsg", &LuaSendGlobalDelayed)
        .def("SendGlobalDelayedMsg", &LuaSendGlobalDelayedWith)
        .def("SendEntityMsg", &LuaSendEntity)
        .def("SendEntityDelayedMsg", &LuaSendEntityDelayed)
        .def("RegisterHandler", &LuaRegisterHandler)
        .def("UnregisterHandler", &LuaManager::UnregisterHandler);
    AddScriptClass(lua.GetState(), type);
}
} // namespace Tarvik
