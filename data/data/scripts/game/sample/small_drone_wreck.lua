-- A shot-down sample drone: it falls with the speed it flew at, spinning, and
-- is destroyed with its explosion once it has had time to reach the ground.
-- A drone shot down out of every camera's sight just goes, unseen. The game
-- says when the wreck starts to fall (OnFallingDown), when it comes down on
-- the ground or a building (OnImpact) and when it falls on a ground unit or
-- the core (OnGroundUnitTouch); the last two come again as it bounces and
-- are logged once.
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
    MsgSystem:RegisterHandler(self.entity, "OnFallingDown")
    MsgSystem:RegisterHandler(self.entity, "OnImpact")
    MsgSystem:RegisterHandler(self.entity, "OnGroundUnitTouch")
    EntityService:ActivateFallingDownWreck(self.entity, self.entity)
    self.timer = EntityService:CreateSequence(self.entity, false, 0.0)
    self.timer:RegisterInterrupt(FALL_TIME, "OnLanded")
    self.timer:Start()
end

function DroneWreck:OnFallingDown(message)
    local wreck = message:GetEntityId()
    LogService:Log(self.entity, string.format("OnFallingDown: the drone's wreck drops from (%.0f, %.0f), %.1f up",
        EntityService:GetPositionX(wreck), EntityService:GetPositionY(wreck), EntityService:GetPositionZ(wreck)))
end

-- Logs a line once for the wreck, with where it is.
function DroneWreck:LogOnce(key, text, wreck)
    if self[key] then
        return
    end
    self[key] = true
    LogService:Log(self.entity, text .. Framework.Where(wreck))
end

function DroneWreck:OnImpact(message)
    self:LogOnce("struck", "OnImpact: the drone's wreck comes down at ", message:GetEntityId())
end

function DroneWreck:OnGroundUnitTouch(message)
    self:LogOnce("touched", "OnGroundUnitTouch: the drone's wreck falls on a unit at ", message:GetEntityId())
end

function DroneWreck:OnLanded()
    EntityService:DestroyEntity(self.entity)
end

return DroneWreck
