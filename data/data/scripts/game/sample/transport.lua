-- The sample transport. The wave hangs a cargo unit at the transport's hook
-- and tells the script a little later (OnAttachCargo); near the drop point
-- it tells the script to let the cargo go (OnDropCargo). The script keeps
-- the cargo's id and says what happens, and where the transport (the unit
-- each message names) is.
--
-- A unit's movement runs in its node's own frame, which for the hanging
-- cargo is the hook's: left on, its path and floor check would walk it away
-- from the hook and pin it in mid-air. The cargo therefore hangs with its
-- movement off; the drop takes it off the hook, turns back on what it moved
-- by, and lets it sink to the ground, where its path from the drop point
-- starts.
local Transport = {}
Transport.__index = Transport

-- The movement types a cargo unit may walk by besides its path.
local CARGO_MOVE_TYPES = {
    "separation", "floor_check", "jump", "look_for_spot", "unit_slow_down",
}

function Transport:create()
    return setmetatable({}, Transport)
end

function Transport:init()
    MsgSystem:RegisterHandler(self.entity, "OnAttachCargo")
    MsgSystem:RegisterHandler(self.entity, "OnDropCargo")
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
end

function Transport:OnAttachCargo(message)
    self.cargo = message:GetCargoEntity()
    self.cargo_moves = {}
    for _, name in ipairs(CARGO_MOVE_TYPES) do
        if MoveService:IsMoveTypeOn(self.cargo, name) then
            table.insert(self.cargo_moves, name)
        end
    end
    MoveService:ClearAllMoveTypes(self.cargo)
    LogService:Log(self.entity, "transport carries cargo " .. tostring(self.cargo) .. " from " ..
        Framework.Where(message:GetEntityId()))
end

function Transport:OnDropCargo(message)
    if self.cargo == nil then
        return
    end
    EntityService:DetachEntity(self.cargo)
    for _, name in ipairs(self.cargo_moves) do
        MoveService:SetMoveType(self.cargo, name, true)
    end
    -- Down to the ground: the floor check only holds a unit already near it.
    MoveService:SetMoveType(self.cargo, "downward", true)
    -- Its path from the drop point: hanging, the cargo may have run past
    -- the path's end, which switched the following off.
    MoveService:SetMoveType(self.cargo, "path_follow", true)
    LogService:Log(self.entity, "transport drops cargo " .. tostring(self.cargo) .. " at " ..
        Framework.Where(message:GetEntityId()))
    self.cargo = nil
end

-- Every hit the transport takes is logged with its health's fall, and its
-- end when the health is gone.
function Transport:OnDamage(message)
    local before = self.health or EntityService:GetMaxHealth(self.entity)
    local health = EntityService:GetHealth(self.entity)
    if health < before then
        LogService:Log(self.entity, "OnDamage: the transport's health falls from " .. before .. " to " .. health)
        if health <= 0 then
            LogService:Log(self.entity, "OnDamage: the transport is shot down")
        end
    end
    self.health = health
end

return Transport
