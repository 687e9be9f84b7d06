-- The sample level's fire and splash. Thirty seconds into the level a
-- burning hit (damage of the type "fire") strikes the lone pine north of
-- the pond, which catches fire, burns and ends up charred; four seconds
-- later a stone drops from above into the pond, splashes as it comes into
-- the water and sets the simulated water rippling around it.
local PineAndPond = {}
PineAndPond.__index = PineAndPond

local PINE = "sample_lit_pine"
local FIRE_SECONDS = 30.0
local DROP_SECONDS = 34.0
-- Where the stone is let go: 2 units above the pond's west part, inside the
-- ghost area's ring and clear of the buoy.
local DROP_SPOT = { 14.5, 4.5, 2.0 }

function PineAndPond:create()
    return setmetatable({}, PineAndPond)
end

function PineAndPond:init()
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(FIRE_SECONDS, "OnFire")
    self.timer:RegisterInterrupt(DROP_SECONDS, "OnDrop")
    self.timer:Start()
end

function PineAndPond:OnFire()
    local pine = EntityService:GetEntityByName(PINE)
    if not Framework.IsValidId(pine) then
        LogService:Log(self.entity, "no pine " .. PINE .. " to set alight")
        return
    end
    LogService:Log(self.entity, "a burning hit strikes the pine " .. pine)
    DamageService:AddDamage(pine, 5, "fire")
end

function PineAndPond:OnDrop()
    local x, y, z = DROP_SPOT[1], DROP_SPOT[2], DROP_SPOT[3]
    local stone = EntityService:SpawnEntity("sample_pond_stone", x, y, z, "neutral")
    LogService:Log(self.entity, "a stone " .. tostring(stone) .. " drops into the pond")
end

return PineAndPond
