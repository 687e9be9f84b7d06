-- The script range's pen watch, an observer that runs beside the debrief
-- once every station is done, while the pen's wave comes: the wave's spawn
-- point stands in a pen of rail guns joined by laser fences (range_start.lua
-- built it), so the path planner finds no way out for it. The planner
-- looks for what closed the way on a search that may cross what the player
-- built, and opens it: it takes down the standing fence on that way and
-- sells the tower on it. The watch hears each (the blocks'
-- "OnPathBlockedForcedLaserFence" and "OnPathBlockedTower"; a fence just
-- joined would be "OnPathBlockedLaserFence"), and the path's length once the
-- planner has it ("OnPathLength", which the mission service's
-- InformAboutPathDistanceStart asks for); then it is done. It waits at most
-- the data's "patience".
local PenWatch = {}
PenWatch.__index = PenWatch

local HANDLERS = { "OnPathBlockedTower", "OnPathBlockedForcedLaserFence", "OnPathBlockedLaserFence", "OnPathLength" }

function PenWatch:create()
    return setmetatable({}, PenWatch)
end

function PenWatch:Log(text)
    LogService:Log("range: " .. text)
end

function PenWatch:OnEnter()
    local block = self.observer
    for _, name in ipairs(HANDLERS) do
        block:RegisterHandler(name)
    end
    MissionService:InformAboutPathDistanceStart()
    self.machine = block:CreateStateMachine()
    self.machine:AddState("watching", { enter = "OnWatchingEnter", exit = "OnWatchingExit", from = "*" })
    self.machine:ChangeState("watching")
end

function PenWatch:OnWatchingEnter(state)
    state:SetDurationLimit(self.observer:GetData():GetInt("patience"))
    self:Log("the pen's watch listens to the path planner")
end

-- A tower or a fence by its blueprint, as the log names it.
local function Named(entity)
    return EntityService:GetBlueprintName(entity) .. " " .. tostring(entity)
end

function PenWatch:OnPathBlockedTower(message)
    self:Log("the way out of the pen is closed: the planner sells the tower " .. Named(message:GetTowerId()))
end

function PenWatch:LogFence(kind, message)
    self:Log(string.format("the way out of the pen is closed by %s fence between %s and %s at (%.0f, %.0f, %.0f)",
        kind, Named(message:GetFirstTowerId()), Named(message:GetSecondTowerId()), message:GetX(), message:GetY(),
        message:GetZ()))
end

function PenWatch:OnPathBlockedForcedLaserFence(message)
    self:LogFence("a standing", message)
end

function PenWatch:OnPathBlockedLaserFence(message)
    self:LogFence("a new", message)
end

function PenWatch:OnPathLength(message)
    self:Log("the way out of the pen is open: the path " .. message:GetPathName() .. " is " ..
        string.format("%.0f", message:GetLength()) .. " units long")
    self.machine:GetState("watching"):Exit()
end

function PenWatch:OnWatchingExit(state)
    for _, name in ipairs(HANDLERS) do
        self.observer:UnregisterHandler(name)
    end
    MissionService:InformAboutPathDistanceStop()
    self:Log("the pen's watch is over")
    self.observer:SetFinished()
end

return PenWatch
