-- The script range's crate: a prop that hears its destruction levels (its
-- blueprint names them). Its script's path names the wreck's
-- (range_crate_wreck.lua), which takes over when a script calls
-- EntityService:ActivatePropWreck on it.
local Crate = {}
Crate.__index = Crate

function Crate:create()
    return setmetatable({}, Crate)
end

function Crate:init()
    MsgSystem:RegisterHandler(self.entity, "OnDestructionLevelChanged")
end

function Crate:OnDestructionLevelChanged(message)
    LogService:Log("range: the crate " .. tostring(message:GetEntityId() == self.entity) .. " reached its level " ..
        message:GetDestructionLevelName())
end

return Crate
