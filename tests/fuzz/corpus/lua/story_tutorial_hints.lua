-- The tutorial's hints: how to build a tower and how to switch the ship's
-- weapons. The story mission reaches this observer in skip mode, where it
-- finishes without its script; a flow that enters it normally shows the
-- hints on the radio until the player has built a tower.
local TutorialHints = {}
TutorialHints.__index = TutorialHints

function TutorialHints:create()
    return setmetatable({}, TutorialHints)
end

function TutorialHints:OnEnter()
    self.observer:RegisterHandler("OnTowerBuild")
    GuiService:ShowDialog("radio", "DIALOG/story_build_hint", "", 1, 6, false, false, false, 0)
    LogService:Log("The tutorial's hints are on the radio")
end

function TutorialHints:OnTowerBuild(message)
    self.observer:SetFinished()
end

return TutorialHints
