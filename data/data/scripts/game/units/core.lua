-- The players' core. Its health record is manual: when the enemies have worn
-- it down, its destruction comes here instead of removing it, and the
-- mission is lost (the mission tells the local server, which stops the
-- world and shows the mission failed screen). Every hit it takes is logged
-- with the health it has left, so a run can follow the core's fall, and
-- every enemy shell its armour shoots down.
local Core = {}
Core.__index = Core

function Core:create()
    return setmetatable({}, Core)
end

function Core:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    MsgSystem:RegisterHandler(self.entity, "OnActivateActiveArmor")
end

function Core:OnActivateActiveArmor(message)
    LogService:Log(self.entity, "OnActivateActiveArmor: the core's armour downs shell " ..
        tostring(message:GetDestroyedEntity()))
end

function Core:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the core takes " .. message:GetDamageValue() .. " damage, its health " ..
        EntityService:GetHealth(self.entity))
end

function Core:OnDestroy(message)
    if self.destroyed then
        return
    end
    self.destroyed = true
    local damageType = message:GetDamageType() or ""
    LogService:Log(self.entity, "OnDestroy: the core is destroyed (" .. damageType .. ")")
    MissionService:MissionFailed()
end

return Core
