-- The script range's debrief, a pause (an intermission) once every station
-- is done: a second in (the data's "speak_after"), the commander's closing
-- words (the data's "words") come on the radio, and the pause listens for
-- them to end. Meanwhile its machine counts the pause down, a line each
-- whole second; the pause ends by its own delay, and as it leaves it shuts
-- the count down: a state shut down leaves without its exit function, whose
-- line would say the count ran out.
local Debrief = {}
Debrief.__index = Debrief

-- The pause's length, the block's "delay" in the flow.
local PAUSE_SECONDS = 8

function Debrief:create()
    return setmetatable({}, Debrief)
end

function Debrief:OnEnter()
    local block = self.intermission
    local data = block:GetData()
    self.words = data:GetString("words")
    self.speech = block:CreateSequence()
    self.speech:RegisterInterrupt(data:GetFloat("speak_after"), "Speak")
    self.speech:Start()
    self.machine = block:CreateStateMachine()
    self.machine:AddState("counting", { enter = "OnCountingEnter", execute = "OnCounting", exit = "OnCountingExit",
        from = "*" })
    self.machine:ChangeState("counting")
    LogService:Log("range: the debrief begins, " .. PAUSE_SECONDS .. " s long")
end

function Debrief:Speak()
    self.intermission:RegisterHandler("OnDialogEnd")
    GuiService:ShowDialog("radio", self.words, "", 1, 4, false, false, false, 0)
    LogService:Log("range: the commander's closing words " .. self.words .. " are on the radio")
end

function Debrief:OnDialogEnd(message)
    if message:GetDialogId() ~= self.words then
        return
    end
    self.intermission:UnregisterHandler("OnDialogEnd")
    LogService:Log("range: the debrief heard the commander end")
end

function Debrief:OnCountingEnter(state)
    self.said = PAUSE_SECONDS
end

function Debrief:OnCounting(state)
    local left = math.ceil(PAUSE_SECONDS - state:GetDuration())
    if left < self.said and left > 0 then
        self.said = left
        LogService:Log("range: the debrief ends in " .. left .. " s")
    end
end

function Debrief:OnCountingExit(state)
    LogService:Log("range: the debrief's count ran out")
end

function Debrief:OnExit()
    self.machine:GetState("counting"):Shutdown()
    LogService:Log("range: the debrief is over and its count is shut down")
end

return Debrief
