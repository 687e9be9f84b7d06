-- The script range's field clinic: a trigger box that hears the ground
-- units coming in and going out. Each message names the trigger that found
-- the unit and the unit itself.
local Clinic = {}
Clinic.__index = Clinic

function Clinic:create()
    return setmetatable({}, Clinic)
end

function Clinic:init()
    MsgSystem:RegisterHandler(self.entity, "OnTriggerFound")
    MsgSystem:RegisterHandler(self.entity, "OnTriggerLost")
end

function Clinic:OnTriggerFound(message)
    local unit = message:GetObjectId()
    LogService:Log("range: the clinic " .. tostring(message:GetTriggerId() == self.entity) .. " admits " ..
        EntityService:GetBlueprintName(unit) .. " " .. tostring(unit))
end

function Clinic:OnTriggerLost(message)
    LogService:Log("range: the clinic " .. tostring(message:GetTriggerId() == self.entity) .. " lets " ..
        tostring(message:GetObjectId()) .. " go")
end

return Clinic
