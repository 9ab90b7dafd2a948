-- Lua's side of bench/compiler_vs_luac.sh: reads FILE, then compiles it
-- REPS times (default 1) with load (parse and byte code, as luac -p does),
-- and prints the first compile's CPU time in us (os.clock) and the best of
-- the compiles after the first (the first's again when REPS is 1), the way
-- compiler_bench --compile-once times ours.
-- Usage: lua5.4 compile.lua FILE [REPS]
local path, reps = arg[1], tonumber(arg[2]) or 1
local fh = assert(io.open(path, "rb"))
local text = fh:read("a")
fh:close()
local function once()
  local t0 = os.clock()
  local f = assert(load(text, "=script"))
  local t = os.clock() - t0
  f = nil
  return t
end
local first = once()
local best = first
for r = 2, reps do
  local t = once()
  if r == 2 or t < best then best = t end
end
print(string.format("%d %d", math.floor(first * 1e6 + 0.5), math.floor(best * 1e6 + 0.5)))
