-- The outpost's turrets. Each starts its head aiming once the level is up:
-- the turret then follows the first type of its list that has a unit in its
-- reach (air units before ground units). Each time it comes to aim at a
-- target it logs the target and the target's type.
local OutpostTurret = {}
OutpostTurret.__index = OutpostTurret

local TURRET = "sample_turret_head"

function OutpostTurret:create()
    return setmetatable({}, OutpostTurret)
end

function OutpostTurret:init()
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    AimService:StartAiming(self.entity, TURRET)
end

function OutpostTurret:OnTurretOnAim(message)
    local target = message:GetTargetId()
    LogService:Log(self.entity, "OnTurretOnAim " .. TURRET .. " at " .. tostring(target) .. " (" ..
        tostring(EntityService:GetType(target)) .. ")")
end

return OutpostTurret
