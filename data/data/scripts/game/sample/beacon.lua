-- The sample level's beacon. The Lua manager makes one object per beacon
-- entity with Beacon:create() and starts it with init(); the object's field
-- "entity" is the beacon's entity id. The beacon announces itself with a
-- global message, which reaches every script that registered the name (the
-- beacon included) at the next router update.
local Beacon = {}
Beacon.__index = Beacon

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
    LogService:Log(self.entity, "beacon is up")
    Framework.Announce("OnBeaconCall", { from = self.entity })
end

-- The global message: its value is the table the sender gave.
function Beacon:OnBeaconCall(message)
    local call = message:GetObject()
    LogService:Log(self.entity, "beacon heard the call of " .. tostring(call.from))
end

function Beacon:OnDestroy(message)
    LogService:Log(self.entity, "beacon stood for " .. tostring(Framework.Since(self.startTime)) .. " s")
end

return Beacon
