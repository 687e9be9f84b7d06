-- The script range's rail gun: it hears what its turrets do, by the
-- turret's name, its status and its target, and logs the first word of
-- each kind; and when a turret is back at rest after a reset.
local RailGun = {}
RailGun.__index = RailGun

-- The turret's statuses as the messages number them.
local STATUS = {
    [1] = "aiming",
    [2] = "in range",
    [4] = "on aim",
}

function RailGun:create()
    return setmetatable({ heard = {} }, RailGun)
end

function RailGun:init()
    MsgSystem:RegisterHandler(self.entity, "OnTurretAiming")
    MsgSystem:RegisterHandler(self.entity, "OnTurretInRange")
    MsgSystem:RegisterHandler(self.entity, "OnTurretOnAim")
    MsgSystem:RegisterHandler(self.entity, "OnTurretReset")
end

function RailGun:OnTurretReset(message)
    LogService:Log("range: the rail gun's turret " .. message:GetTurretName() .. " of " ..
        tostring(message:GetEntityId() == self.entity and "its own" or "another") .. " is back at rest")
end

function RailGun:Heard(message)
    local status = STATUS[message:GetTurretStatus()] or tostring(message:GetTurretStatus())
    if self.heard[status] then
        return
    end
    self.heard[status] = true
    LogService:Log("range: the rail gun's turret " .. message:GetTurretName() .. " of " ..
        tostring(message:GetEntityId() == self.entity and "its own" or "another") .. " is " .. status ..
        " at the target " .. tostring(message:GetTargetId()))
end

RailGun.OnTurretAiming = RailGun.Heard
RailGun.OnTurretInRange = RailGun.Heard
RailGun.OnTurretOnAim = RailGun.Heard

return RailGun
