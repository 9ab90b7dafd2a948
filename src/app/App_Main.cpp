#include "app/App_Main.h"

#include "audio/SoundHardware.h"
#include "base/Console.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/Timing.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/TexturesM.h"
#include "net/Profiler_Report.h"
#include "net/Steam.h"
#include "platform/DialogWait.h"
#include "platform/MessageBox.h"
#include "app/CommandLine.h"
#include "runner/data/GameSettings.h"
#include "runner/input/IO_Input.h"
#include "runner/frame/Run_Frame.h"
#include "app/App_Startup.h"
#include "runner/rooms/Run_Globals.h"
#include "script/VM_Error.h"


#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest name that the unflattening handles, without its terminator.
constexpr size_t UNFLATTEN_MAX_NAME = 2047;
// Longest command line built for a restart, without its terminator.
constexpr size_t RESTART_LINE_MAX = 4095;

// The absolute form of a path; the file need not exist.
std::string FullPath(const char* name)
{
    if (char* resolved = realpath(name, nullptr)) {
        std::string out = resolved;
        std::free(resolved);
        return out;
    }
    if (name[0] == '/') return name;
    std::vector<char> cwd(PATH_MAX);
    if (!getcwd(cwd.data(), cwd.size())) return name;
    return std::string(cwd.data()) + "/" + name;
}

bool IsPlainWritableVisibleFile(const char* name)
{
    if (name[0] == '.') return false; // hidden
    struct stat st;
    if (lstat(name, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;    // folders, links, devices
    if (!(st.st_mode & S_IWUSR)) return false; // read-only
    return true;
}

// Moves a file to a new name without replacing an existing one.
bool MoveNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot rename without replacing: link, then unlink.
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

// Whether the user's session bus can be found without starting one: its
// address in the environment, or the per-user bus socket.
bool SessionBusConfigured()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The window library looks for the session bus once, when it starts its
// first subsystem (it uses the bus for the screen saver and input methods).
// Where no bus is configured, the bus library then forks a helper to start
// one ("dbus-launch --autolaunch"): a process start before the window opens
// and, where the helper is installed, a bus daemon left behind that no
// service of this session listens on. The library is started here with an
// address that names no transport, so that its look-up fails at once; the
// environment is put back for the game and the programs it starts.
void StartWindowLibraryWithoutBusLaunch()
{
    static bool s_Done = false;
    if (s_Done) return;
    s_Done = true;
    if (SessionBusConfigured()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // The event subsystem is the lightest to start; it is stopped again, so
    // that what the run starts later finds the library as before.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

// ---------------------------------------------------------------------------
// Platform start-up and the end of a run

void Main_InitPlatform()
{
    // Nothing to start on Linux: no common controls, no GDI+. The window's
    // pointer records are cleared by the input start-up. What the base layer
    // reports upwards is connected here: its run-time errors, the notice
    // when memory runs out, and the pump its long waits call.
    VM_InstallBaseHost();
    MessageBox_InstallOutOfMemoryNotice();
    Timing_SetMessagePump(Main_PumpMessages);
    StartWindowLibraryWithoutBusLaunch();
}

void Main_ShutdownGdiPlus()
{
    // Nothing was started.
}

void Main_AfterLoop()
{
    IO_Shutdown();
    SoundHW_Quit();
    std::string error;
    if (g_ProfileDumpName && *g_ProfileDumpName && !Profiler_Dump(&error)) {
        // The run was asked for a profile it could not give.
        Platform_ShowMessageBox(error.c_str());
        if (g_ExitCode == 0) g_ExitCode = 1;
    }
}

void Main_PrepareRestart()
{
    if (g_PlayerRunGame) {
        // Game names travel inside double quotes on the new command line,
        // which has no escape for a quote: such a name cannot be carried.
        bool quoted = std::strchr(g_PlayerRunGame, '"') ||
                      (g_PlayerReturnGame && std::strchr(g_PlayerReturnGame, '"'));
        std::string line = std::string("-game \"") + g_PlayerRunGame + "\"";
        if (g_PlayerReturnGame) line += std::string(" -exit \"") + g_PlayerReturnGame + "\"";
        if (quoted || line.size() > RESTART_LINE_MAX) {
            g_DebugConsole->Output("Cannot start game %s: its name cannot be passed on\n", g_PlayerRunGame);
        } else {
            TextSlot_Set(g_CommandLine, line.c_str());
            if (g_PlayerReturnGame) {
                std::printf("%s\n", g_CommandLine);
                std::fflush(stdout);
                g_LaunchedWithReturn = 1;
            }
            g_Restart = 1;
            GamePaths_SetSavePrefix(g_PlayerRunSaveFolder);
        }
        TextSlot_Free(g_PlayerRunGame);
        TextSlot_Free(g_PlayerReturnGame);
        TextSlot_Free(g_PlayerRunSaveFolder);
        return;
    }
    if (g_ExitGameName) {
        std::string line = std::string("-game \"") + g_ExitGameName + "\"";
        if (std::strchr(g_ExitGameName, '"') || line.size() > RESTART_LINE_MAX) {
            g_DebugConsole->Output("Cannot start game %s: its name cannot be passed on\n", g_ExitGameName);
        } else {
            TextSlot_Set(g_CommandLine, line.c_str());
            g_ErrorAbort = false;
            g_LaunchedWithReturn = 0;
            g_Restart = 1;
            // The next game computes its own save-area prefix.
            GamePaths_SetSavePrefix(nullptr);
            TextSlot_Free(g_GameProjectName);
            GamePaths_SetProject(nullptr, false);
        }
        TextSlot_Free(g_ExitGameName);
    }
}

// ---------------------------------------------------------------------------
// Unflattening "@" names

bool Main_UnflattenFile(const char* name)
{
    if (!name) return false;
    size_t length = std::strlen(name);
    if (length > UNFLATTEN_MAX_NAME || !std::strchr(name, '@')) return false;

    std::vector<std::string> parts;
    std::string part;
    for (const char* c = name;; ++c) {
        if (*c == '@' || *c == 0) {
            // Every part must be a plain name: an empty part would make the
            // path absolute or join folders, "." and ".." would leave the folder.
            if (part.empty() || part == "." || part == "..") return false;
            parts.push_back(part);
            part.clear();
            if (*c == 0) break;
        } else {
            part += *c;
        }
    }

    std::string path;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += parts[i];
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            // A link could point anywhere; a file cannot hold the next part.
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        path += '/';
    }
    path += parts.back();
    return MoveNoReplace(name, path.c_str());
}

void Main_UnflattenFiles()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (struct dirent* entry = readdir(dir)) {
            if (std::strchr(entry->d_name, '@') && IsPlainWritableVisibleFile(entry->d_name))
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    for (const std::string& name : names) Main_UnflattenFile(name.c_str());
}

// ---------------------------------------------------------------------------
// Splash

bool Main_SplashExists()
{
    std::string path = std::string(GamePaths_DataFolder()) + "splash.png";
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// The splash image's texture, made at the first splash frame and kept for
// the next ones.
SDeviceTexture* s_SplashTexture = nullptr;
STextureInfo s_SplashInfo{};
bool s_SplashTried = false;
} // namespace

void Main_DrawSplash(int frame)
{
    if (frame < 0) {
        if (s_SplashTexture) TexturesM_Free(s_SplashTexture);
        s_SplashTexture = nullptr;
        s_SplashTried = false;
        return;
    }
    if (!s_SplashTried) {
        s_SplashTried = true;
        std::string path = std::string(GamePaths_DataFolder()) + "splash.png";
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        if (!bytes.empty() && bytes.size() <= (size_t)INT_MAX)
            s_SplashTexture = TexturesM_CreateFromMemory(bytes.data(), (int)bytes.size(), &s_SplashInfo, 0);
    }
    if (s_SplashTexture == nullptr) return;
    const int w = g_BackBufferWidth, h = g_BackBufferHeight;
    float x0, y0, x1, y1;
    Main_SplashPlacement(s_SplashInfo.width, s_SplashInfo.height, w, h, &x0, &y0, &x1, &y1);
    GR_SetViewport(0, 0, w, h);
    GR_SetViewArea(0, 0, (float)w, (float)h, 0);
    const float points[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Texture_DrawQuad(s_SplashTexture, points, 0, 0, 1, 1, white);
}

void Main_SplashPlacement(int imageW, int imageH, int targetW, int targetH, float* x0, float* y0, float* x1,
                          float* y1)
{
    float w = static_cast<float>(targetW), h = static_cast<float>(targetH);
    *x0 = 0.0f;
    *y0 = 0.0f;
    *x1 = w;
    *y1 = h;
    if (imageW <= 0 || imageH <= 0 || targetW <= 0 || targetH <= 0) return;
    float imageAspect = static_cast<float>(imageW) / static_cast<float>(imageH);
    float targetAspect = w / h;
    if (targetAspect > imageAspect) {
        float m = (1.0f - imageAspect / targetAspect) * 0.5f;
        *x0 = m * w;
        *x1 = (1.0f - m) * w;
    } else if (targetAspect < imageAspect) {
        float m = (1.0f - targetAspect / imageAspect) * 0.5f;
        *y0 = m * h;
        *y1 = (1.0f - m) * h;
    }
}

// ---------------------------------------------------------------------------
// The entry function

int Main_Entry(int argc, char** argv)
{
    // Registered once every static object is built, the teardown of the
    // global tables runs at exit before their destructors.
    static bool s_TeardownRegistered = false;
    if (!s_TeardownRegistered && std::atexit(Main_ExitTeardown) == 0) s_TeardownRegistered = true;
    TextSlot_Set(g_CommandLine, nullptr);
    g_CommandLine = Main_BuildCommandLine(argc, argv);
    Main_UnflattenFiles();

    // Whether the last run ended after a fatal error: the process then ends
    // with a failure code, whatever ended the run.
    bool endedByError = false;
    do {
        g_Restart = 0;
        // A quit posted while the last run shut down is not meant for this
        // one, nor a termination request the last run's dialogs took.
        Main_ClearQuit();
        DialogWait_Reset();
        TextSlot_Free(g_GameFileName);
        GamePaths_Free();

        // "data.win" beside the executable, when it can be read.
        std::string exe = GamePaths_ExePath();
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos) {
            std::string besideExe = exe.substr(0, slash + 1) + "data.win";
            if (FILE* f = std::fopen(besideExe.c_str(), "rb")) {
                std::fclose(f);
                g_GameFileName = MemStrDup(besideExe.c_str());
            }
        }

        Main_ParseCommandLine(g_CommandLine);
        if (g_CommandLineError[0]) {
            g_DebugConsole->Output("%s\n", g_CommandLineError);
            Platform_ShowMessageBox(g_CommandLineError);
            g_ExitCode = 2;
            break;
        }
        if (g_GameFileName && *g_GameFileName) TextSlot_Set(g_GameFileName, FullPath(g_GameFileName).c_str());

        if (!Main_InitRunner()) {
            Steam_Shutdown();
            return 1;
        }
        Main_Start();

        int32_t frames = 0;
        while (g_Running) {
            IO_SnapshotPointers();
            Run_Frame();
            Main_PumpMessages();
            // -frames: a run without a player ends as a game_end would.
            if (g_FrameCountLimit > 0 && ++frames >= g_FrameCountLimit) g_Running = 0;
        }

        Run_EndGame();
        endedByError = g_ErrorAbort;
        Main_AfterLoop();
        Main_PostQuit();
        Main_FreeAll();
        // A run that ends the process starts nothing after it.
        if (!Main_IsEnding()) Main_PrepareRestart();
        Run_FreeGlobals();
        GamePaths_Free();
        g_FirstRun = 0;
    } while (g_Restart && !Main_IsEnding());

    // Steam is started once per process and serves each of its games.
    Steam_Shutdown();
    // What lasted across the runs: the command line and its tokens, the
    // launch text, the first game's name and the cached paths.
    TextSlot_Free(g_CommandLine);
    Run_ClearCommandArgs();
    TextSlot_Free(g_LaunchArgs);
    TextSlot_Free(g_FirstGameFileName);
    GamePaths_FreeAll();
    if (endedByError && g_ExitCode == 0) g_ExitCode = VM_ERROR_EXIT_CODE;
    return g_ExitCode;
}
