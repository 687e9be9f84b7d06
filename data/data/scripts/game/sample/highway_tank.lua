-- The sample assault's highway tank. Its mover puts the tank's methods
-- (StartWaypointMovement, MoveToNextWaypoint and the rest) into this object
-- at the mover's first update, after init. Once its wave has started the
-- tank sets off from the waypoint of its road nearest to it; each time it
-- arrives at the end of a leg it takes the next one (its mover turns it on
-- the spot first, or turns its back to a waypoint behind it and reverses).
-- When it rams the core, the core takes a blow and the players see the
-- ram's cooldown on their HUDs: until it is over further rams do nothing.
-- From its start its turret looks for a tower, the core or the ship in its
-- reach, and its gun fires whenever the turret is on aim.
local HighwayTank = {}
HighwayTank.__index = HighwayTank

-- The wave that sends the tank off.
local WAVE = "tank_wave"
-- The ram's blow to the core and how long the tank needs before the next;
-- the HUD shows that wait as a gauge of its own.
local RAM_DAMAGE = 100
local RAM_COOLDOWN = 10.0
local RAM_GAUGE = "gui/hud/cooldown"

function HighwayTank:create()
    -- debug.enabled: the mover draws the planned route when it is set.
    return setmetatable({ debug = { enabled = false }, legs = 0, called = false, roaming = false,
        rotating = false, ram_ready = true }, HighwayTank)
end

function HighwayTank:init()
    MsgSystem:RegisterHandler(self.entity, "OnWaveStarted")
    MsgSystem:RegisterHandler(self.entity, "OnArrived")
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.25, "OnTick")
    self.timer:Start()
    AimService:StartAiming(self.entity, "tank_turret")
    WeaponService:StartShootOnAim(self.entity, "tank_gun")
end

-- Where the tank stands, for the log: "(x, y)".
function HighwayTank:Where()
    return Framework.Where(self.entity)
end

-- Logged once for each new target the turret comes to aim at.
function HighwayTank:OnTurretOnAim(message)
    local target = message:GetTargetId()
    if target ~= self.target then
        self.target = target
        LogService:Log(self.entity, "highway tank fires at " .. tostring(target) .. " (" ..
            tostring(EntityService:GetType(target)) .. ") from " .. self:Where())
    end
end

function HighwayTank:OnWaveStarted(message)
    if message:GetWaveName() == WAVE then
        self.called = true
    end
end

-- The wave may start before the mover has bound its methods: the tank sets
-- off at the first tick that finds both. Once it roams, each tick that
-- finds it newly turning on the spot says so.
function HighwayTank:OnTick()
    if self.roaming then
        local rotating = self:IsRotating()
        if rotating and not self.rotating then
            LogService:Log(self.entity, "highway tank turns on the spot at " .. self:Where() .. " before leg " ..
                tostring(self.legs + 1))
        end
        self.rotating = rotating
        return
    end
    if not self.called or self.StartWaypointMovement == nil then
        return
    end
    self.roaming = true
    self:StartWaypointMovement()
    LogService:Log(self.entity, "highway tank sets off on its road from " .. self:Where())
end

function HighwayTank:OnArrived(message)
    if not self.roaming then
        return
    end
    self.legs = self.legs + 1
    LogService:Log(self.entity, "highway tank ends leg " .. tostring(self.legs) .. " at " ..
        Framework.Where(message:GetEntityId()))
    self:MoveToNextWaypoint()
end

function HighwayTank:OnCoreCollision()
    if not self.ram_ready then
        return
    end
    self.ram_ready = false
    LogService:Log(self.entity, "highway tank rams the core at " .. self:Where())
    local core = MissionService:GetCoreId()
    if core ~= INVALID_ID then
        DamageService:AddDamage(core, RAM_DAMAGE)
    end
    local ships = PlayerService:GetSpaceships()
    if ships ~= nil then
        for _, ship in ipairs(ships) do
            self:ShowPlayerCooldown(ship, RAM_GAUGE, RAM_COOLDOWN)
        end
    end
    self.ram_timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.ram_timer:RegisterInterrupt(RAM_COOLDOWN, "OnRamReady")
    self.ram_timer:Start()
end

function HighwayTank:OnRamReady()
    self.ram_ready = true
end

return HighwayTank
