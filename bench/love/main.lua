-- The LÖVE 11 side of bench/frame-vs-love.sh, bench/sprites-vs-love.sh and
-- bench/start-vs-love.sh (LÖVE is installed for measuring only):
--   love bench/love frame FRAMES      an empty frame: the default clear and present
--   love bench/love sprites N FRAMES  N copies of a 32x32 image drawn each frame
--   love bench/love bounce N FRAMES   N balls with that image, each moved by its
--                                     own speed each frame and turned back at
--                                     the window's edges, drawn each frame
--   love bench/love grid              a 9 x 9 grid of 60-pixel cells, like the
--                                     carried game's, shown until it is closed
-- frame, sprites and bounce take 30 frames of warm-up, then time FRAMES frames and
-- print "frames F us T" before they quit.
local mode, frames, count, image
local sprites = {}
local done, start = 0, 0

function love.load(args)
    mode = args[1] or "frame"
    if mode == "sprites" or mode == "bounce" then
        count = tonumber(args[2]) or 10000
        frames = tonumber(args[3]) or 100
        local data = love.image.newImageData(32, 32)
        data:mapPixel(function(x, y)
            return x * 8 / 255, y * 8 / 255, 128 / 255, (x + y < 6) and 0 or 1
        end)
        image = love.graphics.newImage(data)
        for i = 0, count - 1 do
            local s = { x = (i * 37) % (1024 - 32), y = (i * 91) % (768 - 32) }
            if mode == "bounce" then
                -- The runner's balls take the same speeds from their ids.
                local id = 100002 + i
                s.hs, s.vs = (id % 7) - 2.5, (id % 5) - 1.75
            end
            sprites[#sprites + 1] = s
        end
    else
        frames = tonumber(args[2]) or 300
    end
end

function love.update()
    if mode == "bounce" then
        for i = 1, #sprites do
            local s = sprites[i]
            s.x, s.y = s.x + s.hs, s.y + s.vs
            if s.x < 0 or s.x > 1024 - 32 then s.hs = -s.hs end
            if s.y < 0 or s.y > 768 - 32 then s.vs = -s.vs end
        end
    end
    done = done + 1
    if done == 30 then start = love.timer.getTime() end
    if frames and done == 30 + frames then
        print(string.format("frames %d us %d", frames, (love.timer.getTime() - start) * 1e6))
        love.event.quit()
    end
end

function love.draw()
    if mode == "sprites" or mode == "bounce" then
        for i = 1, #sprites do
            local s = sprites[i]
            love.graphics.draw(image, s.x, s.y)
        end
    elseif mode == "grid" then
        love.graphics.setColor(0x40 / 255, 0x40 / 255, 0x48 / 255)
        for c = 0, 8 do
            for r = 0, 8 do
                love.graphics.rectangle("line", 210 + c * 60 + 0.5, r * 60 + 0.5, 60, 60)
            end
        end
        love.graphics.setColor(1, 1, 1)
    end
end
