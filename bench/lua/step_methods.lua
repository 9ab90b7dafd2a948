-- 10,000 objects with a step method doing x = x + 1, called for each object
-- in each of 1,000 frames: the same work as BM_StepXPlusOne.
-- Prints the nanoseconds per method call (CPU time, the best of REPS runs,
-- default 3).  Usage: lua5.4 step_methods.lua [REPS]
local n, frames = 10000, 1000
local reps = tonumber(arg[1]) or 3
local Obj = {}
Obj.__index = Obj
function Obj:step() self.x = self.x + 1 end
local objects = {}
for i = 1, n do objects[i] = setmetatable({x = 0}, Obj) end
local best = math.huge
for _ = 1, reps do
  local t0 = os.clock()
  for _ = 1, frames do
    for i = 1, n do
      local o = objects[i]
      o:step()
    end
  end
  local t = os.clock() - t0
  if t < best then best = t end
end
print(string.format("%.2f", best * 1e9 / (n * frames)))
