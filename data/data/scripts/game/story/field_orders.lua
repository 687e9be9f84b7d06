-- The orders the enemy's waves get as they come, in the story mission. The
-- observer hears every wave's start and end:
-- - as the first wave comes, the commander warns of it on the radio;
-- - the siege artillery is ordered to attack the players' tower nearest to
--   it: it leaves its path for a shooting spot beside it from which that
--   tower is in its reach, stops there and shells it (the path planner
--   looks for the spot every second until it has one);
-- - the ambush's road south from the north-west corner is blocked, so each
--   of its buggies is sent to the breach west of the core ("breach"): no
--   planned path leads there, so the buggy becomes an injected wave of its
--   own on a dynamic path round the wall.
local FieldOrders = {}
FieldOrders.__index = FieldOrders

local ARTILLERY = "units/ground/siege_artillery"
local BUGGY = "units/ground/small_buggy"
-- How far from its spawn point a buggy of the ambush is still looked for.
local AMBUSH_REACH = 12

function FieldOrders:create()
    return setmetatable({ ordered = {}, spotted = {}, ambush = false }, FieldOrders)
end

function FieldOrders:OnEnter()
    local data = self.observer:GetData()
    self.breach = data:GetString("breach")
    self.breachReach = data:GetFloat("breach_reach")
    self.observer:RegisterHandler("OnWaveStarted")
    self.observer:RegisterHandler("OnWaveEnded")
    self.sequence = self.observer:CreateSequence(true, 0.0)
    self.sequence:RegisterInterrupt(1.0, "GiveOrders")
    self.sequence:Start()
end

function FieldOrders:OnWaveStarted(message)
    local wave = message:GetWaveName()
    LogService:Log("The field orders: wave " .. wave .. " comes")
    if wave == "first_wave" then
        GuiService:ShowDialog("radio", "DIALOG/story_first_wave", "voice_over/sample/dialog_briefing", 1, 6, false,
            false, false, 0)
    elseif wave == "ambush_wave" then
        self.ambush = true
    end
end

function FieldOrders:OnWaveEnded(message)
    LogService:Log("The field orders: wave " .. message:GetWaveName() .. " is over")
end

function FieldOrders:GiveOrders()
    for _, unit in ipairs(FindService:FindEntitiesByBlueprint(ARTILLERY)) do
        self:OrderArtillery(unit)
    end
    if self.ambush then
        local spawn = FindService:FindEntityByName("ambush_spawn")
        for _, unit in ipairs(FindService:FindEntitiesByBlueprintInRadius(spawn, BUGGY, AMBUSH_REACH)) do
            if not self.ordered[unit] then
                self.ordered[unit] = true
                MoveService:MoveTo(unit, self.breach, self.breachReach)
                LogService:Log(unit, "The field orders: the ambush's buggy " .. unit .. " goes round the wall to " ..
                    self.breach)
            end
        end
    end
end

function FieldOrders:OrderArtillery(unit)
    if not EntityService:IsAlive(unit) then
        return
    end
    if not self.ordered[unit] then
        local tower = FindService:FindEntityByType(unit, "tower")
        if tower ~= INVALID_ID then
            self.ordered[unit] = true
            MoveService:FindArtillerySpot(unit, tower)
            LogService:Log(unit, "The field orders: the artillery " .. unit .. " is to shell the tower " .. tower)
        end
    elseif not self.spotted[unit] and MoveService:IsMoveTypeOn(unit, "spot_move") then
        self.spotted[unit] = true
        LogService:Log(unit, string.format("The field orders: the artillery %d leaves its path for its spot at " ..
            "(%.0f, %.0f)", unit, EntityService:GetPositionX(unit), EntityService:GetPositionY(unit)))
    end
end

return FieldOrders
