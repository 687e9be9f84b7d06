-- A cycle of the sample survival: the script of the survival intermission,
-- which each cycle's successor copies with its data. The block reaches its
-- object through the field "intermission_survival". The cycle's machine is
-- "preparing" while the countdown runs and the player builds, then
-- "attacking" once the intermission's time is over (its "OnExit"); the
-- cycle listens for its first wave to come in and then lets the waves go.
-- A while into the preparation (the data's "remind_after") the pilot is
-- reminded that the attack waits for the next-wave key. The sample
-- survival is won once the player has held out through five attacks: the
-- sixth cycle stops the mission's flow (no further cycle is made) and wins
-- the mission.
local Cycle = {}
Cycle.__index = Cycle

-- The cycle whose coming wins the survival.
local WINNING_CYCLE = 6

function Cycle:create()
    return setmetatable({}, Cycle)
end

function Cycle:OnEnter()
    local block = self.intermission_survival
    local data = block:GetData()
    self.name = data:GetString("self_id")
    self.machine = block:CreateStateMachine()
    self.machine:AddState("preparing", { enter = "OnPreparingEnter", from = "*" })
    self.machine:AddState("attacking", { enter = "OnAttackingEnter", from = "preparing" })
    self.machine:ChangeState("preparing")
    self.reminder = block:CreateSequence()
    self.reminder:RegisterInterrupt(data:GetFloat("remind_after"), "Remind")
    self.reminder:Start()
    block:RegisterHandler("OnWaveStarted")
    -- Each successor's id is its source's with one more suffix.
    local _, copies = string.gsub(self.name, "_INTERMISSION_DYNAMIC_", "")
    if copies + 1 >= WINNING_CYCLE then
        LogService:Log("survival: " .. (WINNING_CYCLE - 1) .. " attacks held, the survival is won")
        MissionService:StopMissionFlow()
        MissionService:MissionSucceed()
    end
end

function Cycle:OnPreparingEnter(state)
    LogService:Log("survival: the cycle " .. self.name .. " prepares")
end

function Cycle:Remind()
    if self.machine:GetCurrentState() == "preparing" then
        LogService:Log("survival: the cycle " .. self.name .. " waits for the next-wave key")
    end
end

function Cycle:OnExit()
    self.machine:ChangeState("attacking")
    LogService:Log("survival: the cycle " .. self.name .. "'s preparation is over")
end

function Cycle:OnAttackingEnter(state)
    LogService:Log("survival: the cycle " .. self.name .. " attacks")
end

function Cycle:OnWaveStarted(message)
    self.intermission_survival:UnregisterHandler("OnWaveStarted")
    LogService:Log("survival: the cycle " .. self.name .. "'s first wave " .. message:GetWaveName() .. " comes")
end

return Cycle
