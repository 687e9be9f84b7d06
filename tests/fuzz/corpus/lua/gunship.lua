-- The sample gunship boss. Its mover puts FollowSpline and StartDeathFall
-- into this object at the mover's first update, after init: the script
-- looks for them on a timer and, once they are there, sends the gunship
-- round its route; the move system flies it and the mover banks it. From
-- its start its chin gun looks for a tower or the core below it
-- and fires whenever it is on aim. Its health is manual: when the ship has
-- shot it down its destruction comes here, and the gunship, no longer a
-- target, starts its death fall and enters the state "death". Falling, it
-- loses a rocket pod each time the mover asks (DestroyRandomChild); the
-- mover ends "death" once the wreck has crashed and slid to a stop.
local Gunship = {}
Gunship.__index = Gunship

-- The gunship's route in the sample assault: a closed loop.
local ROUTE = "sample_gunship_route"

function Gunship:create()
    return setmetatable({}, Gunship)
end

function Gunship:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    self.machine = EntityService:CreateStateMachine(self.entity)
    self.machine:AddState("death", { enter = "OnDeathEnter", exit = "OnDeathExit", from = "*" })
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.5, "OnTick")
    self.timer:Start()
    AimService:StartAiming(self.entity, "gunship_chin")
    WeaponService:StartShootOnAim(self.entity, "gunship_gun")
end

-- Waits for the mover's methods, then flies the route once: the route's
-- loop brings the gunship round again and again.
function Gunship:OnTick()
    if self.FollowSpline == nil then
        return
    end
    self.timer:Stop()
    self:FollowSpline(ROUTE)
    LogService:Log(self.entity, "the gunship flies its route " .. ROUTE .. " from " .. self:Where())
end

-- Where the gunship is, for the log: "(x, y, z)".
function Gunship:Where()
    return string.format("(%.0f, %.0f, %.1f)", EntityService:GetPositionX(self.entity),
        EntityService:GetPositionY(self.entity), EntityService:GetPositionZ(self.entity))
end

-- Logged once for each new target the chin gun comes to aim at.
function Gunship:OnTurretOnAim(message)
    local target = message:GetTargetId()
    if target ~= self.target then
        self.target = target
        LogService:Log(self.entity, "OnTurretOnAim: the gunship fires at " .. tostring(target) .. " (" ..
            tostring(EntityService:GetType(target)) .. ") from " .. self:Where())
    end
end

function Gunship:OnDamage(message)
    if self.falling then
        return
    end
    LogService:Log(self.entity, "OnDamage: the gunship takes " .. message:GetDamageValue() .. " damage, its health " ..
        EntityService:GetHealth(self.entity))
end

-- Shot down: the gunship leaves the fight and falls. Its bodies become a
-- wreck's, which the ground stops.
function Gunship:OnDestroy(message)
    if self.falling or self.StartDeathFall == nil then
        return
    end
    self.falling = true
    WeaponService:StopShoot(self.entity)
    AimService:StopAiming(self.entity, "gunship_chin")
    EntityService:ChangeType(self.entity, "wreck")
    EntityService:ChangePhysicsGroupId(self.entity, "wreck")
    self:StartDeathFall()
    self.machine:ChangeState("death")
end

function Gunship:OnDeathEnter(state)
    LogService:Log(self.entity, "the gunship is shot down and falls from " .. self:Where())
end

function Gunship:OnDeathExit(state)
    LogService:Log(self.entity, "the gunship's wreck has stopped at " .. self:Where())
end

-- Called by the mover while the gunship falls and lies: one rocket pod
-- bursts, while any are left.
function Gunship:DestroyRandomChild()
    local children = EntityService:GetChildren(self.entity, false)
    if children == nil or #children == 0 then
        return
    end
    local pick = (math ~= nil and math.random ~= nil) and math.random(#children) or 1
    local child = children[pick]
    LogService:Log(self.entity, "the falling gunship loses a part, " .. tostring(#children - 1) .. " left")
    EntityService:DestroyEntity(child)
end

return Gunship
