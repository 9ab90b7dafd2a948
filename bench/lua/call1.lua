local function call1(a0, a1) local a = a0 + a1; return a end
return function()
  local s = 0
  local i = 0
  while i < 1000000 do s = s + call1(i, 1); i = i + 1 end
  return s
end
