-- The outpost's turrets. Each starts its head aiming once the level is up:
-- the turret then follows the first type of its list that has a unit in its
-- reach (air units before ground units). When a new target comes into its
-- reach and each time it comes to aim at one it logs the target and the
-- target's type (one handler hears both, told apart by the turret's
-- status), and it logs each hit it takes.
local OutpostTurret = {}
OutpostTurret.__index = OutpostTurret

local TURRET = "sample_turret_head"

-- The turret statuses a turret's messages carry.
local TURRET_IN_RANGE = 2
local TURRET_ON_AIM = 4

function OutpostTurret:create()
    return setmetatable({ in_reach = {} }, OutpostTurret)
end

function OutpostTurret:init()
    MsgSystem:RegisterHandler(self.entity, "OnTurretInRange")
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
    local status = message:GetTurretStatus()
    local target = message:GetTargetId()
    local what
    if status == TURRET_ON_AIM then
        what = "OnTurretOnAim " .. message:GetTurretName() .. " at "
    elseif status == TURRET_IN_RANGE then
        -- A target at the edge of the reach comes and goes: each is told once.
        if self.in_reach[target] then
            return
        end
        self.in_reach[target] = true
        what = "OnTurretInRange " .. message:GetTurretName() .. " has in its reach "
    else
        return
    end
    LogService:Log(self.entity, what .. tostring(target) .. " (" .. tostring(EntityService:GetType(target)) .. ")")
end
OutpostTurret.OnTurretInRange = OutpostTurret.OnTurretOnAim

return OutpostTurret
