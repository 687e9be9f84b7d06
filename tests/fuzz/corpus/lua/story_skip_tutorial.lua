-- The inner observer of the story mission's skip block: the flow runs in
-- skip mode from the block's entry until "tutorial_done", so the tutorial's
-- hints are skipped for players who have come this far in the story. It
-- has nothing to wait for and finishes at once.
local SkipTutorial = {}
SkipTutorial.__index = SkipTutorial

function SkipTutorial:create()
    return setmetatable({}, SkipTutorial)
end

function SkipTutorial:OnEnter()
    LogService:Log("The story mission skips the tutorial's hints")
    self.observer:SetFinished()
end

return SkipTutorial
