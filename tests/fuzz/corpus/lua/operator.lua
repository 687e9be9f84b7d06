class "A"
function A:__init(x) self.x = x end
local a = A(RandFloat(0, 1))
local q = nothing / a
return tostring(a.x)
