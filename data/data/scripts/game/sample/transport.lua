-- The sample transport. The wave hangs a cargo unit at the transport's hook
-- and tells the script a little later (OnAttachCargo); near the drop point
-- it tells the script to let the cargo go (OnDropCargo). The script keeps
-- the cargo's id and says what happens.
local Transport = {}
Transport.__index = Transport

function Transport:create()
    return setmetatable({}, Transport)
end

function Transport:init()
    MsgSystem:RegisterHandler(self.entity, "OnAttachCargo")
    MsgSystem:RegisterHandler(self.entity, "OnDropCargo")
end

function Transport:OnAttachCargo(message)
    self.cargo = message:GetCargoEntity()
    LogService:Log(self.entity, "transport carries cargo " .. tostring(self.cargo))
end

function Transport:OnDropCargo(message)
    if self.cargo == nil then
        return
    end
    LogService:Log(self.entity, "transport drops cargo " .. tostring(self.cargo))
    self.cargo = nil
end

return Transport
