-- A game rule the story mission's start adds: while the enemies' command
-- car stands, its convoy keeps the car's pace. Twice a second every enemy
-- ground unit of the convoy's kinds that runs faster than PACE of its own
-- top speed is slowed to it; when the rule is taken away (the car has
-- fallen) the units still alive get their own speed back. Each change is
-- logged with the unit's speeds.
local ConvoyPace = {}
ConvoyPace.__index = ConvoyPace

local PACE = 0.5
-- The siege artillery rolls slower than the car already and is left alone.
local KINDS = { "units/ground/small_buggy" }

function ConvoyPace:create()
    -- Own top speeds of the units slowed, by entity id.
    return setmetatable({ own = {} }, ConvoyPace)
end

function ConvoyPace:OnEnter()
    self.sequence = self.observer:CreateSequence(true, 0.0)
    self.sequence:RegisterInterrupt(0.5, "HoldPace")
    self.sequence:Start()
    LogService:Log("The convoy keeps its command car's pace")
end

function ConvoyPace:HoldPace()
    for _, kind in ipairs(KINDS) do
        local units = FindService:FindEntitiesByBlueprint(kind)
        for _, unit in ipairs(units) do
            if self.own[unit] == nil and EntityService:IsAlive(unit) then
                local speed = MoveService:GetMaxSpeed(unit)
                self.own[unit] = speed
                MoveService:SetSpeed(unit, speed * PACE)
                LogService:Log(unit, string.format("The convoy's pace: unit %d slowed from speed %.2f to %.2f", unit,
                    speed, MoveService:GetMaxSpeed(unit)))
            end
        end
    end
end

function ConvoyPace:OnExit()
    self.sequence:Stop()
    for unit, speed in pairs(self.own) do
        if EntityService:IsAlive(unit) then
            MoveService:SetSpeed(unit, speed)
            LogService:Log(unit, string.format("The convoy's pace is lifted: unit %d back to speed %.2f", unit,
                MoveService:GetMaxSpeed(unit)))
        end
    end
    LogService:Log("The convoy no longer keeps its command car's pace")
end

return ConvoyPace
