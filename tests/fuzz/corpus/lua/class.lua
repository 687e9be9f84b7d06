class "A"
function A:__init(x) self.x = x end
local a = A(RandFloat(0, 1))
return tostring(a.x):gsub("%d", "#")
