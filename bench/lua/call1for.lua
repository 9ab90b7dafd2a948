-- call1.lua with a numeric for.
local function call1(a0, a1) local a = a0 + a1; return a end
return function()
  local s = 0
  for i = 0, 999999 do s = s + call1(i, 1) end
  return s
end
