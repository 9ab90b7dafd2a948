// The start-up's "Create Window" step: the window opens (hidden, on the
// offscreen driver) at the size, with the caption and the frame style the
// game's general settings give.
#include "graphics/device/GL_Functions.h"
#include "platform/Window.h"
#include "runner/data/GameSettings.h"
#include "runner/data/Runner_Gen8.h"
#include "app/App_Startup.h"
#include "common/KeepGlobal.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StartupWindow, OpensWithTheGamesSizeCaptionAndStyle)
{
    // The settings and the sizes the windows leave are put back for the
    // tests after this one in the process.
    KeepGlobal keepSettings(g_Gen8);
    KeepGlobal keepClientWidth(g_ClientWidth);
    KeepGlobal keepClientHeight(g_ClientHeight);
    KeepGlobal keepWindowedWidth(g_WindowedWidth);
    KeepGlobal keepWindowedHeight(g_WindowedHeight);
    struct Case {
        const char* displayName;
        uint32_t infoFlags;
        int width, height;
        const char* caption;
        uint32_t sdlFlag; // the frame style's window flag, or 0
    } cases[] = {
        {"Window Quest", 0, 320, 200, "Window Quest", 0},
        {"Caf\xC3\xA9", STARTUP_SIZEABLE, 400, 300, "Caf\xC3\xA9", SDL_WINDOW_RESIZABLE},
        {"Bare", STARTUP_BORDERLESS, 256, 128, "Bare", SDL_WINDOW_BORDERLESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::string name = c.displayName;
        g_Gen8.displayName = name.data();
        g_Gen8.infoFlags = c.infoFlags;
        g_Gen8.width = c.width;
        g_Gen8.height = c.height;
        Main_CreateWindow();
        ASSERT_NE(g_MainWindow, nullptr);
        // The GL libraries SDL loads for the window stay to the leak check.
        GL_KeepDriverLoaded();
        int w = 0, h = 0;
        SDL_GetWindowSize(g_MainWindow, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_STREQ(SDL_GetWindowTitle(g_MainWindow), c.caption);
        const uint32_t flags = SDL_GetWindowFlags(g_MainWindow);
        EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
        EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN); // shown by the first present
        if (c.sdlFlag) { EXPECT_TRUE(flags & c.sdlFlag); }
        EXPECT_FALSE(flags & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS) & ~c.sdlFlag);
        Window_Destroy();
        g_Gen8.displayName = nullptr;
    }
}

} // namespace
