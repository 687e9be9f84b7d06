-- The script range's watch, an observer that runs beside the debrief once
-- every station is done: it waits for the pilot to move the ship, which it
-- hears as the player's inputs (the observer's "OnInput"). Its machine has
-- one state, "waiting": entered, it gives the pilot the patience the block's
-- data names (a state that reaches its duration limit ends by itself); the
-- first move takes the limit away, lets the inputs go and ends the state,
-- whose exit function finishes the observer. The state keeps the time the
-- pilot was asked as its user data.
local Watch = {}
Watch.__index = Watch

-- The inputs that move the ship (a held stick or key comes as these codes
-- too).
local MOVES = {
    [INPUT_MOVE_LIGHT] = true,
    [INPUT_MOVE_RIGHT] = true,
    [INPUT_MOVE_UP] = true,
    [INPUT_MOVE_DOWN] = true,
}

function Watch:create()
    return setmetatable({}, Watch)
end

function Watch:OnEnter()
    self.patience = self.observer:GetData():GetInt("patience")
    self.machine = self.observer:CreateStateMachine()
    self.machine:AddState("waiting", { enter = "OnWaitingEnter", exit = "OnWaitingExit", from = "*" })
    self.machine:ChangeState("waiting")
    self.observer:RegisterHandler("OnInput")
end

function Watch:OnWaitingEnter(state)
    state:SetDurationLimit(self.patience)
    state:SetUserData({ asked = GetLogicTime() })
    LogService:Log("range: the watch waits for the pilot to move the ship, for at most " ..
        string.format("%.0f", state:GetDurationLimit()) .. " s")
end

-- Every input the player holds comes once a step; only a move counts.
function Watch:OnInput(message)
    local input = message:GetInput()
    if not MOVES[input] or self.moved ~= nil then
        return
    end
    self.moved = input
    self.observer:UnregisterHandler("OnInput")
    local state = self.machine:GetState("waiting")
    local waited = GetLogicTime() - state:GetUserData().asked
    state:ClearDurationLimit()
    LogService:Log("range: the pilot moved the ship (input " .. input .. ") after " .. string.format("%.1f", state:GetDuration()) ..
        " s of waiting (asked " .. string.format("%.1f", waited) .. " s ago); no limit now " ..
        tostring(state:GetDurationLimit() == -1))
    state:Exit()
end

function Watch:OnWaitingExit(state)
    if self.moved ~= nil then
        LogService:Log("range: the watch is over: the pilot flew")
    else
        LogService:Log("range: the watch is over: the pilot did not move within " .. self.patience .. " s")
    end
    self.observer:SetFinished()
end

return Watch
