-- The script range's crate, wrecked: the wreck's script reads what wrecked
-- it (the damage type and value the wrecking script gave), lets the crate's
-- body fall freely (EntityService:ChangeToDynamic with its mass) and takes
-- it away a few seconds later.
local CrateWreck = {}
CrateWreck.__index = CrateWreck

-- The mass the wreck's body falls with, and how long it lies.
local MASS = 5
local LIE_TIME = 3.0

function CrateWreck:create()
    return setmetatable({}, CrateWreck)
end

function CrateWreck:init()
    local data = EntityService:GetData(self.entity)
    EntityService:ChangeToDynamic(self.entity, MASS)
    LogService:Log("range: the crate is a wreck of type " .. EntityService:GetType(self.entity) .. " (" ..
        tostring(data:GetString("damage_type")) .. " " .. string.format("%.0f", data:GetFloat("damage_value")) ..
        ") and falls with a mass of " .. MASS)
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(LIE_TIME, "OnLain")
    self.timer:Start()
end

function CrateWreck:OnLain()
    EntityService:RemoveEntity(self.entity)
end

return CrateWreck
