-- call0.lua with a numeric for.
local function call0(a0, a1) return a0 + a1 end
return function()
  local s = 0
  for i = 0, 999999 do s = s + call0(i, 1) end
  return s
end
