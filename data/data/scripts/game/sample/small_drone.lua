-- The sample drone. Shot down, it does not vanish: it becomes a wreck whose
-- own script (small_drone_wreck.lua, found from this script's name) lets it
-- fall out of the sky. Its gun's head looks for a tower in its reach from the
-- start: circling a tower (its "assault_towers" behaviour), it fires on it.
local Drone = {}
Drone.__index = Drone

function Drone:create()
    return setmetatable({}, Drone)
end

function Drone:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
    AimService:StartAiming(self.entity, "drone_head")
    WeaponService:StartShootOnAim(self.entity, "drone_gun")
end

function Drone:OnDestroy(message)
    local damageType = message:GetDamageType() or ""
    LogService:Log(self.entity, "OnDestroy: the drone is shot down (" .. damageType .. ")")
    EntityService:ActivateWreck(self.entity, damageType, message:GetDamagePercentage())
end

return Drone
