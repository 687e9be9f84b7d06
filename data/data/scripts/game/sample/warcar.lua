-- The sample warcar. Its mover puts the warcar's methods (ChangeSpline,
-- IsMoving, StartManualAnimation and the rest) into this object at the
-- mover's first update, after init: the script looks for them on a timer
-- and, once they are there, sends the warcar down its road whenever it has
-- come to the road's end, its escorts swaying from the first lap on. From
-- its start its mortar fires at the towers in its reach.
local Warcar = {}
Warcar.__index = Warcar

function Warcar:create()
    return setmetatable({ laps = 0 }, Warcar)
end

function Warcar:init()
    self.timer = EntityService:CreateSequence(self.entity, true, 0.0)
    self.timer:RegisterInterrupt(0.5, "OnTick")
    self.timer:Start()
    WeaponService:StartShootInRange(self.entity, "warcar_mortar")
end

function Warcar:OnTick()
    if self.ChangeSpline == nil or self:IsMoving() then
        return
    end
    self.laps = self.laps + 1
    self:ChangeSpline("sample_warcar_road")
    if self.laps == 1 then
        self:StartManualAnimation("escort_noise")
    end
    LogService:Log(self.entity, "warcar drives its road, lap " .. tostring(self.laps))
end

return Warcar
