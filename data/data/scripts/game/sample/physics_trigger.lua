-- The sample level's physics trigger above the ground: the falling cube
-- passes through its box. The contact callback's trigger messages reach it
-- as "OnTriggerFound" (flag 1: the cube came in), "OnTriggerPersist" (2,
-- once a step while it is inside) and "OnTriggerLost" (4: it went out).
local PhysicsTrigger = {}
PhysicsTrigger.__index = PhysicsTrigger

function PhysicsTrigger:create()
    return setmetatable({ stays = 0 }, PhysicsTrigger)
end

function PhysicsTrigger:init()
    MsgSystem:RegisterHandler(self.entity, "OnTriggerFound")
    MsgSystem:RegisterHandler(self.entity, "OnTriggerPersist")
    MsgSystem:RegisterHandler(self.entity, "OnTriggerLost")
end

function PhysicsTrigger:OnTriggerFound(message)
    self.stays = 0
    LogService:Log(self.entity, "physics trigger " .. tostring(message:GetFlag()) .. " " ..
        tostring(message:GetObjectId()))
end

function PhysicsTrigger:OnTriggerPersist(message)
    self.stays = self.stays + 1
end

function PhysicsTrigger:OnTriggerLost(message)
    LogService:Log(self.entity, "physics trigger " .. tostring(message:GetFlag()) .. " " ..
        tostring(message:GetObjectId()) .. " after " .. tostring(self.stays) .. " stays")
end

return PhysicsTrigger
