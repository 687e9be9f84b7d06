-- The end of the sample level's mission flow. The block makes one object
-- with MissionEnd:create() when the flow starts; the object reaches its
-- block through the field "mission_end". The mission is won when the block
-- leaves the flow: the script lets it leave a few seconds after it entered.
local MissionEnd = {}
MissionEnd.__index = MissionEnd

-- How long the end waits before the mission is won, in seconds of game
-- time. Winning stops the world: the level's first seconds (the cube's fall,
-- its shadows) stay to be seen.
local WAIT_SECONDS = 5

function MissionEnd:create()
    return setmetatable({}, MissionEnd)
end

function MissionEnd:OnEnter()
    self.sequence = self.mission_end:CreateSequence()
    self.sequence:RegisterInterrupt(WAIT_SECONDS, "Finish")
    self.sequence:Start()
    LogService:Log("The sample mission ends in " .. WAIT_SECONDS .. " s")
end

function MissionEnd:Finish()
    -- The medal the run earned, scored by the campaign's parameters for the
    -- sample (M_NONE to M_GOLD).
    local medal = MissionService:GetMissionMedal()
    LogService:Log("The sample mission is accomplished with medal " .. medal)
    self.mission_end:SetFinished()
end

return MissionEnd
