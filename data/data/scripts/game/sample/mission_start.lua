-- The start of the sample level's mission flow. The block makes one object
-- with MissionStart:create() when the flow starts; the object reaches its
-- block through the field "mission_start". On entering, the commander's
-- briefing goes on the radio (a voiced dialog window on the HUD) and the
-- flow goes on at once; the dialog's end is logged when it comes.
local MissionStart = {}
MissionStart.__index = MissionStart

local BRIEFING = "DIALOG/sample_briefing"
local BRIEFING_VOICE = "voice_over/sample/dialog_briefing"
-- Seconds the window stays at least (longer while the voice still plays):
-- time to read its two sentences, which the short voice does not give.
local BRIEFING_SECONDS = 8

function MissionStart:create()
    return setmetatable({}, MissionStart)
end

function MissionStart:OnEnter()
    self.mission_start:RegisterHandler("OnDialogEnd")
    -- Template, text, voice, priority, seconds, infinite, slowdown,
    -- interrupt, seconds it may wait in the queue (0: for ever).
    GuiService:ShowDialog("radio", BRIEFING, BRIEFING_VOICE, 1, BRIEFING_SECONDS, false, false, false, 0)
    LogService:Log("The sample mission's briefing is on the radio")
    self.mission_start:SetFinished()
end

function MissionStart:OnDialogEnd(message)
    LogService:Log("The radio dialog " .. message:GetDialogId() .. " has ended")
end

return MissionStart
