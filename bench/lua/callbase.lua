-- The loop of call0/1/2.lua with the call's work done in line: what is
-- left of those rows when the call is taken out.
return function()
  local s = 0
  local i = 0
  while i < 1000000 do s = s + (i + 1); i = i + 1 end
  return s
end
