-- A rule of the story mission's rules keeper, in force from the start: it
-- logs the towers the player builds (with where they stand), sells,
-- selects, fences, unfences and moves, and a build that the money did not
-- allow.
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
    self.observer:RegisterHandler("OnTowerConnected")
    self.observer:RegisterHandler("OnTowerDisconnected")
    self.observer:RegisterHandler("OnTowerConnectionStarted")
    self.observer:RegisterHandler("OnTowerMoveStarted")
    self.observer:RegisterHandler("OnTowerMoved")
    LogService:Log("The tower log is in force")
end

-- The tower, what became of it and where it stands now.
local function LogTowerAt(tower, what)
    LogService:Log(string.format("The tower log: tower %s %s (%.0f, %.0f)", tostring(tower), what,
        EntityService:GetPositionX(tower), EntityService:GetPositionY(tower)))
end

function TowerLog:OnTowerBuild(message)
    LogTowerAt(message:GetTowerId(), "built at")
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

function TowerLog:OnTowerConnected(message)
    LogService:Log("The tower log: a laser fence joins towers " .. tostring(message:GetFirstTowerId()) .. " and " ..
        tostring(message:GetSecondTowerId()))
end

function TowerLog:OnTowerDisconnected(message)
    LogService:Log("The tower log: the laser fence between towers " .. tostring(message:GetFirstTowerId()) ..
        " and " .. tostring(message:GetSecondTowerId()) .. " is down")
end

-- The build mode's events, by the selector's numbers for them.
local SELECTOR_EVENTS = { [1] = "picks the fences to change", [3] = "is carried to a new cell" }

function TowerLog:LogSelectorEvent(message)
    local what = SELECTOR_EVENTS[message:GetTowerSelectorEvent()] or "is in the build mode"
    LogService:Log("The tower log: tower " .. tostring(message:GetTowerId()) .. " " .. what)
end

function TowerLog:OnTowerConnectionStarted(message)
    self:LogSelectorEvent(message)
end

function TowerLog:OnTowerMoveStarted(message)
    self:LogSelectorEvent(message)
end

function TowerLog:OnTowerMoved(message)
    LogTowerAt(message:GetTowerId(), "moved to")
end

return TowerLog
