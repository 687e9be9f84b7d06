-- The sample warcar. Its mover puts the warcar's methods (ChangeSpline,
-- IsMoving, StartManualAnimation and the rest) into this object at the
-- mover's first update, after init: the script looks for them on a timer
-- and, once they are there, sends the warcar down its road whenever it has
-- come to the road's end, its escorts swaying from the first lap on. From
-- its start its mortar fires at the towers in its reach.
--
-- Before each lap the warcar ranks the player's towers by how much they
-- stand in the way of that lap (their fences across its road, towers near
-- the road and near the core) and turns its mortar on the best of them
-- while it stands. The first lap that finds towers to rank, it calls down a
-- ring of buggies around itself: they drop from high above the road, land,
-- and fight from there (their guns turn on the towers in their reach).
local Warcar = {}
Warcar.__index = Warcar

local ROAD = "sample_warcar_road"
-- The ranking's reach: towers within this of the core, and within this of
-- the sampled points of the road.
local CORE_RADIUS = 12
local ROAD_RADIUS = 10
-- The ring: how many buggies, and how far from the warcar they land.
local RING_BLUEPRINT = "units/ground/small_buggy"
local RING_SIZE = 3
local RING_MIN = 3
local RING_MAX = 6
-- The ring's buggies fall at this speed, then walk at their own.
local RING_FALL_SPEED = 25
-- What a ring buggy moves by besides its fall: off while it falls (keeping
-- apart from the others would blow the ring wide), back on once it landed.
local RING_MOVE_TYPES = {
    "separation", "path_follow", "floor_check", "jump", "look_for_spot", "unit_slow_down",
}

function Warcar:create()
    return setmetatable({ laps = 0, falling = {} }, Warcar)
end

function Warcar:init()
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.5, "OnTick")
    self.timer:Start()
    AimService:StartAiming(self.entity, "mortar")
    WeaponService:StartShootInRange(self.entity, "warcar_mortar")
end

function Warcar:OnTick()
    self:LandRing()
    if self.aimed ~= nil and EntityService:GetHealth(self.aimed) <= 0 then
        -- The tower it aimed at is gone: back to the towers in its reach.
        LogService:Log(self.entity, "warcar's mortar target " .. tostring(self.aimed) .. " is gone")
        self.aimed = nil
        AimService:StartAiming(self.entity, "mortar")
    end
    if self.ChangeSpline == nil or self:IsMoving() then
        return
    end
    self.laps = self.laps + 1
    self:ChangeSpline(ROAD)
    if self.laps == 1 then
        self:StartManualAnimation("escort_noise")
    end
    LogService:Log(self.entity, "warcar drives its road, lap " .. tostring(self.laps))
    self:RankTowers()
end

-- Ranks the towers for the lap ahead, logs the ranking and aims the mortar
-- at the best tower.
function Warcar:RankTowers()
    local ranked = self:GetBestTowerTargetsForSpline(ROAD, CORE_RADIUS, ROAD_RADIUS)
    if #ranked == 0 then
        LogService:Log(self.entity, "warcar ranks no towers for lap " .. tostring(self.laps))
        return
    end
    local names = {}
    for i, tower in ipairs(ranked) do
        names[i] = string.format("%d %s (%.0f, %.0f)", tower, tostring(EntityService:GetType(tower)),
            EntityService:GetPositionX(tower), EntityService:GetPositionY(tower))
    end
    LogService:Log(self.entity, "warcar ranks " .. tostring(#ranked) .. " towers for lap " .. tostring(self.laps) ..
        ", best first: " .. table.concat(names, ", "))
    self.aimed = ranked[1]
    AimService:StartAimingTarget(self.entity, "mortar", self.aimed)
    LogService:Log(self.entity, "warcar aims its mortar at tower " .. tostring(self.aimed))
    if not self.ring_called then
        self.ring_called = true
        self:CallRing()
    end
end

-- The ring of buggies: each one appears high above a point around the
-- warcar and falls to the ground there.
function Warcar:CallRing()
    local called = {}
    for _ = 1, RING_SIZE do
        local buggy = self:SpawnAtRandomPointAroundEntity(RING_BLUEPRINT, self.entity, RING_MIN, RING_MAX)
        if buggy ~= INVALID_ID then
            local moves = {}
            for _, name in ipairs(RING_MOVE_TYPES) do
                if MoveService:IsMoveTypeOn(buggy, name) then
                    moves[#moves + 1] = name
                end
            end
            self.falling[buggy] = { speed = MoveService:GetMaxSpeed(buggy), moves = moves }
            MoveService:ClearAllMoveTypes(buggy)
            -- Upright as it falls: a unit turns to face where it moves.
            MoveService:UpdateOrientation(buggy, false)
            MoveService:SetSpeed(buggy, RING_FALL_SPEED)
            MoveService:SetMoveType(buggy, "downward", true)
            MoveService:SetMoveType(buggy, "floor_check", true)
            called[#called + 1] = string.format("%d (%.0f, %.0f)", buggy, EntityService:GetPositionX(buggy),
                EntityService:GetPositionY(buggy))
        end
    end
    LogService:Log(self.entity, "warcar calls its ring of " .. tostring(#called) .. " buggies: " ..
        table.concat(called, ", "))
end

-- A falling buggy lands when the floor check has taken it down: from there
-- it goes at its own speed.
function Warcar:LandRing()
    for buggy, fall in pairs(self.falling) do
        if EntityService:GetHealth(buggy) <= 0 then
            self.falling[buggy] = nil
        elseif not MoveService:IsMoveTypeOn(buggy, "downward") then
            self.falling[buggy] = nil
            MoveService:SetSpeed(buggy, fall.speed)
            MoveService:UpdateOrientation(buggy, true)
            for _, name in ipairs(fall.moves) do
                MoveService:SetMoveType(buggy, name, true)
            end
            LogService:Log(self.entity, string.format("warcar's ring buggy %d lands at (%.0f, %.0f, %.1f)", buggy,
                EntityService:GetPositionX(buggy), EntityService:GetPositionY(buggy),
                EntityService:GetPositionZ(buggy)))
        end
    end
end

return Warcar
