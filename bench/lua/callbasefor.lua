-- callbase.lua with a numeric for: the loop of call0/1/2for.lua with the
-- call's work done in line.
return function()
  local s = 0
  for i = 0, 999999 do s = s + (i + 1) end
  return s
end
