-- The bouncing simulation of bench/BounceGame_bench.cpp in Lua 5.4: N balls,
-- each a table with its place and speed and a step method that moves it and
-- turns it back at the room's edges, stepped once per frame in creation order.
-- Usage: lua5.4 bounce.lua N FRAMES; prints the milliseconds of FRAMES frames
-- after 10 frames of warm-up (CPU time).
local n, frames = tonumber(arg[1]), tonumber(arg[2])
local Ball = {}
Ball.__index = Ball
function Ball:step()
  self.x = self.x + self.hs
  self.y = self.y + self.vs
  if self.x < 0 or self.x > 640 then self.hs = -self.hs end
  if self.y < 0 or self.y > 480 then self.vs = -self.vs end
end
local balls = {}
for i = 0, n - 1 do
  balls[#balls + 1] = setmetatable({x = (i * 37) % 640, y = (i * 91) % 480, hs = (i % 7) - 2.5, vs = (i % 5) - 1.75}, Ball)
end
local function frame()
  for k = 1, #balls do balls[k]:step() end
end
for _ = 1, 10 do frame() end
local t0 = os.clock()
for _ = 1, frames do frame() end
print(string.format("%.3f", (os.clock() - t0) * 1000))
