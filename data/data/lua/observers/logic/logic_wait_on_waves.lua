-- The observer a survival mission puts behind every fifth attack, before
-- its checkpoint: the attack is over when its survival intermission
-- leaves, so the observer lets the save come one second later, when the
-- last units' remains have settled.
local WaitOnWaves = {}
WaitOnWaves.__index = WaitOnWaves

local WAIT_SECONDS = 1

function WaitOnWaves:create()
    return setmetatable({}, WaitOnWaves)
end

function WaitOnWaves:OnEnter()
    self.sequence = self.observer:CreateSequence()
    self.sequence:RegisterInterrupt(WAIT_SECONDS, "Finish")
    self.sequence:Start()
end

function WaitOnWaves:Finish()
    LogService:Log("The attack is over: the checkpoint comes")
    self.observer:SetFinished()
end

return WaitOnWaves
