-- The sample level's fire: forty seconds into the level a burning hit
-- (damage of the type "fire") strikes the lone pine named below, which
-- catches fire, burns for its burning time and ends up charred.
local PineFire = {}
PineFire.__index = PineFire

local PINE = "sample_lit_pine"
local FIRE_SECONDS = 40.0

function PineFire:create()
    return setmetatable({}, PineFire)
end

function PineFire:init()
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(FIRE_SECONDS, "OnFire")
    self.timer:Start()
end

function PineFire:OnFire()
    local pine = EntityService:GetEntityByName(PINE)
    if not Framework.IsValidId(pine) then
        LogService:Log(self.entity, "no pine " .. PINE .. " to set alight")
        return
    end
    LogService:Log(self.entity, "a burning hit strikes the pine " .. pine)
    DamageService:AddDamage(pine, 5, "fire")
end

return PineFire
