-- The EMP field: it logs each enemy shell it burns out, once (the field
-- strikes a shell in every step until the shell's end has come through).
local EmpField = {}
EmpField.__index = EmpField

function EmpField:create()
    return setmetatable({ burnt = {} }, EmpField)
end

function EmpField:init()
    MsgSystem:RegisterHandler(self.entity, "OnActivateActiveArmor")
end

function EmpField:OnActivateActiveArmor(message)
    local shell = message:GetDestroyedEntity()
    if self.burnt[shell] then
        return
    end
    self.burnt[shell] = true
    -- The armour that struck is the field, and the shell is over it.
    LogService:Log(self.entity, "OnActivateActiveArmor: the EMP field burns out shell " .. tostring(shell) ..
        " over " .. Framework.Where(message:GetEntityId()))
end

return EmpField
