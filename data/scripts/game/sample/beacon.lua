-- The sample level's beacon: it notes when the mission set it up and says
-- in the log how long it stood when it goes.
local Beacon = {}

function Beacon:OnInit()
    self.startTime = GetLogicTime()
    LogService:Log(self.entity, "beacon is up")
end

function Beacon:OnDestroy()
    LogService:Log(self.entity, "beacon stood for " .. tostring(GetLogicTime() - self.startTime) .. " s")
end

return Beacon
