-- The warcar's mortar shell: it says where it lands, on the tower the
-- mortar fired at; the mortar's tracer runs to it until it bursts.
local WarcarShell = {}
WarcarShell.__index = WarcarShell

function WarcarShell:create()
    return setmetatable({}, WarcarShell)
end

function WarcarShell:init()
    LogService:Log(self.entity, string.format("warcar shell lands at (%.0f, %.0f)",
        EntityService:GetPositionX(self.entity), EntityService:GetPositionY(self.entity)))
end

return WarcarShell
