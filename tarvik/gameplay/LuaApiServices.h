#pragma once
// The services' part of the game's Lua API.

namespace Varn
{
class Lua;
}

namespace Tarvik
{
namespace LuaApi
{
// Registers the service classes with their constants, in the game API's
// order: AimService, AnimationService, BehaviorService, DamageService, EffectService, MissionService,
// PlayerService, CameraService, EntityService, MoveService, FindService,
// TeamService, BossMovementService, WeaponService, SoundService, LogService,
// GuiService. Sets no instance: the game binds its services afterwards.
void RegisterServiceClasses(Varn::Lua& lua);
} // namespace LuaApi
} // namespace Tarvik
