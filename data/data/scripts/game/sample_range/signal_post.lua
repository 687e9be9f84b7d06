-- The script range's signal post: it answers the range's calls, sent to it
-- alone (now or later), and its signal, sent to every script that listens.
-- Each line it logs names the message, and the post's call sign, channel
-- and reach, which the range's script writes into the post's data when it
-- builds it. The range's script reads the post's own object
-- (EntityService:GetLuaObject) to see how many it heard, and at last takes
-- a handler away. The post's hops (node animations the range starts) end
-- in its animation listener.
-- The post rests or is on duty, the two states of its machine; whoever
-- builds it names the state it starts in (EntityService:SetInitialLuaState),
-- which the machine enters once the post's script has started. Its clock ticks every half second until the range takes the
-- clock away (EntityService:DestroySequence).
local Post = {}
Post.__index = Post

function Post:create()
    return setmetatable({ heard = 0, ticks = 0 }, Post)
end

function Post:init()
    MsgSystem:RegisterHandler(self.entity, "OnRangeCall")
    MsgSystem:RegisterHandler(self.entity, "OnRangeSignal")
    EntityService:CreateAnimationListener(self.entity, "OnHopEnded")
    self.duty = EntityService:CreateStateMachine(self.entity)
    self.duty:AddState("resting", { enter = "OnRestingEnter", from = "*" })
    self.duty:AddState("on_duty", { enter = "OnDutyEnter", from = "*" })
    self.clock = EntityService:CreateSequence(self.entity, true, 0.0)
    self.clock:RegisterInterrupt(0.5, "OnClockTick")
    self.clock:Start()
end

function Post:OnRestingEnter(state)
    LogService:Log("range: the signal post rests")
end

function Post:OnDutyEnter(state)
    LogService:Log("range: the signal post starts on duty")
end

function Post:OnClockTick()
    self.ticks = self.ticks + 1
end

-- The end of the post's node animation, by its name.
function Post:OnHopEnded(animation)
    LogService:Log("range: the signal post's hop " .. tostring(animation) .. " has ended")
end

function Post:Heard(what)
    self.heard = self.heard + 1
    local data = EntityService:GetData(self.entity)
    LogService:Log("range: the signal post " .. tostring(data:GetString("call_sign")) .. " on channel " ..
        tostring(data:GetInt("channel")) .. " with a reach of " .. string.format("%.1f", data:GetFloat("reach")) ..
        " heard " .. what)
end

-- A message to this post alone: it names the post.
function Post:OnRangeCall(message)
    self:Heard(message:GetMsgName() .. " for " .. tostring(message:GetEntityId() == self.entity and "itself" or "another"))
end

-- A message to every script: it carries the sender's value.
function Post:OnRangeSignal(message)
    local value = message:GetObject()
    self:Heard(message:GetMsgName() .. " from " .. tostring(type(value) == "table" and value.from or "nobody"))
end

return Post
