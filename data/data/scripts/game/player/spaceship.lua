-- The player's spaceship. Its state machine calls these as the ship spawns,
-- fights with one of its four weapons, turns ghost in build mode, charges a
-- shot and dies; each answers how long its phase lasts, in seconds. A phase
-- without a function here lasts no time at all.
local Spaceship = {}
Spaceship.__index = Spaceship

-- How long the ship takes to appear, and to fade into and out of a ghost.
local SPAWN_TIME = 1.0
local GHOST_TIME = 0.25
-- How long a ship shot down stays gone before the new one has appeared at
-- the spawn point.
local RESPAWN_TIME = 3.0

function Spaceship:create()
    return setmetatable({}, Spaceship)
end

function Spaceship:init()
    self.deaths = 0
    MsgSystem:RegisterHandler(self.entity, "OnDamage")
end

-- The enemies' hits on the ship.
function Spaceship:OnDamage(message)
    LogService:Log(self.entity, "OnDamage: the spaceship takes " .. message:GetDamageValue() .. " damage, its health " ..
        EntityService:GetHealth(self.entity))
end

function Spaceship:OnSpawnEnter()
    if self.deaths > 0 then
        LogService:Log(self.entity, "a new spaceship appears at the spawn point")
        return RESPAWN_TIME
    end
    LogService:Log(self.entity, "spaceship appears")
    return SPAWN_TIME
end

function Spaceship:OnSpawnExit()
    return 0
end

function Spaceship:OnDeadEnter()
    self.deaths = self.deaths + 1
    LogService:Log(self.entity, "spaceship destroyed (" .. tostring(self.deaths) .. ")")
    EffectService:SpawnEffect(self.entity, "effects/explosions/unit_explosion")
    return 0
end

-- The wreck is gone (the ship hidden, its body at the spawn point): the new
-- ship is placed at the spawn point and appears there.
function Spaceship:OnDeadIdle()
    PlayerService:TeleportToSpawn(self.entity)
    PlayerService:RespawnSpaceship(self.entity)
    return 0
end

-- The four fighter states, one per weapon, and the four ghost states of the
-- build mode. A ghost builds and does not fight: its laser armour rests
-- until the ship fights again.
for index = 1, 4 do
    Spaceship["OnFight" .. index .. "Enter"] = function(self)
        BehaviorService:FireEvent(self.entity, "ActiveSpacehipLaserArmorEvent")
        return 0
    end
    Spaceship["OnGhost" .. index .. "Enter"] = function(self)
        BehaviorService:FireEvent(self.entity, "DeactiveSpacehipLaserArmorEvent")
        return GHOST_TIME
    end
    Spaceship["OnGhost" .. index .. "Exit"] = function(self)
        return GHOST_TIME
    end
end

function Spaceship:OnChargeEnter()
    return 0
end

-- The bombs' charge slows the world to a quarter of its pace and greys the
-- picture while it is held; it fades in and out quickly.
function Spaceship:GetTimeWarpParams()
    return {
        desaturation = 0.8,
        brightness = 0.9,
        contrast = 1.1,
        bloom_scale = 1.5,
        time_factor = 0.25,
        fade_in_time = 0.2,
        fade_out_time = 0.5,
        delay = 0,
    }
end

-- Seconds before the next time warp, shared by both players.
function Spaceship:GetBombParams()
    return { cooldown = 10 }
end

-- Seconds before the next EMP charge of the missiles.
function Spaceship:GetEmpParams()
    return { cooldown = 8 }
end

function Spaceship:OnWeaponChargeStart(name)
    LogService:Log(self.entity, "charge of the " .. name .. " begins")
end

-- The laser's gravity hole may be placed again this many seconds after one
-- was released.
function Spaceship:GetLaserParams()
    return { cooldown = 5 }
end

return Spaceship
