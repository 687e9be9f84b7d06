-- The sample's destructible tower. Twice a second it asks whether the tower
-- still stands (a building stands until its share of broken joints is
-- reached) and logs once when it no longer does.
local TowerBuilding = {}
TowerBuilding.__index = TowerBuilding

function TowerBuilding:create()
    return setmetatable({ destroyed = false }, TowerBuilding)
end

function TowerBuilding:init()
    LogService:Log(self.entity, "tower building stands")
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.5, "OnTick")
    self.timer:Start()
end

function TowerBuilding:OnTick()
    if not self.destroyed and not EntityService:IsAlive(self.entity) then
        self.destroyed = true
        self.timer:Stop()
        LogService:Log(self.entity, "tower building destroyed")
    end
end

return TowerBuilding
