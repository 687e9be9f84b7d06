-- The end of the story mission's flow: once the first group, the second
-- front and the ambush are over, the commander's last words go on the
-- radio and the mission is won a few seconds later, with the medal the run
-- earned.
local MissionEnd = {}
MissionEnd.__index = MissionEnd

local WAIT_SECONDS = 5

function MissionEnd:create()
    return setmetatable({}, MissionEnd)
end

function MissionEnd:OnEnter()
    GuiService:ShowDialog("radio", "DIALOG/story_valley_held", "voice_over/sample/dialog_briefing", 1, WAIT_SECONDS,
        false, false, false, 0)
    self.sequence = self.mission_end:CreateSequence()
    self.sequence:RegisterInterrupt(WAIT_SECONDS, "Finish")
    self.sequence:Start()
    LogService:Log("The story mission ends in " .. WAIT_SECONDS .. " s")
end

function MissionEnd:Finish()
    LogService:Log("The story mission is accomplished with medal " .. MissionService:GetMissionMedal())
    self.mission_end:SetFinished()
end

return MissionEnd
