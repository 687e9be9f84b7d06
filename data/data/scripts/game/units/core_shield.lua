-- The core's shield. Its behaviour passes every hit on to the core, whose
-- script logs them; the shield's script says when the first hit strikes the
-- shield (the shield hears of each hit, and of a lasting one in every step:
-- only the first is logged).
local CoreShield = {}
CoreShield.__index = CoreShield

function CoreShield:create()
    return setmetatable({}, CoreShield)
end

function CoreShield:init()
    MsgSystem:RegisterHandler(self.entity, "OnShieldDamage")
end

function CoreShield:OnShieldDamage(message)
    if self.struck then
        return
    end
    self.struck = true
    LogService:Log(self.entity, "OnShieldDamage: the core's shield takes its first hit at " ..
        Framework.Where(message:GetEntityId()))
end

return CoreShield
