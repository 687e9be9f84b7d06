-- Watches the old relay tower west of the start (the data block "building"
-- names it): the enemy's reserve waits for its fall. When the building no
-- longer stands the observer finishes, and the flow lets the second front
-- come in from the east. The commander warns of it on the radio.
local RelayWatch = {}
RelayWatch.__index = RelayWatch

function RelayWatch:create()
    return setmetatable({}, RelayWatch)
end

function RelayWatch:OnEnter()
    self.building = FindService:FindEntityByName(self.observer:GetData():GetString("building"))
    LogService:Log("The relay tower " .. tostring(self.building) .. " stands")
    self.sequence = self.observer:CreateSequence(true, 0.0)
    self.sequence:RegisterInterrupt(0.5, "Check")
    self.sequence:Start()
end

function RelayWatch:Check()
    if EntityService:IsAlive(self.building) then
        return
    end
    self.sequence:Stop()
    GuiService:ShowDialog("radio", "DIALOG/story_second_front", "voice_over/sample/dialog_briefing", 1, 6, false,
        false, false, 0)
    LogService:Log("The relay tower has fallen: the second front opens in the east")
    self.observer:SetFinished()
end

return RelayWatch
