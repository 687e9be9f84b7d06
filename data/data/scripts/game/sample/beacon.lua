-- The sample level's beacon. The Lua manager makes one object per beacon
-- entity with Beacon:create() and starts it with init(); the object's field
-- "entity" is the beacon's entity id. In the first mission, after the first
-- tower a player builds, it shows the controls page. The beacon announces itself with a
-- global message, which reaches every script that registered the name (the
-- beacon included) at the next router update.
local Beacon = {}
Beacon.__index = Beacon

-- The level whose beacon shows the controls page.
local FIRST_MISSION = "sample"

function Beacon:create()
    return setmetatable({}, Beacon)
end

function Beacon:init()
    self.startTime = GetLogicTime()
    -- The level starts with money for a few towers, and with the players'
    -- money, the core's health, the minimap and the world markers on the HUD.
    PlayerService:SetMoneyForAll(1300)
    GuiService:ShowHud("MONEY_BAR|HEALTH_CORE|MINIMAP|MARKERS")
    MsgSystem:RegisterHandler(self.entity, "OnBeaconCall")
    MsgSystem:RegisterHandler(self.entity, "OnDestroy")
    MsgSystem:RegisterHandler(self.entity, "OnTowerBuild")
    MsgSystem:RegisterHandler(self.entity, "OnHudControlsClosedMsg")
    self.controlsShown = false
    LogService:Log(self.entity, "beacon is up")
    Framework.Announce("OnBeaconCall", { from = self.entity })
end

-- The global message: its value is the table the sender gave.
function Beacon:OnBeaconCall(message)
    local call = message:GetObject()
    LogService:Log(self.entity, "beacon heard the call of " .. tostring(call.from))
end

-- Every tower a player builds, where it stands, with what the first player
-- has left once it is paid.
function Beacon:OnTowerBuild(message)
    local tower = message:GetTowerId()
    local text = "TowerBuildMsg: tower " .. tostring(tower) .. " is built at " ..
        string.format("%.0f, %.0f", EntityService:GetPositionX(tower), EntityService:GetPositionY(tower))
    local ships = PlayerService:GetSpaceships()
    if ships ~= nil and ships[1] ~= nil then
        local player = PlayerService:GetPlayerIdBySpaceshipEnt(ships[1])
        text = text .. ", the first player's money: " .. tostring(PlayerService:GetMoney(player))
    end
    LogService:Log(self.entity, text)
    -- The first tower of the first mission: the player has flown, fought
    -- and built, and gets the page of every control once, which holds
    -- until the player closes it.
    if not self.controlsShown and MissionService:GetLevelName() == FIRST_MISSION then
        self.controlsShown = true
        GuiService:ShowControlsScreen()
        LogService:Log(self.entity, "the controls page comes after the first tower")
    end
end

function Beacon:OnHudControlsClosedMsg(message)
    LogService:Log(self.entity, "the player has closed the controls page")
end

function Beacon:OnDestroy(message)
    LogService:Log(self.entity, "beacon stood for " .. tostring(Framework.Since(self.startTime)) .. " s")
end

return Beacon
