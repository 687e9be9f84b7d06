-- The start of the story mission's flow. On entering it gives every player
-- the money for a few basic towers round the core, adds the game rule
-- that holds the enemy convoy to its command car's pace (the rules keeper
-- runs it beside the flow from now on), then flies the camera over the
-- valley along the level's spline "story_opening_flight", with the HUD's
-- panels hidden and the cutscene stripes shown. When the camera reaches the
-- spline's end ("OnCameraSplineEnded") the players' cameras follow the ships
-- again, the HUD comes back and the flow goes on.
local MissionStart = {}
MissionStart.__index = MissionStart

local RULE = "scripts/game/story/convoy_pace.lua"
local FLIGHT = "story_opening_flight"
-- Units a second along the spline.
local FLIGHT_SPEED = 10
local HUD_PANELS = "MONEY_BAR|MARKERS|HEALTH_CORE|MINIMAP|COOLDOWNS"
-- Five basic towers: the enemies' spots lie all round the core, further
-- out than one tower reaches across it.
local START_MONEY = 500

function MissionStart:create()
    return setmetatable({ flown = false }, MissionStart)
end

function MissionStart:OnEnter()
    PlayerService:SetMoneyForAll(START_MONEY)
    LogService:Log("The story mission starts with " .. START_MONEY .. " for every player")
    MissionService:AddGameRule(RULE)
    self.mission_start:RegisterHandler("OnCameraSplineEnded")
    GuiService:HideHud(HUD_PANELS)
    GuiService:ShowCutsceneStripes()
    CameraService:FollowSpline(FLIGHT, FLIGHT_SPEED)
    LogService:Log("The story mission's opening flight over the valley begins")
end

function MissionStart:OnCameraSplineEnded(message)
    if self.flown then
        return
    end
    self.flown = true
    CameraService:FollowPlayers()
    GuiService:HideCutsceneStripes()
    GuiService:ShowHud(HUD_PANELS)
    LogService:Log("The story mission's opening flight is over, at the spline's end")
    self.mission_start:SetFinished()
end

return MissionStart
