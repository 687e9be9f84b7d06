-- The sample level's practice range: a second after the level starts it
-- strikes the practice dummy down through the damage service, and half a
-- second later it logs what the kill paid the first player.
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

return Range
