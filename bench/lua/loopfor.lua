-- The loop of loop.lua as a Lua programmer writes it: a numeric for.
return function()
  local s = 0
  for i = 0, 9999999 do s = s + i end
  return s
end
