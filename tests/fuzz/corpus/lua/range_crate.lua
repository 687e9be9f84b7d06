-- The script range's crate: a prop that hears the damage it takes, by its
-- amount, its damage type and its kind, and its destruction levels (its
-- blueprint names them). Its script's path names the wreck's
-- (range_crate_wreck.lua), which takes over when a script calls
-- EntityService:ActivatePropWreck on it.
local Crate = {}
Crate.__index = Crate

function Crate:create()
    return setmetatable({}, Crate)
end

function Crate:init()
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    MsgSystem:RegisterHandler(self.entity, "OnDestructionLevelChanged")
end

function Crate:OnDamage(message)
    LogService:Log("range: the crate " .. tostring(message:GetEntityId() == self.entity) .. " took " ..
        string.format("%.0f", message:GetDamageValue()) .. " damage of the type " .. message:GetDamageType() ..
        " (kind " .. message:GetType() .. ")")
end

function Crate:OnDestructionLevelChanged(message)
    LogService:Log("range: the crate " .. tostring(message:GetEntityId() == self.entity) .. " reached its level " ..
        message:GetDestructionLevelName())
end

return Crate
