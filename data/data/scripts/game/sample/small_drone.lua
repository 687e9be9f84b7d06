-- The sample drone. Shot down, it does not vanish: it becomes a wreck whose
-- own script (small_drone_wreck.lua, found from this script's name) lets it
-- fall out of the sky. Its gun's head looks for a tower in its reach from the
-- start: circling a tower (its "assault_towers" behaviour), it fires on it.
-- The move system tells it when it has come close enough to a tower to
-- circle it (OnAssaultMoveEnabled) and when it turns to close in again
-- (OnAssaultMoveDisabled). A drone a script has sent out of control hears
-- when it starts to slow down again (OnSafeZone).
local Drone = {}
Drone.__index = Drone

function Drone:create()
    return setmetatable({}, Drone)
end

function Drone:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
    MsgSystem:RegisterHandler(self.entity, "OnAssaultMoveEnabled")
    MsgSystem:RegisterHandler(self.entity, "OnAssaultMoveDisabled")
    MsgSystem:RegisterHandler(self.entity, "OnSafeZone")
    AimService:StartAiming(self.entity, "drone_head")
    WeaponService:StartShootOnAim(self.entity, "drone_gun")
end

function Drone:OnAssaultMoveEnabled(message)
    LogService:Log(self.entity, "OnAssaultMoveEnabled: the drone circles a tower from " ..
        Framework.Where(message:GetEntityId()))
end

function Drone:OnAssaultMoveDisabled(message)
    LogService:Log(self.entity, "OnAssaultMoveDisabled: the drone closes in on a tower again from " ..
        Framework.Where(message:GetEntityId()))
end

function Drone:OnSafeZone(message)
    LogService:Log(self.entity, "OnSafeZone: the drone slows down out of its veer at " ..
        Framework.Where(message:GetEntityId()))
end

-- The destruction names the unit it ends: that unit becomes the wreck.
function Drone:OnDestroy(message)
    local damageType = message:GetDamageType() or ""
    LogService:Log(self.entity, "OnDestroy: the drone is shot down (" .. damageType .. ")")
    EntityService:ActivateWreck(message:GetEntityId(), damageType, message:GetDamagePercentage())
end

return Drone
