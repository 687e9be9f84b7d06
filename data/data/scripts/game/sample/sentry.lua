-- The sample level's sentry, driven by a state machine and a timer. Its
-- blueprint names "watch" as the initial state: the Lua manager has every
-- machine that has that state enter it right after init, and then steps the
-- machine and the timer once per world step. The timer loops: its
-- interrupt "OnTick" fires half a second after each start, and on the third
-- tick the sentry turns from "watch" to "alert" and stops its timer.
local Sentry = {}
Sentry.__index = Sentry

function Sentry:create()
    return setmetatable({ ticks = 0 }, Sentry)
end

function Sentry:init()
    LogService:Log(self.entity, "sentry init")
    self.machine = EntityService:CreateStateMachine(self.entity)
    self.machine:AddState("watch", { enter = "OnWatchEnter", exit = "OnWatchExit", from = "*" })
    self.machine:AddState("alert", { enter = "OnAlertEnter", from = "watch" })
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.5, "OnTick")
    self.timer:Start()
end

function Sentry:OnWatchEnter(state)
    LogService:Log(self.entity, "sentry state watch")
end

function Sentry:OnWatchExit(state)
    LogService:Log(self.entity, "sentry leaves watch after " .. self.ticks .. " ticks")
end

function Sentry:OnTick()
    self.ticks = self.ticks + 1
    if self.ticks == 3 then
        self.timer:Stop()
        self.machine:ChangeState("alert")
    end
end

function Sentry:OnAlertEnter(state)
    LogService:Log(self.entity, "sentry state alert")
end

return Sentry
