// Feeds mutated data files to the loader, in-process and without a window,
// a graphics device or an audio device: the container check, the pre-scan
// (general chunk, byte-code table, strings, variable references), the chunk
// dispatcher (every chunk reader: options, objects, rooms, paths, scripts,
// timelines, sprites, sounds, fonts, shaders, function references, texture
// pages and textures) and the debug-information file reader. Any read outside the
// bytes is an AddressSanitizer report; a failed check only ends "start-up".
#include "FuzzQuiet.h"
#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "builtins/Register.h"
#include "base/MemoryManager.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Shader.h"
#include "runner/world/Event_Record.h"
#include "runner/world/Object_Class.h"
#include "runner/data/Option_Main.h"
#include "runner/path/Path_Main.h"
#include "runner/rooms/Room_Main.h"
#include "runner/data/Runner_Gen8.h"
#include "app/App_Startup.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Exec.h"
#include "script/Extension_Class.h"
#include "script/Script_Main.h"
#include "runner/files/Runner_Load.h"
#include "script/Code_Function.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    g_RunnerLoadFailReport_TestSeam = [](const char*) {};
    // The loader's chunk readers, as start-up installs them.
    App_InstallHosts();
    // The built-in table is filled once, as at the runner's start-up (the
    // pre-scan finds it filled); function references resolve against it.
    Builtins_RegisterAll();
    // A built-in for the older seeds' function references to resolve to.
    Code_Function_Register("fw_test_fn", nullptr, 1, 0);
    return 0;
}

namespace {

// Frees what a load made, so that every input starts from nothing and
// leaves nothing behind (the leak check then only runs when an input really
// leaks).
void FreeLoadedGame()
{
    Room_Free();
    Object_Free();
    Script_Free();
    TimeLine_FreeAll();
    // The events dropped by the frees above (a time line's moments), as the
    // runner frees them with its world: their codes are listed as the game's
    // until then, and the next load checks that list.
    Event_FreeDropped();
    Path_FreeAll();
    Sprite_Reset();
    Background_Reset();
    Font_Shutdown();
    Sound_Reset();
    Audio_Shutdown();
    Shader_FreeAll();
    Extension_FreeAll();
    Code_FreeAll();
    Surface_Shutdown();
    Option_Free();
    GEN8_Free();
    Runner_FreeGameData();
    Runner_ReleaseRetiredData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* copy = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    if (size) std::memcpy(copy, data, size);
    if (Runner_UseData(copy, size)) {
        Runner_PreScan(g_DataFile.data, g_DataFile.size);
        LoadGameData();
    }
    FreeLoadedGame();

    uint8_t* debug = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    if (size) std::memcpy(debug, data, size);
    Runner_LoadDebugFile(debug, size);
    Runner_FreeGameData();
    Runner_ReleaseRetiredData();
    return 0;
}
