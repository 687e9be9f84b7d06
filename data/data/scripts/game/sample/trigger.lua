-- The sample level's trigger by the ground: the falling cube comes into its
-- box as it lands. The Lua manager makes one object per trigger entity; the
-- trigger behaviour's messages reach it as "OnTriggerFound" (something of
-- the trigger's types came in) and "OnTriggerLost" (it went out).
local Trigger = {}
Trigger.__index = Trigger

function Trigger:create()
    return setmetatable({}, Trigger)
end

function Trigger:init()
    MsgSystem:RegisterHandler(self.entity, "OnTriggerFound")
    MsgSystem:RegisterHandler(self.entity, "OnTriggerLost")
end

function Trigger:OnTriggerFound(message)
    LogService:Log(self.entity, "trigger found " .. tostring(message:GetObjectId()))
end

function Trigger:OnTriggerLost(message)
    LogService:Log(self.entity, "trigger lost " .. tostring(message:GetObjectId()))
end

return Trigger
