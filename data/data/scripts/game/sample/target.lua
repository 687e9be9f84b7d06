-- The sample practice target: it stands still and logs every hit it takes
-- and its health when it fell.
local Target = {}
Target.__index = Target

function Target:create()
    return setmetatable({}, Target)
end

function Target:init()
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
end

function Target:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the target takes " .. message:GetDamageValue() .. " damage")
    local before = self.health or EntityService:GetMaxHealth(self.entity)
    local health = EntityService:GetHealth(self.entity)
    if health < before then
        LogService:Log(self.entity, "OnDamage: the target's health falls from " .. before .. " to " .. health)
    end
    self.health = health
end

return Target
