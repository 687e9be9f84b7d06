-- The outpost's turrets. Each starts its head aiming once the level is up:
-- the turret then follows the first type of its list that has a unit in its
-- reach (air units before ground units). Each time it comes to aim at a
-- target it logs the target and the target's type, and it logs each hit it
-- takes.
local OutpostTurret = {}
OutpostTurret.__index = OutpostTurret

local TURRET = "sample_turret_head"

function OutpostTurret:create()
    return setmetatable({}, OutpostTurret)
end

function OutpostTurret:init()
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    AimService:StartAiming(self.entity, TURRET)
end

-- The enemies' hits.
function OutpostTurret:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the outpost turret takes " .. message:GetDamageValue() ..
        " damage, its health " .. EntityService:GetHealth(self.entity))
end

function OutpostTurret:OnTurretOnAim(message)
    local target = message:GetTargetId()
    LogService:Log(self.entity, "OnTurretOnAim " .. TURRET .. " at " .. tostring(target) .. " (" ..
        tostring(EntityService:GetType(target)) .. ")")
end

return OutpostTurret
