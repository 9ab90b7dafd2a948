-- call2.lua with a numeric for.
local function call2(a0, a1) local a, b; a = a0; b = a1; return a + b end
return function()
  local s = 0
  for i = 0, 999999 do s = s + call2(i, 1) end
  return s
end
