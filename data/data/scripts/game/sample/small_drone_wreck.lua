-- A shot-down sample drone: it falls with the speed it flew at, spinning, and
-- is destroyed with its explosion once it has had time to reach the ground.
-- A drone shot down out of every camera's sight just goes, unseen.
local DroneWreck = {}
DroneWreck.__index = DroneWreck

-- Seconds a wreck falls before it is destroyed.
local FALL_TIME = 3.0

function DroneWreck:create()
    return setmetatable({}, DroneWreck)
end

function DroneWreck:init()
    local data = EntityService:GetData(self.entity)
    local damageType = data and data:GetString("damage_type") or ""
    if damageType == "out_of_screen" then
        EntityService:DestroyEntity(self.entity, false)
        EntityService:RemoveEntity(self.entity)
        return
    end
    LogService:Log(self.entity, "the drone's wreck falls (" .. damageType .. ")")
    EntityService:ActivateFallingDownWreck(self.entity, self.entity)
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(FALL_TIME, "OnLanded")
    self.timer:Start()
end

function DroneWreck:OnLanded()
    EntityService:DestroyEntity(self.entity)
end

return DroneWreck
