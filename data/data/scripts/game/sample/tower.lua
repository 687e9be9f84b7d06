-- The sample level's tower. Its pipelines (build, move, sell, upgrade) call
-- these fourteen functions in turn; each logs the step and returns how many
-- seconds the tower waits before its next step. The tower is hidden while it
-- is built: it shows itself when its building starts. Once it stands (made
-- with the level, or at the end of its building) its turrets look for units
-- and its weapons fire at the units in their reach.
local Tower = {}
Tower.__index = Tower

local DURATIONS = {
    OnTowerCreateEnter = 0.5,
    OnTowerCreateExit = 0.25,
    OnTowerSellEnter = 0.5,
    OnTowerSellExit = 0.25,
    OnTowerMoveStartEnter = 0.5,
    OnTowerMoveStartExit = 0.25,
    OnTowerMoveEndEnter = 0.25,
    OnTowerMoveEndMiddle = 0.25,
    OnTowerMoveEndExit = 0.25,
    OnTowerUpgradeStartEnter = 0.5,
    OnTowerUpgradeStartExit = 0.25,
    OnTowerUpgradeEndEnter = 0.5,
    OnTowerUpgradeEndExit = 0.25,
    OnTowerBoneReset = 0.1,
}

-- The turret that aims each weapon of the sample towers.
local AIMING_TURRETS = {
    basic_gun = "basic_head",
    laser_beam = "laser_head",
    flame_jet = "flame_head",
    artillery_gun = "artillery_head",
    fire_artillery_gun = "fire_artillery_head",
    shockwave_emitter = "shockwave_head",
    rail_gun = "rail_head",
    air_cannon = "air_cannon_head",
    air_laser_beam = "air_laser_head",
    air_missiles = "air_missile_head",
}

function Tower:create()
    return setmetatable({}, Tower)
end

function Tower:init()
    self:StartFighting()
    -- Each tower logs the fences it is the first end of. Its build is the
    -- beacon's to log: the message is out before a new tower's script runs.
    MsgSystem:RegisterHandler(self.entity, "OnTowerConnected")
    -- The enemies' hits: the one that takes its health to 0 destroys it.
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
end

function Tower:OnDamage(message)
    local health = EntityService:GetHealth(self.entity)
    LogService:Log(self.entity, "OnDamage: the tower takes " .. message:GetDamageValue() .. " damage, its health " ..
        health)
    if health <= 0 then
        -- Where it stood, as its build was logged: a player sees which one.
        LogService:Log(self.entity, "OnDamage: the tower falls at " ..
            string.format("%.0f, %.0f", EntityService:GetPositionX(self.entity), EntityService:GetPositionY(self.entity)))
    end
end

function Tower:OnTowerConnected(message)
    if message:GetFirstTowerId() == self.entity then
        LogService:Log(self.entity, "TowerConnectedMsg: a laser fence joins tower " .. message:GetSecondTowerId())
    end
end

-- Once: a weapon started twice would fire twice.
function Tower:StartFighting()
    if self.fighting then
        return
    end
    self.fighting = true
    for _, name in ipairs(WeaponService:GetWeaponNames(self.entity) or {}) do
        local turret = AIMING_TURRETS[name]
        if turret ~= nil and AimService ~= nil and AimService.StartAiming ~= nil then
            AimService:StartAiming(self.entity, turret)
            LogService:Log(self.entity, "StartAiming " .. turret)
        end
        WeaponService:StartShootInRange(self.entity, name)
        LogService:Log(self.entity, "StartShootInRange " .. name)
    end
end

function Tower:Step(name, where)
    local text = name
    if where ~= nil then
        text = text .. " " .. tostring(where)
    end
    LogService:Log(self.entity, text)
    return DURATIONS[name]
end

function Tower:OnTowerCreateEnter()
    EntityService:SetVisible(self.entity, true)
    return self:Step("OnTowerCreateEnter")
end
function Tower:OnTowerCreateExit()
    self:StartFighting()
    return self:Step("OnTowerCreateExit")
end
function Tower:OnTowerSellEnter() return self:Step("OnTowerSellEnter") end
function Tower:OnTowerSellExit()
    -- Sold and paid for: the tower leaves the level (and its cell to the
    -- paths) once this last step is over.
    EntityService:RemoveEntity(self.entity, DURATIONS.OnTowerSellExit)
    return self:Step("OnTowerSellExit")
end
function Tower:OnTowerMoveStartEnter(x, y, z) return self:Step("OnTowerMoveStartEnter", x .. "," .. y .. "," .. z) end
function Tower:OnTowerMoveStartExit(x, y, z) return self:Step("OnTowerMoveStartExit", x .. "," .. y .. "," .. z) end
function Tower:OnTowerMoveEndEnter(x, y, z) return self:Step("OnTowerMoveEndEnter", x .. "," .. y .. "," .. z) end
function Tower:OnTowerMoveEndMiddle(x, y, z) return self:Step("OnTowerMoveEndMiddle", x .. "," .. y .. "," .. z) end
function Tower:OnTowerMoveEndExit(x, y, z) return self:Step("OnTowerMoveEndExit", x .. "," .. y .. "," .. z) end
function Tower:OnTowerUpgradeStartEnter() return self:Step("OnTowerUpgradeStartEnter") end
function Tower:OnTowerUpgradeStartExit() return self:Step("OnTowerUpgradeStartExit") end
function Tower:OnTowerUpgradeEndEnter()
    EntityService:SetVisible(self.entity, true)
    return self:Step("OnTowerUpgradeEndEnter")
end
function Tower:OnTowerUpgradeEndExit()
    -- The upgrade brought new weapons and turrets: they start afresh.
    self.fighting = false
    self:StartFighting()
    return self:Step("OnTowerUpgradeEndExit")
end
function Tower:OnTowerBoneReset() return self:Step("OnTowerBoneReset") end

return Tower
