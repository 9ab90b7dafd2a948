-- The window of the side-by-side benchmarks: 1024x768, no vertical sync (the
-- runner's rooms run at a speed that never waits either), no audio device.
function love.conf(t)
    t.identity = "fwbench"
    t.window.title = "bench"
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
