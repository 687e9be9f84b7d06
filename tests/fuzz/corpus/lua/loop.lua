local t = {}
for i = 1, 10 do t[#t + 1] = RandInt(1, i) end
return table.concat(t, ",")
