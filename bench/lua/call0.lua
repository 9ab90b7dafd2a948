local function call0(a0, a1) return a0 + a1 end
return function()
  local s = 0
  local i = 0
  while i < 1000000 do s = s + call0(i, 1); i = i + 1 end
  return s
end
