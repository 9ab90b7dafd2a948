local function call2(a0, a1) local a, b; a = a0; b = a1; return a + b end
return function()
  local s = 0
  local i = 0
  while i < 1000000 do s = s + call2(i, 1); i = i + 1 end
  return s
end
