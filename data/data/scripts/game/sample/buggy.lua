-- The sample buggy. At the foot of a jump on its path the move system stops
-- the buggy and hands it to this script (OnJumpReady): the script sends it
-- flying to the landing point (MoveService:JumpStart). When it has landed
-- (OnJumpLanded) the script gives it back to its path at its own speed
-- (MoveService:JumpFinished).
local Buggy = {}
Buggy.__index = Buggy

function Buggy:create()
    return setmetatable({}, Buggy)
end

function Buggy:init()
    MsgSystem:RegisterHandler(self.entity, "OnJumpReady")
    MsgSystem:RegisterHandler(self.entity, "OnJumpLanded")
end

function Buggy:OnJumpReady(message)
    LogService:Log(self.entity, "OnJumpReady: the buggy jumps")
    MoveService:JumpStart(self.entity)
end

function Buggy:OnJumpLanded(message)
    LogService:Log(self.entity, "OnJumpLanded: the buggy is back on its path")
    MoveService:JumpFinished(self.entity)
end

return Buggy
