local abs = math.abs
return function()
  local s = 0
  local i = 0
  while i < 1000000 do s = s + abs(-i); i = i + 1 end
  return s
end
