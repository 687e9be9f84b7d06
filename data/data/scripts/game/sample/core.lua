-- The core the players defend. Every hit it takes is logged with the health
-- it has left, so a run can follow the core's fall.
local Core = {}
Core.__index = Core

function Core:create()
    return setmetatable({}, Core)
end

function Core:init()
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
end

function Core:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the core takes " .. message:GetDamageValue() .. " damage, its health " ..
        EntityService:GetHealth(self.entity))
end

return Core
