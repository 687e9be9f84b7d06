-- The script range: the start of its mission flow, and a mission maker's
-- example of the script services. The block makes one object with
-- Range:create() when the flow starts; the object reaches its block through
-- the field "mission_start". On entering, a timer runs the range's stations
-- one after another, each a few service calls with a log line that says
-- what they did:
--   the cutscene  the HUD hidden, the cutscene stripes shown and the
--                 player's controls taken; the camera flies the range's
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
--                 call taken back, sounds on a bone and a delayed effect.
-- Then the flow goes on to its end, which wins the mission.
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
    { 47, "WrongArguments" },
    { 49, "Done" },
}

function Range:create()
    return setmetatable({}, Range)
end

function Range:Log(text)
    LogService:Log("range: " .. text)
end

function Range:OnEnter()
    local block = self.mission_start
    block:RegisterHandler("OnCameraAnimationEnded")
    block:RegisterHandler("OnCameraSplineEnded")
    block:RegisterHandler("OnDialogEnd")
    self.walker = EntityService:GetEntityByName(WALKER)
    self.timer = block:CreateSequence()
    for _, station in ipairs(STATIONS) do
        self.timer:RegisterInterrupt(station[1], station[2])
    end
    self.timer:Start()
    self:Log("the range starts with the walker " .. tostring(self.walker))
end

-- The cutscene: no HUD, the stripes, no controls, and the camera's flight.
function Range:Cutscene()
    GuiService:HideHud(HUD)
    GuiService:ShowCutsceneStripes()
    PlayerService:DisablePlayerInputs()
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

-- What a mistyped script meets: each service answers with its own error
-- line and the range goes on.
function Range:WrongArguments()
    CameraService:FollowSpline("no_such_spline", 5)
    CameraService:SetCameraLimits("no_such_limits")
    CameraService:FollowEntity(self.walker, 0 / 0, true)
    GuiService:ShowDialog("no_such_template", COMMANDER, "", 1, 2, false, false, false, 0)
    AnimationService:StartAnim(self.walker, "no_such_animation")
    local ok, message = pcall(BehaviorService.FireEvent, BehaviorService, self.walker, "NoSuchEvent")
    self:Log("the behaviours refuse an event of no class: " .. tostring(not ok) .. " (" .. tostring(message) .. ")")
    EffectService:AttachEffect(self.walker, "no_such_effect")
    SoundService:Play("no_such_sound")
    self:Log("the wrong arguments were refused and the range goes on")
end

function Range:Done()
    self:Log("every station is done")
    self.mission_start:SetFinished()
end

return Range
