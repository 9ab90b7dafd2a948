-- Times one case: the best of several runs, in milliseconds.
local name = arg[1]
local dir = arg[2]
local f = dofile(dir .. "/" .. name .. ".lua")
local best = math.huge
local runs = 0
local start = os.clock()
repeat
  local t0 = os.clock()
  f()
  local t = os.clock() - t0
  if t < best then best = t end
  runs = runs + 1
until runs >= 3 and os.clock() - start > 1.0
print(string.format("%.3f", best * 1000))
