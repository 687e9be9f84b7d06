-- The observer a survival mission's flow file may put below a survival
-- intermission: it lets the blocks below it come two seconds after it
-- entered.
local Wait = {}
Wait.__index = Wait

local WAIT_SECONDS = 2

function Wait:create()
    return setmetatable({}, Wait)
end

function Wait:OnEnter()
    self.sequence = self.observer:CreateSequence()
    self.sequence:RegisterInterrupt(WAIT_SECONDS, "Finish")
    self.sequence:Start()
end

function Wait:Finish()
    self.observer:SetFinished()
end

return Wait
