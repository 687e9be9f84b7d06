-- The script range's patient, a buggy that waits in the field clinic: it
-- hears each health gift, who gave it and how much it brought.
local Patient = {}
Patient.__index = Patient

function Patient:create()
    return setmetatable({ gifts = 0 }, Patient)
end

function Patient:init()
    MsgSystem:RegisterHandler(self.entity, "OnHealReceive")
end

function Patient:OnHealReceive(message)
    self.gifts = self.gifts + 1
    if self.gifts > 1 then
        return
    end
    local healer = message:GetHealerEntityId()
    LogService:Log("range: the patient " .. tostring(message:GetEntityId() == self.entity) .. " was given " ..
        string.format("%.0f", message:GetHealValue()) .. " health by " .. EntityService:GetBlueprintName(healer) ..
        " " .. tostring(healer) .. "; it has " .. string.format("%.0f", EntityService:GetHealth(self.entity)))
end

return Patient
