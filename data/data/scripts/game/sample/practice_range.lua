-- The sample level's practice range: a second after the level starts it
-- strikes the practice dummy down through the damage service, and half a
-- second later it logs what the kill paid the first player. Its debris
-- spot lies west of the start, in the first view: half a second in it makes
-- two debris dummies there, a metre and a half either side of the spot,
-- and north-east of them a blast dummy with a loose crate west of it; four
-- seconds in, once the first kill's explosion is over, it strikes the west
-- debris dummy down (it bursts into debris parts) and dissolves the east
-- one over four seconds. Once that burst's flame is out it strikes the
-- blast dummy down: its explosion's shock wave pushes the crate away. It
-- says when the crate lies still before the blast and when the blast is over.
local Range = {}
Range.__index = Range

function Range:create()
    return setmetatable({ dummy = INVALID_ID }, Range)
end

function Range:init()
    MsgSystem:RegisterHandler(self.entity, "OnPracticeDummy")
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(1.0, "OnStrike")
    self.timer:RegisterInterrupt(1.5, "OnReward")
    self.timer:RegisterInterrupt(0.5, "OnMakeDebrisDummies")
    self.timer:RegisterInterrupt(4.0, "OnDebrisStrike")
    self.timer:RegisterInterrupt(5.7, "OnBlastReady")
    self.timer:RegisterInterrupt(6.7, "OnBlast")
    self.timer:RegisterInterrupt(8.7, "OnBlastOver")
    self.timer:Start()
end

function Range:OnPracticeDummy(message)
    self.dummy = message:GetObject().dummy
end

-- The first player's money, or nil without a player.
function Range:Money()
    local ships = PlayerService:GetSpaceships()
    if ships == nil or ships[1] == nil then
        return nil
    end
    self.player = self.player or PlayerService:GetPlayerIdBySpaceshipEnt(ships[1])
    return PlayerService:GetMoney(self.player)
end

function Range:OnStrike()
    if not Framework.IsValidId(self.dummy) then
        LogService:Log(self.entity, "practice range found no dummy")
        return
    end
    self.before = self:Money()
    LogService:Log(self.entity, "practice range strikes dummy " .. self.dummy)
    DamageService:AddDamage(self.dummy, 1000)
end

function Range:OnReward()
    local after = self:Money()
    if self.before == nil or after == nil then
        LogService:Log(self.entity, "practice range sees no player's money")
        return
    end
    LogService:Log(self.entity, "practice range: the kill paid " .. (after - self.before))
end

-- The debris spot (x, y, z) and the half distance between its dummies; the
-- blast dummy's spot (x, y) north-east of it, clear of the ship's way to
-- the ground west of it, the crate CRATE_WEST west of the blast dummy.
local DEBRIS_SPOT = { -8.0, -6.0, 0.4 }
local DEBRIS_APART = 1.5
local BLAST_SPOT = { -4.5, -4.5 }
local CRATE_WEST = 1.2

function Range:OnMakeDebrisDummies()
    local x, y, z = DEBRIS_SPOT[1], DEBRIS_SPOT[2], DEBRIS_SPOT[3]
    self.struck = EntityService:SpawnEntity("units/sample/debris_dummy", x - DEBRIS_APART, y, z, "enemy")
    self.dissolved = EntityService:SpawnEntity("units/sample/debris_dummy", x + DEBRIS_APART, y, z, "enemy")
    LogService:Log(self.entity, "practice range made debris dummies " .. self.struck .. " and " .. self.dissolved)
    local bx, by = BLAST_SPOT[1], BLAST_SPOT[2]
    self.blast = EntityService:SpawnEntity("units/sample/blast_dummy", bx, by, z, "enemy")
    self.crate = EntityService:SpawnEntity("props/sample/loose_crate", bx - CRATE_WEST, by, z, "enemy")
    LogService:Log(self.entity, "practice range made blast dummy " .. self.blast .. " and loose crate " .. self.crate)
end

function Range:OnDebrisStrike()
    if not Framework.IsValidId(self.struck) or not Framework.IsValidId(self.dissolved) then
        LogService:Log(self.entity, "practice range has no debris dummies")
        return
    end
    LogService:Log(self.entity, "practice range bursts debris dummy " .. self.struck .. " and dissolves " .. self.dissolved)
    DamageService:AddDamage(self.struck, 1000)
    EntityService:DissolveEntity(self.dissolved, 4.0, false)
end

function Range:OnBlastReady()
    if not Framework.IsValidId(self.blast) then
        LogService:Log(self.entity, "practice range has no blast dummy")
        return
    end
    LogService:Log(self.entity, "practice range: the crate lies still before the blast")
end

function Range:OnBlast()
    if not Framework.IsValidId(self.blast) then
        return
    end
    LogService:Log(self.entity, "practice range sets off blast dummy " .. self.blast .. " beside the crate")
    DamageService:AddDamage(self.blast, 1000)
end

function Range:OnBlastOver()
    LogService:Log(self.entity, "practice range: the blast beside the crate is over")
end

return Range
