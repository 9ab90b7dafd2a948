-- Times one case: the best of REPS single runs (default 5), in milliseconds
-- of CPU time (os.clock), the same policy as the interpreter's side of
-- bench/vm-vs-lua.sh and bench/text-vs-lua.sh (REPS one-iteration runs,
-- the best kept).
-- Usage: lua5.4 run.lua NAME DIR [REPS]
local name = arg[1]
local dir = arg[2]
local reps = tonumber(arg[3]) or 5
local f = dofile(dir .. "/" .. name .. ".lua")
local best = math.huge
for _ = 1, reps do
  local t0 = os.clock()
  f()
  local t = os.clock() - t0
  if t < best then best = t end
end
print(string.format("%.3f", best * 1000))
