// The Lua classes of the GUI, log, sound and team services; and the order in
// which every service class is registered.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"

#include "varn/script/Lua.h"

namespace Tarvik
{
void GuiService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<GuiService> type = BeginScriptClass<GuiService>("GuiService");
    type.def("Show", &GuiService::Show);
    type.def("ShowSpecific", &GuiService::ShowSpecific);
    type.def("ShowScalable", &GuiService::ShowScalable);
    type.def("Hide", &GuiService::Hide);
    type.def("ShowCutsceneStripes", &GuiService::ShowCutsceneStripes);
    type.def("HideCutsceneStripes", &GuiService::HideCutsceneStripes);
    type.def("ShowMarker", &GuiService::ShowMarker);
    type.def("HideMarker", &GuiService::HideMarker);
    type.def("StartAnimation", &GuiService::StartAnimation);
    type.def("StopAnimation", &GuiService::StopAnimation);
    type.def("Set", &GuiService::Set);
    type.def("ShowHud", &GuiService::ShowHud);
    type.def("HideHud", &GuiService::HideHud);
    type.def("ShowDialog", &GuiService::ShowDialog);
    type.def("HideDialog", &GuiService::HideDialog);
    type.def("HighlightMoneyBar", &GuiService::HighlightMoneyBar);
    type.def("ShowControlsScreen", &GuiService::ShowControlsScreen);
    type.def("QueueDebugLabel", &GuiService::QueueDebugLabel);
    type.def("ShowSurvivalStartup", &GuiService::ShowSurvivalStartup);
    AddScriptClass(state, type);
}

void LogService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<LogService> type = BeginScriptClass<LogService>("LogService");
    type.def("Log", static_cast<void (LogService::*)(const Varn::UtfString&)>(&LogService::Log));
    type.def("Log", static_cast<void (LogService::*)(unsigned, const Varn::UtfString&)>(&LogService::Log));
    AddScriptClass(state, type);
}

void SoundService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    luabind::class_<SoundService> type = BeginScriptClass<SoundService>("SoundService");
    type.def("Play", static_cast<void (SoundService::*)(const char*)>(&SoundService::Play));
    type.def("Stop", static_cast<void (SoundService::*)(const char*)>(&SoundService::Stop));
    type.def("Play", static_cast<void (SoundService::*)(const char*, unsigned)>(&SoundService::Play));
    type.def("Stop", static_cast<void (SoundService::*)(const char*, unsigned)>(&SoundService::Stop));
    type.def("Play",
             static_cast<void (SoundService::*)(const char*, unsigned, const char*)>(&SoundService::Play));
    type.def("Stop",
             static_cast<void (SoundService::*)(const char*, unsigned, const char*)>(&SoundService::Stop));
    type.def("GetSoundDuration", &SoundService::GetSoundDuration);
    type.def("ChangePlaylist", &SoundService::ChangePlaylist);
    type.def("SetMusicVolume", &SoundService::SetMusicVolume);
    type.def("SetEarsMode", &SoundService::SetEarsMode);
    type.def("IsRuntimeFreqRatioControlEnabled", &SoundService::IsRuntimeFreqRatioControlEnabled);
    AddScriptClass(state, type);
}

void TeamService::RegisterLua(Varn::Lua& lua)
{
    lua_State* state = lua.GetState();
    if (state == nullptr)
        return;
    SetGlobalNumber(state, "UNKNOWN_TEAM", static_cast<lua_Number>(TeamMask::UNKNOWN));
    SetGlobalNumber(state, "NEUTRAL_TEAM", static_cast<lua_Number>(TeamMask::NEUTRAL));
    SetGlobalNumber(state, "PLAYER_TEAM", static_cast<lua_Number>(TeamMask::PLAYER));
    SetGlobalNumber(state, "ENEMY_TEAM", static_cast<lua_Number>(TeamMask::ENEMY));
    luabind::class_<TeamService> type = BeginScriptClass<TeamService>("TeamService");
    type.def("GetTeam", &TeamService::GetTeam);
    type.def("SetTeam", &TeamService::SetTeam);
    type.def("IsInTheSameTeam", &TeamService::IsInTheSameTeam);
    AddScriptClass(state, type);
}

void LuaApi::RegisterServiceClasses(Varn::Lua& lua)
{
    AimService::RegisterLua(lua);
    AnimationService::RegisterLua(lua);
    BehaviorService::RegisterLua(lua);
    DamageService::RegisterLua(lua);
    EffectService::RegisterLua(lua);
    MissionService::RegisterLua(lua);
    PlayerService::RegisterLua(lua);
    CameraService::RegisterLua(lua);
    EntityService::RegisterLua(lua);
    MoveService::RegisterLua(lua);
    FindService::RegisterLua(lua);
    TeamService::RegisterLua(lua);
    BossMovementService::RegisterLua(lua);
    WeaponService::RegisterLua(lua);
    SoundService::RegisterLua(lua);
    LogService::RegisterLua(lua);
    GuiService::RegisterLua(lua);
}
} // namespace Tarvik
