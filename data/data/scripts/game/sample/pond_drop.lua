-- The sample level's splash: thirty seconds into the level a stone drops
-- from above into the pond, splashes as it comes into the water and sets
-- the simulated water rippling around it.
local PondDrop = {}
PondDrop.__index = PondDrop

local DROP_SECONDS = 30.0
-- Where the stone is let go: 2 units above the pond's west part, inside the
-- ghost area's ring and clear of the buoy, over cells the water simulates.
local DROP_SPOT = { 14.5, 4.5, 2.0 }

function PondDrop:create()
    return setmetatable({}, PondDrop)
end

function PondDrop:init()
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(DROP_SECONDS, "OnDrop")
    self.timer:Start()
end

function PondDrop:OnDrop()
    local x, y, z = DROP_SPOT[1], DROP_SPOT[2], DROP_SPOT[3]
    local stone = EntityService:SpawnEntity("sample_pond_stone", x, y, z, "neutral")
    LogService:Log(self.entity, "a stone " .. tostring(stone) .. " drops into the pond")
end

return PondDrop
