setmetatable(_G, {__index = function(_, k) return k end})
return string.format("%s %q", undefined, "x\n"), string.rep("ab", 3, ","), #debug.traceback()
