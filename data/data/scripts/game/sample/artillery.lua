-- The enemies' artillery. From its start its gun's head looks for the core
-- within its reach and the gun lobs a shell whenever the head is on aim.
-- It logs the core when it first comes to aim at it, every hit it takes and
-- its fall.
local Artillery = {}
Artillery.__index = Artillery

function Artillery:create()
    return setmetatable({}, Artillery)
end

function Artillery:init()
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    AimService:StartAiming(self.entity, "artillery_head")
    WeaponService:StartShootOnAim(self.entity, "artillery_gun")
end

function Artillery:OnTurretOnAim(message)
    local target = message:GetTargetId()
    if target ~= self.target then
        self.target = target
        LogService:Log(self.entity, string.format("OnTurretOnAim: the artillery shells %s (%s) from (%.0f, %.0f)",
            tostring(target), tostring(EntityService:GetType(target)), EntityService:GetPositionX(self.entity),
            EntityService:GetPositionY(self.entity)))
    end
end

function Artillery:OnDamage(message)
    local health = EntityService:GetHealth(self.entity)
    LogService:Log(self.entity, "OnDamage: the artillery takes " .. message:GetDamageValue() .. " damage, its health " ..
        health)
    if health <= 0 and not self.destroyed then
        self.destroyed = true
        LogService:Log(self.entity, "OnDamage: the artillery is destroyed")
    end
end

return Artillery
