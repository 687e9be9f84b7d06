-- The players' core. Its health record is manual: when the enemies have worn
-- it down, its destruction comes here instead of removing it, and the
-- mission is lost (the mission tells the local server, which stops the
-- world and shows the mission failed screen).
local Core = {}
Core.__index = Core

function Core:create()
    return setmetatable({}, Core)
end

function Core:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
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
