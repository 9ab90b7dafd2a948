-- The window of the side-by-side benchmarks: 1024x768, no vertical sync (the
-- runner's rooms run at a speed that never waits either). The modules are
-- the framework's defaults, as a game written for it gets them: the runner
-- opens its audio device and looks for gamepads at start-up too, so both
-- sides carry an audio context and a joystick subsystem.
function love.conf(t)
    t.identity = "fwbench"
    t.window.title = "bench"
    t.window.width = 1024
    t.window.height = 768
    t.window.vsync = 0
end
