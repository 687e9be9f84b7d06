-- The script range's boss: it walks where the boss movement leads it (the
-- range's script sets that up with BossMovementService). At every way
-- point the movement tells the boss's script, by "OnPathBossData", how far
-- the next point lies, at what turn and on which side of the boss, so that
-- a boss's script can play the walk that fits; this one logs it and keeps
-- the count the range's script reads (EntityService:GetLuaObject).
local Boss = {}
Boss.__index = Boss

local DIRECTIONS = {
    [UNDEFINED] = "undefined",
    [FORWARD] = "forward",
    [BACKWARD] = "backward",
    [LEFT] = "left",
    [RIGHT] = "right",
}

function Boss:create()
    return setmetatable({ reports = 0, direction = "none" }, Boss)
end

function Boss:init()
    MsgSystem:RegisterHandler(self.entity, "OnPathBossData")
end

function Boss:OnPathBossData(message)
    self.reports = self.reports + 1
    self.direction = DIRECTIONS[message:GetDirection()] or "unknown"
    -- Every report comes from the boss movement's own update.
    local kind = message:GetUpdateType() == BOSS_SYSTEM_UPDATE and "the system's" or "a manual"
    LogService:Log("range: the boss " .. tostring(message:GetEntityId() == self.entity) .. " heads " ..
        self.direction .. " to a way point " .. string.format("%.1f", message:GetDistance()) ..
        " units on (" .. tostring(message:GetBossDistance()) .. " from the boss), turning " ..
        string.format("%.0f", message:GetAngle()) .. " degrees, by " .. kind .. " update")
end

return Boss
