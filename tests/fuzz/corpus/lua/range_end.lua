-- The end of the script range's flow: the range closes on the radio and the
-- mission is won a few seconds later (the data's "wait_seconds"). The end's
-- machine holds one state, "closing", which ends itself when its duration
-- limit is reached; its exit function wins the mission. The end listens
-- for its sign-off's end and then lets go of the dialogs.
local RangeEnd = {}
RangeEnd.__index = RangeEnd

local SIGN_OFF = "DIALOG/range_done"

function RangeEnd:create()
    return setmetatable({}, RangeEnd)
end

function RangeEnd:OnEnter()
    local block = self.mission_end
    self.wait = block:GetData():GetFloat("wait_seconds")
    block:RegisterHandler("OnDialogEnd")
    GuiService:ShowDialog("radio", SIGN_OFF, "", 1, 2, false, false, false, 0)
    self.machine = block:CreateStateMachine()
    self.machine:AddState("closing", { enter = "OnClosingEnter", exit = "OnClosingExit", from = "*" })
    self.machine:ChangeState("closing")
end

function RangeEnd:OnClosingEnter(state)
    state:SetDurationLimit(self.wait)
    LogService:Log("range: the range closes in " .. string.format("%.0f", state:GetDurationLimit()) .. " s")
end

function RangeEnd:OnDialogEnd(message)
    if message:GetDialogId() ~= SIGN_OFF then
        return
    end
    self.mission_end:UnregisterHandler("OnDialogEnd")
    LogService:Log("range: the sign-off is over")
end

function RangeEnd:OnClosingExit(state)
    LogService:Log("range: the range is closed with medal " .. MissionService:GetMissionMedal())
    self.mission_end:SetFinished()
end

return RangeEnd
