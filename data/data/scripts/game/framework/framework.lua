-- Helpers every mission script may use. Framework scripts run once when a
-- mission's Lua state is set up, after the game's classes and globals are
-- bound, so GetLogicTime and INVALID_ID exist here.
-- The game finds them by their "framework" folder below another folder of
-- the scripts (here "game/framework/").
Framework = Framework or {}

-- Whether an entity id names an entity: the engine hands scripts
-- INVALID_ID (4294967295, never -1) for "none".
function Framework.IsValidId(id)
    return id ~= nil and id ~= INVALID_ID
end

-- The logic seconds passed since a time taken earlier with GetLogicTime.
function Framework.Since(startTime)
    return GetLogicTime() - startTime
end

-- Sends a global message: at the next router update every entity script
-- that registered the name gets it (in the function of that name, else in
-- its OnGlobalMsg), with the value readable through message:GetObject().
function Framework.Announce(name, value)
    if value == nil then
        MsgSystem:SendGlobalMsg(name)
    else
        MsgSystem:SendGlobalMsg(name, value)
    end
end

-- Where an entity stands on the ground, for a log line: "(x, y)".
function Framework.Where(entity)
    return string.format("(%.0f, %.0f)", EntityService:GetPositionX(entity), EntityService:GetPositionY(entity))
end

-- The time the mission's scripts were set up, for Framework.Since.
Framework.startTime = GetLogicTime()
