-- The sample buggy. At the foot of a jump on its path the move system stops
-- the buggy and hands it to this script (OnJumpReady): the script sends it
-- flying to the landing point (MoveService:JumpStart). When it has landed
-- (OnJumpLanded) the script gives it back to its path at its own speed
-- (MoveService:JumpFinished). Both messages name the unit they are about,
-- and the script moves that unit. A buggy turned towards a target (at the
-- foot of a jump, or by a script's MoveService:RotateToTarget) hears when it
-- faces it (OnRotateToTargetEnd). Every hit it takes is logged, and its health
-- when it fell; the hit that destroys it with the first player's money, its
-- reward paid. From its start its gun's head looks for a tower, the core or
-- the ship in its reach, and the gun fires whenever the head is on aim.
local Buggy = {}
Buggy.__index = Buggy

function Buggy:create()
    return setmetatable({}, Buggy)
end

function Buggy:init()
    MsgSystem:RegisterHandler(self.entity, "OnJumpReady")
    MsgSystem:RegisterHandler(self.entity, "OnJumpLanded")
    MsgSystem:RegisterHandler(self.entity, "OnRotateToTargetEnd")
    MsgSystem:RegisterHandler(self.entity, "OnSearchingCoreSpot")
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    AimService:StartAiming(self.entity, "buggy_head")
    WeaponService:StartShootOnAim(self.entity, "buggy_gun")
end

-- Logged once for each new target the gun's head comes to aim at.
function Buggy:OnTurretOnAim(message)
    local target = message:GetTargetId()
    if target ~= self.target then
        self.target = target
        LogService:Log(self.entity, "OnTurretOnAim: the buggy fires at " .. tostring(target) .. " (" ..
            tostring(EntityService:GetType(target)) .. ") from " .. Framework.Where(message:GetEntityId()))
    end
end

function Buggy:OnJumpReady(message)
    local buggy = message:GetEntityId()
    LogService:Log(self.entity, "OnJumpReady: the buggy jumps from " .. Framework.Where(buggy))
    MoveService:JumpStart(buggy)
end

function Buggy:OnJumpLanded(message)
    local buggy = message:GetEntityId()
    LogService:Log(self.entity, "OnJumpLanded: the buggy is back on its path at " .. Framework.Where(buggy))
    MoveService:JumpFinished(buggy)
end

function Buggy:OnRotateToTargetEnd(message)
    LogService:Log(self.entity, "OnRotateToTargetEnd: the buggy faces its target at " ..
        Framework.Where(message:GetEntityId()))
end

-- Near the core the buggy (or, in a formation, each follower) is told that
-- a free spot around the core is being looked for; the planner sends it
-- there once one is found.
function Buggy:OnSearchingCoreSpot(message)
    LogService:Log(self.entity, "OnSearchingCoreSpot: the buggy looks for a spot at the core from " ..
        Framework.Where(message:GetEntityId()))
end

function Buggy:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the buggy takes " .. message:GetDamageValue() .. " damage")
    local before = self.health or EntityService:GetMaxHealth(self.entity)
    local health = EntityService:GetHealth(self.entity)
    if health < before then
        LogService:Log(self.entity, "OnDamage: the buggy's health falls from " .. before .. " to " .. health)
    end
    if health <= 0 and before > 0 then
        local ships = PlayerService:GetSpaceships()
        local money = "none"
        if ships ~= nil and ships[1] ~= nil then
            money = tostring(PlayerService:GetMoney(PlayerService:GetPlayerIdBySpaceshipEnt(ships[1])))
        end
        LogService:Log(self.entity, "OnDamage: the buggy is destroyed, the first player's money: " .. money)
    end
    self.health = health
end

return Buggy
