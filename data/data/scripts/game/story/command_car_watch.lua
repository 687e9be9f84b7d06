-- Watches the enemies' command car, the story mission's bonus target (the
-- data block "car" names it). While it stands the convoy's game rule holds
-- the enemy to its pace; once it is destroyed the observer takes the rule
-- ("rule") away, pays every player the bonus ("bonus") and finishes.
local CommandCarWatch = {}
CommandCarWatch.__index = CommandCarWatch

function CommandCarWatch:create()
    return setmetatable({}, CommandCarWatch)
end

function CommandCarWatch:OnEnter()
    local data = self.observer:GetData()
    self.car = FindService:FindEntityByName(data:GetString("car"))
    self.rule = data:GetString("rule")
    self.bonus = data:GetInt("bonus")
    LogService:Log("The command car " .. tostring(self.car) .. " leads the convoy")
    self.sequence = self.observer:CreateSequence(true, 0.0)
    self.sequence:RegisterInterrupt(0.5, "Check")
    self.sequence:Start()
end

function CommandCarWatch:Check()
    if EntityService:IsAlive(self.car) then
        return
    end
    self.sequence:Stop()
    MissionService:RemoveGameRule(self.rule)
    PlayerService:AddMoneyForAll(self.bonus)
    LogService:Log("The command car is destroyed: the convoy's rule is lifted, a bonus of " .. self.bonus ..
        " for every player")
    self.observer:SetFinished()
end

return CommandCarWatch
