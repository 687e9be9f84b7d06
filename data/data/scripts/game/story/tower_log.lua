-- A rule of the story mission's rules keeper, in force from the start: it
-- logs the towers the player builds (with where they stand), sells and
-- selects, and a build that the money did not allow.
local TowerLog = {}
TowerLog.__index = TowerLog

function TowerLog:create()
    return setmetatable({}, TowerLog)
end

function TowerLog:OnEnter()
    self.observer:RegisterHandler("OnTowerBuild")
    self.observer:RegisterHandler("OnTowerSold")
    self.observer:RegisterHandler("OnTowerSelected")
    self.observer:RegisterHandler("OnTowerBuildNoMoney")
    LogService:Log("The tower log is in force")
end

function TowerLog:OnTowerBuild(message)
    local tower = message:GetTowerId()
    LogService:Log(string.format("The tower log: tower %s built at (%.0f, %.0f)", tostring(tower),
        EntityService:GetPositionX(tower), EntityService:GetPositionY(tower)))
end

function TowerLog:OnTowerSold(message)
    LogService:Log("The tower log: tower " .. tostring(message:GetTowerId()) .. " sold")
end

function TowerLog:OnTowerSelected(message)
    LogService:Log("The tower log: tower " .. tostring(message:GetTowerId()) .. " selected")
end

function TowerLog:OnTowerBuildNoMoney(message)
    LogService:Log("The tower log: player " .. tostring(message:GetPlayerId()) .. " lacks the money to build")
end

return TowerLog
