-- A gate on the way to the pine at the ground's north-east corner: an
-- invisible box that tells the log when the player's ship comes in, so that
-- a scripted flight knows where the ship is.
local PineGate = {}
PineGate.__index = PineGate

function PineGate:create()
    return setmetatable({}, PineGate)
end

function PineGate:init()
    MsgSystem:RegisterHandler(self.entity, "OnTriggerFound")
end

function PineGate:OnTriggerFound(message)
    LogService:Log("the ship " .. tostring(message:GetObjectId()) .. " reaches the pine's gate " ..
        tostring(self.entity))
end

return PineGate
