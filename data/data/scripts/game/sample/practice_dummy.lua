-- The sample level's practice dummy: it tells the practice range who it is,
-- and logs the hits it takes (the killing one it does not live to hear).
local Dummy = {}
Dummy.__index = Dummy

function Dummy:create()
    return setmetatable({}, Dummy)
end

function Dummy:init()
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
    Framework.Announce("OnPracticeDummy", { dummy = self.entity })
end

function Dummy:OnDamage(message)
    LogService:Log(self.entity, "practice dummy takes " .. message:GetDamageValue() .. " damage")
end

return Dummy
