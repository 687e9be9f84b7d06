-- The start of the sample survival: once the level is in, the game pauses
-- on the screen of the upgrades the player brings into the mission.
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
end

return SurvivalStart
