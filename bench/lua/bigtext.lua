return function()
  local s = "0123456789abcdef"
  for _ = 1, 22 do s = s .. s end
  local c = "0123456789"
  for _ = 1, 4 do c = c .. c .. c .. c .. c .. c .. c .. c .. c .. c end
  for _ = 1, 200 do s = s .. c end
  return #s
end
