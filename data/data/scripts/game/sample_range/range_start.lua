-- The script range: the start of its mission flow, and a mission maker's
-- example of the script services. The block makes one object with
-- Range:create() when the flow starts; the object reaches its block through
-- the field "mission_start". On entering, a timer runs the range's stations
-- one after another, each a few service calls with a log line that says
-- what they did:
--   the cutscene  the HUD hidden, the cutscene stripes shown and the
--                 player's controls taken (but the fast-forward key,
--                 which hurries the cutscene along); the camera flies the range's
--                 node animation, rides the level's spline, flies to the
--                 walker and follows it, then goes back to the player;
--   the dialogs   the commander with his portrait and voice, then the pilot
--                 on the radio;
--   the walker    its skeleton's animation, its team, an effect attached,
--                 detached and destroyed, its behaviours and a sound on it;
--   the sounds    a sound, the music's playlist and volume;
--   formations    drones in the air and buggies on the ground, made by the
--                 script and found again by the find service;
--   the mission   its actions, rewards, dialogs' repetition and medal;
--   the player    the money, the ship, its modes and permissions;
--   the walker's record  its name and group, found by the group, made
--                 immortal and back, its collisions off and on;
--   presentation  the walker's marker, the money bar's highlight, a radio
--                 call taken back, sounds on a bone and a delayed effect;
--   the boss      the sample's boss walks the level's boss graph, its route
--                 shown, hidden, proposed, rejected and accepted, then made
--                 to stand; its script hears where each way point lies;
--   shots         a bolt launched as the walker's, a drone sent to a point;
--   fences        a laser fence between two towers the script builds, one
--                 of them aiming (its script hears its turret);
--   the crate     a prop cracked and wrecked by the script, its wreck's
--                 body let fall;
--   ghost area    switched on under the ship, which turns into its
--                 build-mode ghost, and off again;
--   the clinic    a field medic heals a wounded buggy in a trigger box;
--   the pen       four rail guns joined by laser fences round the spawn
--                 point of the wave that follows the stations: the pen's
--                 watch (range_pen.lua) hears how the path planner opens
--                 the wave's way;
--   the ship      called home: it comes down again at its spawn point.
-- The block's own data (GetData) holds the range control's greetings, from
-- the flow file, and the script's tally once the stations are done: it
-- goes into a save point with the block. The block's machine is "running"
-- while the stations go and "closing" when they are done, which finishes
-- the block. Then the flow goes on to the debrief and the watch
-- (range_debrief.lua, range_watch.lua) and to its end (range_end.lua),
-- which wins the mission.
local Range = {}
Range.__index = Range

local WALKER = "range_walker"
-- The range's opening flight, which the game loads with every level's
-- node animations: its file's path below the data, then its name.
local FLIGHT = "maps/sample_range/camera_flight/range_flight"
local SWEEP = "range_camera_sweep"
local COMMANDER = "DIALOG/range_commander"
local COMMANDER_VOICE = "voice_over/range/dialog_commander"
local PILOT = "DIALOG/range_pilot"
local HUD = "MONEY_BAR|HEALTH_CORE|MINIMAP|MARKERS"
local EXHAUST = "sample_exhaust"
local DRONE = "units/air/small_drone"
local BUGGY = "units/ground/small_buggy"
local FORMATION = "sample_three"
local RAILGUN = "towers/ground_railgun"
local RAILGUN_TOWER = "tower_ground_railgun"
local RAIL_GUN = "rail_gun"
local RAIL_HEAD = "rail_head"
local PINE = "trees/pine"
local TREE_FIRE = "effects/world/tree_fire"
local POST = "range/signal_post"
-- The signal post's hop, a node animation of the range's.
local HOP = "maps/sample_range/camera_flight/range_post_hop"
local BOSS = "range/boss"
-- The level's boss graph (sample_range.navigation) and what blocks a boss's
-- straight step between two of its way points.
local BOSS_GRAPH = "default"
local BOSS_BLOCKERS = "chunk|world"
local BOLT = "units/ammo/enemy_bolt"
local CRATE = "range/crate"
local FENCE_GUN = "range/rail_gun"
local GHOST_AREA = "range/ghost_area"
local MEDIC = "props/field_medic"
local PATIENT = "range/patient"
local CLINIC = "range/clinic"
-- The pen's corners, round the point "range_pen" south-west of the core,
-- 8 units apart.
local PEN = { { -24, -24 }, { -16, -24 }, { -16, -16 }, { -24, -16 } }

-- The stations and the seconds after the start at which each begins.
local STATIONS = {
    { 1, "Cutscene" },
    { 9, "Spline" },
    { 17, "FlyToWalker" },
    { 21, "FollowWalker" },
    { 24, "CutsceneOver" },
    { 25, "Dialogs" },
    { 27, "Animations" },
    { 29, "Teams" },
    { 30, "AttachEffect" },
    { 32, "DetachEffect" },
    { 34, "DestroyEffect" },
    { 35, "Sounds" },
    { 37, "Formations" },
    { 40, "Behaviours" },
    { 41, "Mission" },
    { 42, "Player" },
    { 44, "FindFormations" },
    { 45, "WalkerRecord" },
    { 46, "Presentation" },
    { 47, "Tower" },
    { 49, "TowerOrders" },
    { 50, "Units" },
    { 52, "UnitsDown" },
    { 54, "Bodies" },
    { 56, "Looks" },
    { 57, "Family" },
    { 58, "MissionDetails" },
    { 59, "PlayerDetails" },
    { 60, "HudElements" },
    { 62, "HudElementsHidden" },
    { 63, "EffectForms" },
    { 64, "Messages" },
    { 66, "MessagesHeard" },
    { 67, "BossComes" },
    { 68, "Boss" },
    { 70, "BossPaths" },
    { 74, "BossStops" },
    { 76, "Shots" },
    { 78, "ShotsFlown" },
    { 79, "Fences" },
    { 81, "FencesUp" },
    { 82, "Crate" },
    { 83, "CrateWrecked" },
    { 84, "GhostArea" },
    { 87, "GhostAreaOff" },
    { 88, "WrongArguments" },
    { 89, "Clinic" },
    { 91, "Pen" },
    { 93, "PenClosed" },
    { 96, "ClinicClosed" },
    { 97, "ShipHome" },
    { 100, "Done" },
}

function Range:create()
    return setmetatable({}, Range)
end

function Range:Log(text)
    LogService:Log("range: " .. text)
end

-- The block's data: the greetings of the flow file, one more of the
-- script's own, and one of them picked. A tally there means the range
-- came back from a save point.
function Range:Greet()
    local data = self.mission_start:GetData()
    local had = data:HasRandomString("greeting")
    data:SetRandomString("greeting", "Range control: welcome to the script range.")
    local greetings = data:GetRandomStringList("greeting")
    local greeting = data:GetRandomString("greeting")
    local known = false
    for _, text in ipairs(greetings) do
        known = known or text == greeting
    end
    self:Log(greeting)
    self:Log("the greeting is one of the block's " .. #greetings .. " " .. tostring(had and known) ..
        "; the block is " .. data:GetString("self_id") .. " (named " .. tostring(data:HasString("self_id")) ..
        "), a fresh range " .. tostring(not data:HasInt("stations") and not data:HasFloat("seconds")))
end

function Range:OnRunningEnter(state)
    self:Log("the range's machine runs the stations")
end

-- The tally goes into the block's data; then the block is finished.
function Range:OnClosingEnter(state)
    local data = self.mission_start:GetData()
    data:SetInt("stations", #STATIONS)
    data:SetFloat("seconds", GetLogicTime() - self.startedAt)
    data:SetString("last_station", "Done")
    self:Log("the range's tally: " .. data:GetInt("stations") .. " stations in " ..
        string.format("%.0f", data:GetFloat("seconds")) .. " s, kept " ..
        tostring(data:HasInt("stations") and data:HasFloat("seconds")) .. ", the last " ..
        data:GetString("last_station"))
    self.mission_start:SetFinished()
end

function Range:OnEnter()
    local block = self.mission_start
    block:RegisterHandler("OnCameraAnimationEnded")
    block:RegisterHandler("OnCameraSplineEnded")
    block:RegisterHandler("OnDialogEnd")
    block:RegisterHandler("OnTowerConnected")
    self.startedAt = GetLogicTime()
    self.machine = block:CreateStateMachine()
    self.machine:AddState("running", { enter = "OnRunningEnter", from = "*" })
    self.machine:AddState("closing", { enter = "OnClosingEnter", from = "running" })
    self.machine:ChangeState("running")
    self:Greet()
    self.walker = EntityService:GetEntityByName(WALKER)
    self.timer = block:CreateSequence()
    for _, station in ipairs(STATIONS) do
        self.timer:RegisterInterrupt(station[1], station[2])
    end
    self.timer:Start()
    self:Log("the range starts with the walker " .. tostring(self.walker))
end

-- The cutscene: no HUD, the stripes, no controls but the fast-forward
-- key, and the camera's flight.
function Range:Cutscene()
    GuiService:HideHud(HUD)
    GuiService:ShowCutsceneStripes()
    PlayerService:DisablePlayerInputs()
    -- The player may hurry the cutscene along (the fast-forward key) until
    -- it is over, 23 seconds on.
    MissionService:RewindStart(23000)
    self:Log("the HUD is hidden, the cutscene stripes are shown and the controls are off")
    -- The flight's keys are relative to its start: from a point at the
    -- origin with no turn they are places of the level.
    CameraService:FollowNodeAnimation(FLIGHT, EntityService:GetEntityByName("range_flight_origin"))
    self:Log("the camera flies the node animation " .. FLIGHT .. " looking at " ..
        tostring(CameraService:GetCameraLookAtTarget()))
end

-- A node animation's end names the animation; a flight to an entity ends
-- without a name when the camera arrives.
function Range:OnCameraAnimationEnded(message)
    local name = message:GetNodeAnimationName()
    if name == "" then
        self:Log("the camera has arrived at the walker")
    else
        self:Log("the camera's node animation " .. name .. " has ended")
    end
end

function Range:OnCameraSplineEnded(message)
    self:Log("the camera's spline has ended (" .. message:GetSplineName() .. ")")
end

function Range:Spline()
    CameraService:FollowSpline(SWEEP, 8)
    self:Log("the camera rides the spline " .. SWEEP)
end

function Range:FlyToWalker()
    -- 10 units a second, and it stays where it arrives.
    CameraService:FollowEntity(self.walker, 10, true)
    self:Log("the camera flies to the walker")
end

function Range:FollowWalker()
    -- Two units above the walker's feet, at the player's camera distance.
    CameraService:FollowEntity(self.walker, 0, 0, 2)
    local target = CameraService:GetCameraLookAtTarget()
    self:Log("the camera follows the walker: it looks at " .. target .. ", sees the walker " ..
        tostring(CameraService:HasEntityInFrustum(self.walker)) .. " and through camera_0 " ..
        tostring(CameraService:HasEntityInFrustum(self.walker, "camera_0")) .. " from " ..
        CameraService:GetPlayerCameraOffset() .. " units")
    -- The player's camera narrows to the middle of the ground, then to a box
    -- of the script's own; the offsets of one view and of split screen.
    CameraService:SetCameraLimits("range_walk")
    CameraService:SetCameraLimits(-30, -30, -20, 30, 30, 60)
    CameraService:SetSplitScreenPlayerCameraOffset(24)
    CameraService:SetPlayerCameraOffset(22)
    self:Log("the camera's limits are set and its offsets are " .. CameraService:GetPlayerCameraOffset() ..
        " and " .. CameraService:GetSplitScreenPlayerCameraOffset())
end

function Range:CutsceneOver()
    CameraService:SetPlayerCameraOffset(20)
    CameraService:FollowPlayers()
    GuiService:HideCutsceneStripes()
    GuiService:ShowHud(HUD)
    PlayerService:EnablePlayerInputs()
    MissionService:RewindStop()
    self:Log("the cutscene is over: the camera follows the player and the HUD is back")
end

-- The commander speaks first, with his portrait; the pilot's radio call
-- waits in the queue behind him.
function Range:Dialogs()
    if MissionService:CanPlayDialog("range", COMMANDER, 2) then
        -- Template, text, voice, priority, seconds, infinite, slowdown,
        -- interrupt, seconds it may wait in the queue (0: for ever).
        GuiService:ShowDialog("commander", COMMANDER, COMMANDER_VOICE, 1, 6, false, false, false, 0)
        MissionService:PlayingDialog("range", COMMANDER)
        self:Log("the commander's dialog with his portrait is up")
    end
    GuiService:ShowDialog("radio", PILOT, "", 1, 4, false, false, false, 0)
    self:Log("the commander may speak again at once: " ..
        tostring(MissionService:CanPlayDialog("range", COMMANDER, 2)))
end

function Range:OnDialogEnd(message)
    self:Log("the dialog " .. message:GetDialogId() .. " has ended")
end

-- The walker's skeleton: its walk faster, stopped, then looping again from
-- its middle.
function Range:Animations()
    local walker = self.walker
    AnimationService:StopAnims(walker)
    AnimationService:StartAnim(walker, "walk", true, 1.5)
    local active = AnimationService:IsAnimActive(walker, "walk")
    local seconds = AnimationService:GetAnimDuration(walker, "walk")
    AnimationService:SetAnimLooped(walker, "walk", false)
    AnimationService:StopAnim(walker, "walk")
    AnimationService:StartAnimAt(walker, "walk", true, seconds * 0.5)
    self:Log("the walker's walk lasts " .. string.format("%.2f", seconds) .. " s, was playing " ..
        tostring(active) .. " and plays again " .. tostring(AnimationService:IsAnimActive(walker, "walk")))
    -- The walker as a boss would be: its walk over the walker and what it
    -- owns, slower, then stopped and started again as the range's walk.
    AnimationService:StartBossAnim(walker, "walk", true)
    AnimationService:SetBossAnimFactor(walker, "walk", 0.5)
    local bossSeconds = AnimationService:GetBossAnimDuration(walker, "walk")
    AnimationService:StopBossAnim(walker, "walk")
    AnimationService:StartAnim(walker, "walk", true)
    self:Log("the walker's walk as a boss's lasts " .. string.format("%.2f", bossSeconds) .. " s")
end

function Range:Teams()
    local core = MissionService:GetCoreId()
    local before = TeamService:GetTeam(self.walker)
    TeamService:SetTeam(self.walker, PLAYER_TEAM)
    self:Log("the walker's team goes from " .. before .. " to " .. TeamService:GetTeam(self.walker) ..
        ", on the core's side: " .. tostring(TeamService:IsInTheSameTeam(self.walker, core)))
end

-- An exhaust at the walker's exhaust point: attached, let go (it stays where
-- it was and burns out); then one on the walker itself, destroyed with the
-- walker still there.
function Range:AttachEffect()
    local effect = EffectService:AttachEffect(self.walker, EXHAUST, "exhaust")
    self:Log("the walker carries the effect " .. effect .. ": " ..
        tostring(EffectService:HasEffect(self.walker, EXHAUST)))
end

function Range:DetachEffect()
    EffectService:DetachEffect(self.walker, EXHAUST, "exhaust")
    self:Log("the walker's effect is detached: it carries it " ..
        tostring(EffectService:HasEffect(self.walker, EXHAUST)))
    EffectService:AttachEffect(self.walker, EXHAUST)
end

function Range:DestroyEffect()
    EffectService:DestroyEffect(self.walker, EXHAUST)
    self:Log("the walker's effect is destroyed: it carries it " ..
        tostring(EffectService:HasEffect(self.walker, EXHAUST)))
end

-- A sound of its own, one that follows the walker, and the music: the menu's
-- playlist for a moment, quieter, then the mission's again.
function Range:Sounds()
    SoundService:Play("menu_accept")
    SoundService:Play("lamp_hum", self.walker)
    SoundService:Stop("lamp_hum", self.walker)
    SoundService:ChangePlaylist("music/main_menu")
    SoundService:SetMusicVolume(0.6)
    SoundService:ChangePlaylist("music/mission")
    SoundService:SetMusicVolume(1.0)
    -- The listener at the camera for a moment, then where the game puts it.
    SoundService:SetEarsMode("camera")
    SoundService:SetEarsMode("optimal")
    self:Log("the sounds play: the accept sound lasts " ..
        string.format("%.2f", SoundService:GetSoundDuration("menu_accept")) ..
        " s, the commander's voice follows the dialog's speed " ..
        tostring(SoundService:IsRuntimeFreqRatioControlEnabled(COMMANDER_VOICE)))
end

-- Three drones in formation north-west, three buggies forming up at the
-- walker's body (a ground formation starts at a bone or attachment).
function Range:Formations()
    self.drones = EntityService:SpawnAirFormation("range_air_anchor", DRONE, FORMATION, "enemy")
    self.buggies = EntityService:CreateGroundFormation(BUGGY, FORMATION, self.walker, "body", "enemy")
    self:Log("the script made " .. #self.drones .. " drones in formation and a ground formation led by " ..
        tostring(self.buggies))
end

function Range:Behaviours()
    local walker = self.walker
    BehaviorService:DisableBehaviors(walker)
    BehaviorService:EnableBehaviors(walker)
    BehaviorService:SetCurrentBehavior(walker, "idle")
    -- Events are named by their classes; the wind sways what it reaches.
    BehaviorService:FireEvent(walker, "WindEvent")
    BehaviorService:FireBroadcastEvent("WindEvent")
    BehaviorService:DisableHealing(walker)
    BehaviorService:EnableHealing(walker)
    self:Log("the walker's behaviours were switched off and on and told of an event")
end

function Range:Mission()
    MissionService:DisallowActions("build|sell")
    local refused = not MissionService:IsActionAllowed("build")
    MissionService:AllowActions("build|sell")
    MissionService:ActivateRewards("range_reward")
    self:Log("the actions were refused " .. tostring(refused) .. " and allowed again " ..
        tostring(MissionService:IsActionAllowed("build")) .. "; the medal so far: " ..
        MissionService:GetMissionMedal())
end

function Range:Player()
    local ships = PlayerService:GetSpaceships()
    local ship = ships[1]
    if not Framework.IsValidId(ship) then
        self:Log("there is no player's ship")
        return
    end
    local player = PlayerService:GetPlayerIdBySpaceshipEnt(ship)
    local before = PlayerService:GetMoney(player)
    PlayerService:AddMoney(player, 25)
    PlayerService:AddMoneyForAll(5)
    local after = PlayerService:GetMoney(player)
    PlayerService:SetMoney(player, before)
    PlayerService:SwitchToBuild(ship)
    PlayerService:SwitchToFight(ship)
    PlayerService:SetPermissions(ship, true)
    PlayerService:SetPermission(ship, PP_BUILD_MODE, true)
    self:Log("the player " .. PlayerService:GetPlayersCount() .. " of colour " ..
        tostring(PlayerService:GetPlayerColor(player)) .. " had " .. before .. " money and " .. after ..
        " after the gifts; its ship " .. PlayerService:GetSpaceshipEntByPlayerId(player) ..
        " is the nearest to the walker: " .. tostring(PlayerService:GetNearestSpaceship(self.walker) == ship) ..
        ", may build " .. tostring(PlayerService:GetPermission(ship, PP_BUILD_MODE)))
end

-- The formations' units found again by their blueprints, then taken away.
function Range:FindFormations()
    local drones = FindService:FindEntitiesByBlueprint(DRONE)
    local near = FindService:FindEntitiesByBlueprintInRadius(self.walker, BUGGY, 30)
    local first = FindService:FindEntityByBlueprint(DRONE)
    local walker = FindService:FindEntityByName(WALKER)
    self:Log("the find service sees " .. #drones .. " drones, " .. #near ..
        " buggies near the walker, the first drone " .. tostring(first) .. " and the walker " ..
        tostring(walker == self.walker))
    -- The nearest to the walker, within a reach, and in a ring between two
    -- distances (the farther first); by blueprint, unit type and name.
    local nearest = FindService:FindEntityByBlueprint(self.walker, BUGGY)
    local inReach = FindService:FindEntityByBlueprintInDistance(self.walker, BUGGY, 30)
    local inRing = FindService:FindEntityByBlueprintInDistanceRange(self.walker, DRONE, 200, 1)
    local ground = FindService:FindEntitiesByType("ground_unit")
    local groundNear = FindService:FindEntitiesByTypeInRadius(self.walker, "ground_unit", 30)
    local air = FindService:FindEntityByType(self.walker, "air_unit")
    local airInReach = FindService:FindEntityByTypeInDistance(self.walker, "air_unit", 200)
    local airInRing = FindService:FindEntityByTypeInDistanceRange(self.walker, "air_unit", 200, 1)
    local tooClose = FindService:FindEntityByNameInDistanceRange(self.walker, WALKER, 200, 1)
    local named = FindService:FindEntityByNameInDistance(self.walker, WALKER, 1)
    self:Log("the nearest buggy " .. tostring(nearest == inReach) .. ", a drone in the ring " ..
        tostring(Framework.IsValidId(inRing)) .. ", " .. #ground .. " ground units (" .. #groundNear ..
        " near), the nearest air unit " .. tostring(air == airInReach and air == airInRing) ..
        ", the walker beyond its own ring " .. tostring(not Framework.IsValidId(tooClose)) ..
        " and at its own place " .. tostring(named == self.walker))
    -- A walk over the drones and the ground units, one at a time.
    local walked = 0
    local unit = FindService:FindEntityByBlueprint(DRONE)
    while Framework.IsValidId(unit) do
        walked = walked + 1
        unit = FindService:FindNextEntityByBlueprint(DRONE)
    end
    local typed = 0
    unit = FindService:FindEntityByType("ground_unit")
    while Framework.IsValidId(unit) do
        typed = typed + 1
        unit = FindService:FindNextEntityByType("ground_unit")
    end
    self:Log("the walks met " .. walked .. " drones and " .. typed .. " ground units")
    for _, unit in ipairs(drones) do
        EntityService:RemoveEntity(unit)
    end
    for _, unit in ipairs(FindService:FindEntitiesByBlueprint(BUGGY)) do
        EntityService:RemoveEntity(unit)
    end
end

function Range:WalkerRecord()
    local walker = self.walker
    EntityService:SetGroup(walker, "range_targets")
    local found = FindService:FindEntityByGroup("range_targets")
    local members = FindService:FindEntitiesByGroup("range_targets")
    local named = FindService:FindEntitiesByName(WALKER)
    local byGroupNear = FindService:FindEntitiesByGroupInRadius(walker, "range_targets", 5)
    local byGroupInReach = FindService:FindEntityByGroupInDistance(walker, "range_targets", 5)
    local byGroupInRing = FindService:FindEntityByGroupInDistanceRange(walker, "range_targets", 5, 1)
    local nextInGroup = FindService:FindNextEntityByGroup("range_targets")
    local byName = FindService:FindEntityByName(WALKER)
    local nextByName = FindService:FindNextEntityByName(WALKER)
    self:Log("the walker's group within 5: " .. #byGroupNear .. ", nearest " ..
        tostring(byGroupInReach == walker) .. ", none beyond 1 " .. tostring(not Framework.IsValidId(byGroupInRing)) ..
        ", no second in the group " .. tostring(not Framework.IsValidId(nextInGroup)) .. " nor by the name " ..
        tostring(byName == walker and not Framework.IsValidId(nextByName)))
    EntityService:SetImmortality(walker, true)
    EntityService:SetImmortality(walker, false)
    EntityService:SetHealthBarVisible(walker, true)
    EntityService:DisableCollisions(walker)
    EntityService:EnableCollisions(walker)
    self:Log("the walker is named " .. EntityService:GetName(walker) .. " in the group " ..
        EntityService:GetGroup(walker) .. ": found by its group " .. tostring(found == walker) .. " (" ..
        #members .. " in it, " .. #named .. " by its name)")
end

function Range:Presentation()
    local walker = self.walker
    GuiService:ShowMarker(walker)
    GuiService:HideMarker(walker)
    GuiService:HighlightMoneyBar(true)
    GuiService:HighlightMoneyBar(false)
    -- A call that would stay until hidden, taken back before it shows.
    GuiService:ShowDialog("radio", PILOT, "", 1, 10, true, false, false, 0)
    GuiService:HideDialog(PILOT)
    SoundService:Play("lamp_hum", walker, "turret")
    SoundService:Stop("lamp_hum", walker, "turret")
    SoundService:Play("gui/survival_timer")
    SoundService:Stop("gui/survival_timer")
    EffectService:SpawnDelayedEffect(walker, EXHAUST, 0.5)
    EffectService:DestroyEffectsByBlueprint(walker, EXHAUST)
    self:Log("the walker's marker was shown and hidden, the money bar highlighted and the pilot's call taken back")
end

-- A rail gun of the player's, built by the script beside the walker: the
-- player's towers, its gun and its turret.
function Range:Tower()
    local tower = EntityService:SpawnEntity(RAILGUN, 2, -4, 0, "player")
    self.tower = tower
    local towers = PlayerService:GetAllTowers()
    local near = PlayerService:GetTowersInRadius(self.walker, 10)
    PlayerService:SetTowerSelectable(tower, false)
    PlayerService:SetTowerSelectable(tower, true)
    -- The gun fires at what its turret finds, then at what it sees; it
    -- stops and is made ready again.
    local guns = WeaponService:GetWeaponNames(tower)
    WeaponService:StartShoot(tower, RAIL_GUN)
    local shooting = WeaponService:IsShooting(tower, RAIL_GUN)
    local busy = WeaponService:IsBusy(tower, RAIL_GUN)
    local cooling = WeaponService:IsCooldownActive(tower, RAIL_GUN)
    WeaponService:StopShoot(tower, RAIL_GUN)
    WeaponService:StartShootInSight(tower, RAIL_GUN)
    WeaponService:StopShoot(tower)
    WeaponService:ResetWeapon(tower, RAIL_GUN)
    -- Its head turns to the walker and stops there (keeping its target),
    -- searches, then back to rest.
    AimService:StartAimingTarget(tower, RAIL_HEAD, self.walker)
    AimService:StopAiming(tower, RAIL_HEAD)
    AimService:StartSearching(tower, RAIL_HEAD)
    AimService:StartResetting(tower, RAIL_HEAD)
    self:Log("the script built the tower " .. tostring(tower) .. ": " .. #towers .. " towers stand, " .. #near ..
        " near the walker; its gun " .. tostring(guns[1]) .. " was shooting " .. tostring(shooting) ..
        " (busy " .. tostring(busy) .. ", cooling " .. tostring(cooling) .. ") and is quiet " ..
        tostring(not WeaponService:IsShooting(tower, RAIL_GUN)))
end

-- The mission's hold on its towers: the rail gun locked and unlocked in the
-- build menu, then sold for the player and its price paid back.
function Range:TowerOrders()
    MissionService:LockTowers(RAILGUN_TOWER .. "|tower_air_laser")
    local locked = MissionService:IsTowerLocked(RAILGUN_TOWER)
    MissionService:UnlockTowers(RAILGUN_TOWER .. "|tower_air_laser")
    local ships = PlayerService:GetSpaceships()
    local player = PlayerService:GetPlayerIdBySpaceshipEnt(ships[1])
    local before = PlayerService:GetMoney(player)
    MissionService:RefundTower(self.tower)
    local refunded = PlayerService:GetMoney(player)
    self.mission_start:RegisterHandler("OnTowerSold")
    MissionService:SellTower(self.tower)
    PlayerService:SetMoney(player, before)
    self:Log("the rail gun was locked " .. tostring(locked) .. " and is free again " ..
        tostring(not MissionService:IsTowerLocked(RAILGUN_TOWER)) .. "; its refund paid " ..
        string.format("%.0f", refunded - before) .. " and the tower is sold")
end

-- The sale is told to every block and script that listens.
function Range:OnTowerSold(message)
    self.mission_start:UnregisterHandler("OnTowerSold")
    self:Log("the tower sold is the script's rail gun " .. tostring(message:GetTowerId() == self.tower))
end

-- A buggy of the enemy's, driven by the script: speeds, turning, homing,
-- the level's spline, a walk to the walker and back to its path.
function Range:Units()
    local buggy = EntityService:SpawnEntity(BUGGY, "range_air_anchor", "enemy")
    self.buggy = buggy
    MoveService:StopMove(buggy)
    -- StartMove gives the buggy its blueprint's movement afresh, so the
    -- script's own speeds and turning come after it.
    MoveService:StartMove(buggy)
    MoveService:SetMaxSpeed(buggy, 3)
    MoveService:SetCurrentSpeed(buggy, 1)
    MoveService:SetAcceleration(buggy, 2)
    MoveService:SetAngleSpeed(buggy, 90)
    MoveService:SetGravity(buggy, 1)
    -- A unit takes a homing target only while it homes.
    local before = MoveService:GetHomingTarget(buggy)
    MoveService:SetMoveType(buggy, "homing", true)
    MoveService:SetHomingTarget(buggy, self.walker)
    local homing = MoveService:GetHomingTarget(buggy)
    local turning = MoveService:GetAngleSpeed(buggy)
    MoveService:RotateToTarget(buggy, self.walker)
    local distance = MoveService:DistanceToTarget(buggy)
    MoveService:AddUnitToSpline(SWEEP, buggy)
    MoveService:ChangeLocalSpline(buggy, SWEEP)
    MoveService:ShowSpline(SWEEP, 1, "range")
    MoveService:HideSpline(SWEEP)
    MoveService:MoveStraightTo(buggy, self.walker, true)
    MoveService:SetMoveManual(buggy, true)
    MoveService:SetMoveManual(buggy, false)
    MoveService:BackToPath(buggy)
    MoveService:AddWatchUnitMovement(buggy)
    MoveService:GoingToDeploy(buggy)
    MoveService:DeployEnd(buggy)
    MoveService:FindSpot(buggy, MissionService:GetCoreId())
    MoveService:EscapePlayerAttackers()
    self:Log("the buggy drives at " .. string.format("%.1f", MoveService:GetSpeed(buggy)) .. " turning " ..
        string.format("%.0f", turning) .. ", homes on the walker " .. tostring(homing == self.walker) ..
        " (on no one before it homed " .. tostring(not Framework.IsValidId(before)) .. ") " ..
        string.format("%.1f", distance) .. " away; jumping " ..
        tostring(MoveService:IsJumping(buggy)) .. ", a jump coming " .. tostring(MoveService:JumpIncoming(buggy)) ..
        ", crawling " .. tostring(MoveService:IsCrawling(buggy)) .. ", its path ends " ..
        tostring(MoveService:HasPathEnd(buggy)))
end

-- Three drones in formation brought down the ways a script may: the
-- leader loses control, one falls as a helicopter, one as a fighter; a
-- buggy is blown into a wreck.
function Range:UnitsDown()
    local drones = EntityService:SpawnAirFormation("range_air_anchor", DRONE, FORMATION, "enemy")
    local leader = drones[1]
    -- An air formation is led by its first drone, which flies: its drones
    -- have no leader entity to follow. A ground formation's units follow
    -- their leader, an entity of the formation's own, until let go.
    local airFollows = MoveService:HasFormation(drones[2])
    MoveService:RemoveUnitFromFormation(drones[3])
    EntityService:CreateGroundFormation(BUGGY, FORMATION, self.walker, "body", "enemy")
    local squad = {}
    for _, unit in ipairs(FindService:FindEntitiesByBlueprint(BUGGY)) do
        if MoveService:HasFormation(unit) then
            squad[#squad + 1] = unit
        end
    end
    local buggy = squad[1] or INVALID_ID
    MoveService:RemoveUnitFromFormation(buggy)
    local letGo = not MoveService:HasFormation(buggy)
    MoveService:OutOfControl(leader, 2)
    MoveService:OutOfControlWithNoise(leader, 2)
    MoveService:HelicopterDown(drones[2])
    MoveService:FighterDown(drones[3])
    MoveService:RocketDown(drones[3])
    MoveService:WreckExplosionForce(self.buggy, 1)
    self:Log("the drones fall: an air formation's drone follows a leader entity " .. tostring(airFollows) ..
        "; " .. #squad .. " buggies of a ground formation follow its leader, one no more once let go " ..
        tostring(letGo) .. "; the buggy is a wreck")
    for _, unit in ipairs(squad) do
        EntityService:RemoveEntity(unit)
    end
end

-- The walker's health, its life time and its place: healed, hurt, given a
-- life time that is taken back; turned, moved and scaled.
function Range:Bodies()
    local target = EntityService:SpawnEntity(BUGGY, 10, -6, 0, "enemy")
    self.target = target
    MoveService:StopMove(target)
    EntityService:SetMaxHealth(target, 200)
    EntityService:SetHealth(target, 100)
    local half = EntityService:GetHealthInPercentage(target)
    EntityService:AddHealthInPercentage(target, 25)
    EntityService:AddHealthInUnits(target, -50)
    EntityService:EnableRegeneration(target)
    EntityService:DisableRegeneration(target)
    EntityService:CreateLifeTime(target, 60, "range")
    EntityService:SetLifeTime(target, 30)
    local lifeTime = EntityService:GetLifeTime(target)
    EntityService:RemoveLifeTime(target)
    self:Log("the target's health went from " .. string.format("%.2f", half) .. " of its most to " ..
        string.format("%.0f", EntityService:GetHealth(target)) .. " of " ..
        string.format("%.0f", EntityService:GetMaxHealth(target)) .. "; its life time was " ..
        string.format("%.0f", lifeTime) .. " s and is taken back")
    -- A quarter turn about the up axis, then the walker's own turn.
    EntityService:SetPosition(target, 10, -8, 0)
    EntityService:SetOrientation(target, 0.7071068, 0, 0, 0.7071068)
    EntityService:SetWorldOrientation(target, 0.7071068, 0, 0, 0.7071068)
    EntityService:SetScale(target, 1.5, 1.5, 1.5)
    self:Log("the target stands " .. string.format("%.1f", EntityService:GetDistanceBetween(target, self.walker)) ..
        " from the walker (" .. string.format("%.1f", EntityService:GetDistance2DBetween(target, self.walker)) ..
        " on the ground), at " .. string.format("%.0f", EntityService:GetAngleTo(target, self.walker)) ..
        " degrees to it and " .. string.format("%.0f", EntityService:GetAngleBetween(target, self.walker)) ..
        " between them; in its arc " .. tostring(EntityService:HasInArc(target, self.walker, -180, 180)))
    EntityService:Teleport(target, EntityService:GetEntityByName("range_air_anchor"))
end

-- The walker's looks: its material swapped and given back, a shader value,
-- hidden and shown; the target's type and mesh.
function Range:Looks()
    local walker = self.walker
    EntityService:ChangeMaterial(walker, "Sample/LitOrange")
    local material = EntityService:GetOverridenMaterial(walker)
    EntityService:SetGraphicsUniform(walker, "emissive", 0.5)
    EntityService:SetGraphicsUniform(walker, "tint", 1, 0.5, 0.2, 1)
    EntityService:SetVisible(walker, false)
    EntityService:SetVisible(walker, true)
    local target = self.target
    local sameType = EntityService:CompareType(target, "ground_unit")
    local alike = EntityService:CompareType(target, self.buggy)
    EntityService:ChangeMesh(target, "sample_cube.mesh")
    self:Log("the walker wore " .. material .. "; the target is a " .. EntityService:GetType(target) ..
        " of the blueprint " .. EntityService:GetBlueprintName(target) .. ", a ground unit " ..
        tostring(sameType) .. " like the buggy " .. tostring(alike))
    -- Made an air unit for a moment, then without its type it is no unit
    -- at all; its blueprint's type comes back with the component.
    EntityService:ChangeType(target, "air_unit")
    local flying = EntityService:CompareType(target, "air_unit") and not EntityService:CompareType(target, "ground_unit")
    EntityService:RemoveComponent(target, "TypeComp")
    local untyped = not EntityService:CompareType(target, "ground_unit")
    EntityService:AddComponent(target, "TypeComp")
    self:Log("the target was an air unit for a moment " .. tostring(flying) .. ", had no type " .. tostring(untyped) ..
        " and is a ground unit again " ..
        tostring(EntityService:CompareType(target, "ground_unit")) .. "; it touches the walker " ..
        tostring(EntityService:CheckTriggerIntersection(target, self.walker)))
    EntityService:AddSeparationRegion(target, 2)
    EntityService:RemoveSeparationRegion(target)
end

-- Entities made by the script hold on to others: a drone riding the
-- walker's turret, a second one owned by the walker, the range's group
-- spawned at its markers; collisions by group and by body.
function Range:Family()
    local walker = self.walker
    local rider = EntityService:SpawnAndAttachEntity(DRONE, walker, "turret", "enemy")
    local owned = EntityService:SpawnEntity(DRONE, walker, "enemy")
    -- The owner first, then what it owns. The walker's named children are
    -- those its blueprint makes (the signal post's lamp below is one): a
    -- name given later is the entity's own, not a child's name.
    EntityService:SetParent(walker, owned)
    EntityService:SetName(owned, "range_pet")
    local owns = false
    for _, child in ipairs(EntityService:GetChildren(walker, false)) do
        owns = owns or child == owned
    end
    local unnamed = not Framework.IsValidId(EntityService:GetChild(walker, "range_pet"))
    local parent = EntityService:GetParent(owned)
    EntityService:RemoveChildOwnership(walker, owned)
    EntityService:AttachEntity(owned, walker, "body")
    EntityService:AttachEntity(owned, walker)
    EntityService:DetachEntity(owned)
    -- One drone at each entity of the group "range_markers", then a squad
    -- of them in a group of its own.
    EntityService:SetGroup(EntityService:GetEntityByName("range_air_anchor"), "range_markers")
    EntityService:SpawnEntities(DRONE, "range_markers", "enemy")
    EntityService:SpawnEntities(DRONE, "range_markers", "enemy", "range_squad")
    local squad = FindService:FindEntitiesByGroup("range_squad")
    EntityService:DisableCollisionsByGroup(self.target, "hitbox")
    EntityService:EnableCollisionsByGroup(self.target, "hitbox")
    EntityService:DisableCollision(self.target, "small_buggy.mesh")
    EntityService:EnableCollision(self.target, "small_buggy.mesh")
    -- The target's bodies collide as debris does for a moment, then as a
    -- ground unit again.
    EntityService:ChangePhysicsGroupId(self.target, "debris")
    EntityService:ChangePhysicsGroupId(self.target, "ground_unit")
    self:Log("a drone rides the walker " .. tostring(Framework.IsValidId(rider)) .. "; the walker owns " ..
        EntityService:GetName(owned) .. " " .. tostring(owns) .. " (no named child of its " .. tostring(unnamed) ..
        ") and its parent is the walker " .. tostring(parent == walker) ..
        "; the range's squad has " .. #squad)
    for _, unit in ipairs(squad) do
        EntityService:RemoveEntity(unit)
    end
    EntityService:RemoveEntity(rider)
    EntityService:RemoveEntity(owned)
end

-- The mission's own switches: its lights, the night, the wave paths and
-- parameters, rewards and the record of what happened.
function Range:MissionDetails()
    local light = FindService:FindEntityByBlueprint("sample_light")
    MissionService:SetLightAmbient(light, 0.3, 0.3, 0.35)
    MissionService:SetLightDiffuse(light, 1, 0.95, 0.9)
    MissionService:SetLightSpecular(light, 0.5, 0.5, 0.5)
    MissionService:SetLightDirection(light, -0.4, -0.3, -1)
    local night = MissionService:IsNightMode()
    MissionService:SetNightMode(true)
    local dark = MissionService:IsNightMode()
    MissionService:SetNightMode(night)
    -- The range has no waves: the paths and parameters name none of its own.
    MissionService:ShowWavePath("range")
    MissionService:HideWavePath("range")
    MissionService:SetGroundWaveParameters("range", BUGGY, 1, "", "", "", 2, 1)
    MissionService:SetAirWaveParameters("range", DRONE, 1, "", "", "", 2, 1)
    MissionService:UpdateAllPaths()
    MissionService:InformAboutPathDistanceStart()
    MissionService:InformAboutPathDistanceStop()
    MissionService:RecordEvent(GetLogicTime(), 1)
    MissionService:UnlockAchievement(ACH_KILL_TANK_ID)
    MissionService:RestoreStorePermissions()
    MissionService:RestoreAllPermissions()
    MissionService:CreateInfluence(self.walker)
    MissionService:UpgradeInfluence(self.walker, 4, 2, 1, 0.5)
    self:Log("the level " .. MissionService:GetLevelName() .. " at the difficulty " ..
        MissionService:GetCurrentDifficulty() .. " was dark " .. tostring(dark) .. " and is again " ..
        tostring(MissionService:IsNightMode()) .. "; enemies stand " .. tostring(MissionService:UnitExists("enemy")) ..
        ", in an intermission " .. tostring(MissionService:IsInIntermission()) .. ", the core's weapon " ..
        tostring(MissionService:IsCoreWeaponActive()) .. " and shock wave " ..
        tostring(MissionService:IsCoreShockWaveDamageActive()) .. "; the ships start at " ..
        string.format("%.0f %.0f %.0f", MissionService:GetSpaceshipSpawnPointX(), MissionService:GetSpaceshipSpawnPointY(),
            MissionService:GetSpaceshipSpawnPointZ()))
end

-- The player's ship: the nearest in reach and by mode, its modes by the
-- mission, its spawn point, its selector and its inputs one by one.
function Range:PlayerDetails()
    local ship = PlayerService:GetSpaceships()[1]
    local player = PlayerService:GetPlayerIdBySpaceshipEnt(ship)
    local inReach = PlayerService:GetNearestSpaceshipInRange(self.walker, 100)
    local fighting = PlayerService:GetNearestSpaceshipMode(self.walker, FIGHTER_MODE)
    local building = PlayerService:GetNearestSpaceshipModeInRange(self.walker, BUILD_MODE, 100)
    MissionService:SwitchToGhostMode()
    MissionService:SwitchToFighterMode()
    PlayerService:SetSpaceshipSpawnPoint(ship)
    -- A cooldown of the range's own on the ship's HUD, three seconds long.
    PlayerService:ShowCustomCooldown(ship, "range_reload", 3)
    PlayerService:SetSelectorTarget(player, self.walker)
    PlayerService:SetSelectorVisible(player, true)
    PlayerService:SetSelectorVisible(player, false)
    PlayerService:DisablePlayerInput(ship)
    PlayerService:EnablePlayerInput(ship)
    PlayerService:DisablePlayerInput(ship, INPUT_MASK_BUILD)
    PlayerService:EnablePlayerInput(ship, INPUT_MASK_BUILD)
    -- Ships by player: 0 is the lead player's, 1 the first other player's.
    self:Log("the lead player's ship is the ship " .. tostring(PlayerService:GetSpaceship(0) == ship) ..
        ", a second player's none " .. tostring(not Framework.IsValidId(PlayerService:GetSpaceship(1))) ..
        "; the ship is the nearest in reach " ..
        tostring(inReach == ship) .. ", fighting " .. tostring(fighting == ship) .. ", building " ..
        tostring(Framework.IsValidId(building)) .. ", moving " .. tostring(PlayerService:IsPlayerMoving(ship)))
end

-- HUD elements by their ids: the cutscene's fast-forward text shown with
-- a text of the range's own, the beacon's animation, then both hidden.
function Range:HudElements()
    GuiService:Show("cutscene", "")
    GuiService:ShowSpecific("cutscene.fast_forward", "", 1)
    GuiService:Set("cutscene", "fast_forward", "content", "Range >>")
    GuiService:ShowScalable("common_bottom.beacon", "texture", 1, true)
    GuiService:StartAnimation("common_bottom.beacon", "texture", 2)
    GuiService:StopAnimation("common_bottom.beacon", "texture")
    self:Log("the HUD shows the range's fast-forward text")
end

function Range:HudElementsHidden()
    GuiService:Hide("cutscene.fast_forward", "")
    GuiService:Hide("cutscene", "")
    GuiService:Hide("common_bottom.beacon", "")
    self:Log("the HUD's range elements are hidden")
end

-- Effects by the groups of a blueprint: a pine set burning by its "fire"
-- group, put out, lit again at once and later; the walker's exhaust later,
-- on its body and on its turret, and a spark from the walker to the pine.
function Range:EffectForms()
    -- The signal post goes up first: its script starts before the range
    -- calls it (the next station), and reads the data written here.
    local post = EntityService:SpawnEntity(POST, -2, 6, 0, "")
    self.post = post
    -- The state its machine starts in, once its script has started.
    EntityService:SetInitialLuaState(post, "on_duty")
    local lamp = EntityService:GetChild(post, "range/signal_lamp")
    EntityService:SetInitialDataString(post, "call_sign", "range_post")
    EntityService:SetInitialDataInt(post, "channel", 3)
    EntityService:SetInitialDataFloat(post, "reach", 12.5)
    local pine = EntityService:SpawnEntity(PINE, -8, 6, 0, "")
    self.pine = pine
    EffectService:AttachEffects(pine, "fire")
    local burning = EffectService:HasEffect(pine, TREE_FIRE)
    EffectService:DestroyEffectsByType(pine, "fire")
    local out = not EffectService:HasEffect(pine, TREE_FIRE)
    EffectService:SpawnEffects(pine, "fire")
    EffectService:SpawnDelayedEffects(pine, "fire", 0.5)
    EffectService:AttachDelayedEffects(pine, "fire", 0.5)
    EffectService:AttachDelayedEffect(self.walker, EXHAUST, 0.5)
    EffectService:AttachDelayedEffect(self.walker, EXHAUST, "turret", 0.5)
    EffectService:SpawnDelayedEffects(self.walker, pine, EXHAUST)
    self:Log("the signal post stands with its lamp " .. EntityService:GetBlueprintName(lamp))
    self:Log("the pine burned " .. tostring(burning) .. " and was put out " .. tostring(out) ..
        "; the walker carries its exhaust " .. tostring(EffectService:HasEffect(self.walker, EXHAUST)) .. " until its delay")
end

-- The range's signal post hears a call now, one later and the signal to
-- every script; the post's own object counts them.
function Range:Messages()
    local post = self.post
    -- The post's clock goes: it ticks no more.
    local postObject = EntityService:GetLuaObject(post)
    self.ticks = postObject.ticks
    EntityService:DestroySequence(post, postObject.clock)
    MsgSystem:SendEntityMsg("OnRangeCall", post)
    MsgSystem:SendEntityDelayedMsg("OnRangeCall", post, 0.5)
    -- The post hops once; its script hears the hop end.
    AnimationService:StartNodeAnim(post, HOP, false)
    local hop = AnimationService:GetNodeAnimDuration(post, HOP)
    MsgSystem:SendGlobalDelayedMsg("OnRangeSignal", 0.2)
    MsgSystem:SendGlobalDelayedMsg("OnRangeSignal", { from = "the range" }, 0.4)
    -- The exhausts of the delayed effects have come: the one on the turret
    -- goes by its attachment, the rest by their blueprint.
    local carries = EffectService:HasEffect(self.walker, EXHAUST)
    EffectService:DestroyEffectsByAttachment(self.walker, "turret")
    EffectService:DestroyEffectsByBlueprint(self.walker, EXHAUST)
    self:Log("the range calls its signal post " .. tostring(post) .. ", which hops for " ..
        string.format("%.1f", hop) .. " s; the walker's delayed exhaust came " ..
        tostring(carries) .. " and is gone " .. tostring(not EffectService:HasEffect(self.walker, EXHAUST)))
end

-- The post heard four messages; without its call handler the next call
-- finds no one. Then the leftovers go: the pine dissolves, the target
-- bursts by its pattern, and the ground under the post is culled.
function Range:MessagesHeard()
    local post = self.post
    local heard = EntityService:GetLuaObject(post).heard
    MsgSystem:UnregisterHandler(post, "OnRangeCall")
    MsgSystem:SendEntityMsg("OnRangeCall", post)
    -- No one hears the next hop end, which the range stops halfway.
    EntityService:DestroyAnimationListener(post)
    AnimationService:StartNodeAnim(post, HOP, true)
    AnimationService:StopNodeAnim(post, HOP)
    local culler = EntityService:CullNavMeshUnderEntity(post, 2)
    EntityService:ResetPathPlanner()
    EntityService:DissolveEntitiesInRadius(self.pine, 1)
    EntityService:RequestDestroyPattern(self.target, "default")
    local postObject = EntityService:GetLuaObject(post)
    local ticks = postObject.ticks
    self:Log("the signal post's clock ran " .. tostring(self.ticks > 0) .. " and stays where it stopped " ..
        tostring(ticks == self.ticks) .. " (" .. tostring(self.ticks) .. " ticks)")
    -- The post's machine by its states: the one it is in, and its rest
    -- taken away.
    local duty = postObject.duty
    local had = duty:GetState("resting") ~= nil
    duty:DeleteState("resting")
    self:Log("the signal post's machine is in " .. duty:GetCurrentState() .. "; its rest was there " ..
        tostring(had) .. " and is gone " .. tostring(duty:GetState("resting") == nil))
    -- A clock of the post's that is set back before it ticks, then stopped.
    local spare = EntityService:CreateSequence(post, true, 0.0)
    spare:RegisterInterrupt(0.5, "OnClockTick")
    spare:Start()
    spare:Reset()
    spare:ResetAndStop()
    self:Log("the signal post heard " .. tostring(heard) .. " messages; the ground under it is culled " ..
        tostring(Framework.IsValidId(culler)) .. " and the target bursts")
end

-- The sample's boss, walking the level's boss graph towards the ships'
-- spawn point: it starts on the graph's north-east way point and heads for
-- the one nearest the spawn point, in the south; its route is drawn on the
-- ground. The 6-argument form asks for no proposals of its own. The boss
-- is placed a second before it is set walking.
function Range:BossComes()
    self.boss = EntityService:SpawnEntity(BOSS, 8, 4, 0.5, "enemy")
end

function Range:Boss()
    local boss = self.boss
    local spawn = EntityService:GetEntityByName("player_spawn")
    self.bossGoal = spawn
    -- Arrives within 1 unit of each way point; towers within 4 of its route
    -- are in danger.
    BossMovementService:InitBossMovement(boss, spawn, BOSS_GRAPH, "", 1, 4)
    BossMovementService:ShowPath(boss)
    self.bossAway = EntityService:GetDistanceBetween(boss, spawn)
    self:Log("the boss " .. tostring(boss) .. " walks the boss graph " .. BOSS_GRAPH .. " towards the ships' spawn point, " ..
        string.format("%.1f", self.bossAway) .. " away")
end

-- Its route hidden and shown again; a proposal asked for, rejected (the
-- boss keeps its route), asked for again and accepted.
function Range:BossPaths()
    local boss = self.boss
    BossMovementService:HidePath(boss)
    BossMovementService:ShowPath(boss)
    BossMovementService:RequestBossPath(boss)
    BossMovementService:RejectPath(boss)
    BossMovementService:RequestBossPath(boss)
    BossMovementService:AcceptPath(boss)
    local heard = EntityService:GetLuaObject(boss)
    local away = EntityService:GetDistanceBetween(boss, self.bossGoal)
    self:Log("the boss came nearer the spawn point " .. tostring(away < self.bossAway) .. " (" ..
        string.format("%.1f", away) .. " away)")
    self:Log("the boss's script heard of way points " .. tostring(heard.reports > 0) .. ", the last " ..
        heard.direction)
end

-- Set up again as a boss that looks for a way round what blocks it (its
-- proposals start 3 seconds later, one a second), then moved only by node
-- animations (it has none: it stands), and its movement taken away.
function Range:BossStops()
    local boss = self.boss
    BossMovementService:InitBossMovement(boss, self.bossGoal, BOSS_GRAPH, BOSS_BLOCKERS, 1, 4, 6)
    BossMovementService:SetNodeAnimationMovement(boss)
    local speed = MoveService:GetMaxSpeed(boss)
    BossMovementService:RemoveBossMovement(boss)
    self:Log("the boss stands: it has no feet " .. tostring(speed == 0) .. "; its movement is removed")
    EntityService:RemoveEntity(boss)
end

-- A bolt made by the script and launched as the walker's shot (it flies
-- along the walker's heading and no one is credited); a drone sent to a
-- random point round a place, given as a table of x, y and z.
function Range:Shots()
    local bolt = EntityService:SpawnEntity(BOLT, self.walker, "enemy")
    self.bolt = bolt
    EntityService:SetAmmoDef(bolt, self.walker, BOLT)
    local drone = EntityService:SpawnEntity(DRONE, "range_air_anchor", "enemy")
    self.drone = drone
    MoveService:SetRandomTargetPoint(drone, { x = 10, y = 20, z = 4 }, -1)
    -- A buggy put down at the start of the camera's sweep patrols it: it
    -- stands until the script puts it on the level's spline.
    local patrol = EntityService:SpawnEntity(BUGGY, -12, -8, 0, "enemy")
    self.patrol = patrol
    self.patrolMoving = MoveService:IsMoving(patrol)
    MoveService:ChangeSpline(patrol, SWEEP)
    self:Log("the walker fired a bolt " .. tostring(Framework.IsValidId(bolt)) ..
        " and the drone heads for a point near 10 20, homing on no one " ..
        tostring(not Framework.IsValidId(MoveService:GetHomingTarget(drone))))
end

function Range:ShotsFlown()
    local bolt = self.bolt
    -- A bolt lives a second and a half: it has flown off and gone.
    self:Log("the bolt is gone " .. tostring(not EntityService:IsAlive(bolt)) .. "; the drone flew " ..
        string.format("%.0f", EntityService:GetDistanceBetween(self.drone, EntityService:GetEntityByName("range_air_anchor"))) ..
        " units from its anchor")
    self:Log("the patrol stood before its spline " .. tostring(not self.patrolMoving) .. " and drives it " ..
        tostring(MoveService:IsMoving(self.patrol)) .. "; the drone is on its way " ..
        tostring(MoveService:IsMoving(self.drone)))
    EntityService:RemoveEntity(self.drone)
    EntityService:RemoveEntity(self.patrol)
end

-- Two rail guns of the player's, 8 units apart, joined by a laser fence;
-- the first aims at the walker (its script hears its turret). A crate goes
-- up beside them: its script starts before the range hurts it.
function Range:Fences()
    self.fenceTowers = {
        EntityService:SpawnEntity(FENCE_GUN, 12, -14, 0, "player"),
        EntityService:SpawnEntity(FENCE_GUN, 20, -14, 0, "player"),
    }
    local first, second = self.fenceTowers[1], self.fenceTowers[2]
    local before = MissionService:CheckLaserFence(first, second)
    MissionService:CreateLaserFence(first, second)
    AimService:StartAimingTarget(first, RAIL_HEAD, self.walker)
    self.crate = EntityService:SpawnEntity(CRATE, 8, -8, 1, "")
    self:Log("the rail guns were joined " .. tostring(before) .. " before the fence")
end

function Range:OnTowerConnected(message)
    self:Log("a laser fence joins two towers: the fence is an entity " ..
        tostring(Framework.IsValidId(message:GetLaserFenceId())))
end

function Range:FencesUp()
    local first, second = self.fenceTowers[1], self.fenceTowers[2]
    self:Log("the rail guns are joined " .. tostring(MissionService:CheckLaserFence(first, second)) ..
        " both ways " .. tostring(MissionService:CheckLaserFence(second, first)) .. " by a fence")
    -- No more fences are built here: the range stops listening for them.
    self.mission_start:UnregisterHandler("OnTowerConnected")
    -- The aiming gun's head turns back to rest (its script hears it there);
    -- the guns go once the crate is wrecked.
    AimService:StartResetting(self.fenceTowers[1], RAIL_HEAD)
end

-- The crate blasted below half its health: its script hears the damage
-- and that it cracked.
function Range:Crate()
    DamageService:AddDamage(self.crate, 60, "range_blast")
    self:Log("the range blasts the crate with 60 damage of the type range_blast")
end

-- The crate wrecked by the script: its wreck's script takes the damage
-- type and value given here.
function Range:CrateWrecked()
    EntityService:ActivatePropWreck(self.crate, "range_blast", 40)
    self:Log("the script wrecked the crate " .. tostring(self.crate))
    for _, tower in ipairs(self.fenceTowers) do
        EntityService:RemoveEntity(tower)
    end
end

-- A ghost area under the ship: switched on, it turns the ship into its
-- build-mode ghost; switched off, the ship may fight again.
function Range:GhostArea()
    local ship = PlayerService:GetSpaceship(0)
    self.ship = ship
    local area = EntityService:SpawnEntity(GHOST_AREA, ship, "")
    self.ghostArea = area
    self.shipMode = PlayerService:GetSpaceshipMode(ship)
    EntityService:ActivateGhostArea(area)
    self:Log("the ghost area is on under the ship, which was fighting " .. tostring(self.shipMode == FIGHTER_MODE))
end

function Range:GhostAreaOff()
    local ship = self.ship
    local ghost = PlayerService:GetSpaceshipMode(ship) == BUILD_MODE
    EntityService:DeactivateGhostArea(self.ghostArea)
    EntityService:RemoveEntity(self.ghostArea)
    PlayerService:SwitchToFight(ship)
    self:Log("in the ghost area the ship was a ghost in build mode " .. tostring(ghost) .. "; the area is off")
end

-- What a mistyped script meets: each service answers with its own error
-- line and the range goes on.
function Range:WrongArguments()
    CameraService:FollowSpline("no_such_spline", 5)
    CameraService:SetCameraLimits("no_such_limits")
    CameraService:Teleport(self.walker, "no_such_camera")
    CameraService:FollowEntity(self.walker, 0 / 0, true)
    GuiService:ShowDialog("no_such_template", COMMANDER, "", 1, 2, false, false, false, 0)
    AnimationService:StartAnim(self.walker, "no_such_animation")
    BehaviorService:FireEvent(self.walker, "NoSuchEvent")
    EffectService:AttachEffect(self.walker, "no_such_effect")
    SoundService:Play("no_such_sound")
    FindService:FindEntityByBlueprintInDistance(self.walker, BUGGY, 0 / 0)
    MoveService:FighterDown(self.walker, 0 / 0)
    MissionService:SetChunkAsFinished("no_such_block")
    MissionService:RewindStart(0 / 0)
    MsgSystem:SendEntityMsg("OnRangeCall", self.walker)
    EntityService:AddComponent(self.walker, "NoSuchComp")
    EntityService:AttachEntity(self.post, self.walker, "no_such_bone")
    GuiService:StartAnimation("no_such_element", "texture", 1)
    -- The walker is no ship: the player service says so and answers
    -- UNKNOWN_MODE. A point of no number moves no one.
    local mode = PlayerService:GetSpaceshipMode(self.walker)
    MoveService:SetRandomTargetPoint(self.walker, { x = 0 / 0, y = 0, z = 0 }, -1)
    -- The boss movement checks nothing a script gives it: a graph the level
    -- lacks, or an entity it does not move, is ignored without a word, as
    -- are fences between entities that are no towers, a ghost area that is
    -- none and ammunition of no shot's blueprint.
    BossMovementService:InitBossMovement(self.walker, self.walker, "no_such_graph", "", 1, 4)
    BossMovementService:AcceptPath(self.walker)
    MissionService:CreateLaserFence(self.walker, self.walker)
    EntityService:ActivateGhostArea(self.walker)
    EntityService:SetAmmoDef(self.walker, self.walker, "no_such_ammo")
    local healthOk, healthMessage = pcall(EntityService.SetHealth, EntityService, self.walker, 0 / 0)
    self:Log("the entity service refuses a health of no number: " .. tostring(not healthOk) .. " (" ..
        tostring(healthMessage) .. ")")
    local wreckOk, wreckMessage = pcall(EntityService.ActivatePropWreck, EntityService, self.walker, "range_blast",
        0 / 0)
    local massOk, massMessage = pcall(EntityService.ChangeToDynamic, EntityService, self.walker, -1)
    self:Log("the entity service refuses a wreck's damage of no number: " .. tostring(not wreckOk) .. " (" ..
        tostring(wreckMessage) .. ") and a mass below 0: " .. tostring(not massOk) .. " (" ..
        tostring(massMessage) .. "); the walker's ship mode is unknown " .. tostring(mode == UNKNOWN_MODE))
    self:Log("the wrong arguments were refused and the range goes on")
end

-- The field clinic: the sample's medic, a patient of its side hurt to
-- less than half its health, and a trigger box round them both.
function Range:Clinic()
    self.medic = EntityService:SpawnEntity(MEDIC, -22, 22, 0.5, "enemy")
    local patient = EntityService:SpawnEntity(PATIENT, -20, 22, 0, "enemy")
    self.patient = patient
    MoveService:StopMove(patient)
    EntityService:SetHealth(patient, EntityService:GetMaxHealth(patient) * 0.4)
    self.clinic = EntityService:SpawnEntity(CLINIC, -21, 22, 0, "")
    self:Log("the clinic opens: the patient has " .. string.format("%.0f", EntityService:GetHealth(patient)) ..
        " of " .. string.format("%.0f", EntityService:GetMaxHealth(patient)) .. " health")
end

function Range:ClinicClosed()
    self:Log("the patient leaves the clinic with " .. string.format("%.0f", EntityService:GetHealth(self.patient)) ..
        " health")
    EntityService:RemoveEntity(self.patient)
    EntityService:RemoveEntity(self.medic)
    EntityService:RemoveEntity(self.clinic)
end

-- Four rail guns round the spawn point of the wave that comes after the
-- stations ("range_pen"), each joined to the next by a laser fence. The
-- pen stays: the wave's way out is closed, and the path planner opens it
-- (the pen's watch, range_pen.lua, hears how).
function Range:Pen()
    self.mission_start:RegisterHandler("OnTowerConnected")
    local pen = {}
    for _, corner in ipairs(PEN) do
        pen[#pen + 1] = EntityService:SpawnEntity(RAILGUN, corner[1], corner[2], 0, "player")
    end
    for i, tower in ipairs(pen) do
        MissionService:CreateLaserFence(tower, pen[i % #pen + 1])
    end
    self.pen = pen
    self:Log("the pen's " .. #pen .. " rail guns stand round the wave's spawn point")
end

function Range:PenClosed()
    self.mission_start:UnregisterHandler("OnTowerConnected")
    local pen = self.pen
    local closed = true
    for i, tower in ipairs(pen) do
        closed = closed and MissionService:CheckLaserFence(tower, pen[i % #pen + 1])
    end
    self:Log("the pen is closed " .. tostring(closed))
end

-- Every player's ship comes down again at its spawn point (the player
-- details above set it where the ship then flew), as after a fall.
function Range:ShipHome()
    PlayerService:RespawnSpaceships()
    self:Log("the ship is called home to its spawn point")
end

function Range:Done()
    self:Log("every station is done")
    self.machine:ChangeState("closing")
end

return Range
