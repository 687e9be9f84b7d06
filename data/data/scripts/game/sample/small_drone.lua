-- The sample drone. Shot down, it does not vanish: it becomes a wreck whose
-- own script (small_drone_wreck.lua, found from this script's name) lets it
-- fall out of the sky.
local Drone = {}
Drone.__index = Drone

function Drone:create()
    return setmetatable({}, Drone)
end

function Drone:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
end

function Drone:OnDestroy(message)
    local damageType = message:GetDamageType() or ""
    LogService:Log(self.entity, "OnDestroy: the drone is shot down (" .. damageType .. ")")
    EntityService:ActivateWreck(self.entity, damageType, message:GetDamagePercentage())
end

return Drone
