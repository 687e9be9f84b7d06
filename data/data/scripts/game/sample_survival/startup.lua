-- The start of the sample survival: once the level is in, the game pauses
-- on the screen of the upgrades the player brings into the mission. The
-- block reaches its object through the field "mission_start"; a start with
-- a script waits for the script to finish it, so the flow goes on to the
-- first survival cycle at once (the screen comes a second later and holds
-- the game still until the player goes on).
local SurvivalStart = {}
SurvivalStart.__index = SurvivalStart

-- Seconds of game time before the screen shows: the level is seen first.
local STARTUP_DELAY = 1

function SurvivalStart:create()
    return setmetatable({}, SurvivalStart)
end

function SurvivalStart:OnEnter()
    GuiService:ShowSurvivalStartup(STARTUP_DELAY)
    LogService:Log("The sample survival shows its upgrades")
    self.mission_start:SetFinished()
end

return SurvivalStart
