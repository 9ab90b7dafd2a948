// The start-up and shutdown sequence: the one-time initialisation before the
// data file is read, the logged steps of start-up (load, pre-scan, window,
// graphics, input, splash, VM, preparation, first room), the end of the
// game, and the freeing of every subsystem in a fixed order. Also the run
// globals and their reset.
#include "app/App_Startup.h"

#include "app/App_Loader.h"

#include <cstdlib>

#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/SoundHardware.h"
#include "audio/Sound_Legacy.h"
#include "base/BufferTable.h"
#include "base/Checksum.h"
#include "base/Common.h"
#include "base/Console.h"
#include "base/DS_Tables.h"
#include "base/FileM.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "base/Profiler.h"
#include "base/TextSlot.h"
#include "base/Timing.h"
#include "assets/Background_Main.h"
#include "assets/Font_Class.h"
#include "assets/Font_Main.h"
#include "assets/Graphics_Text.h"
#include "assets/Sprite_Main.h"
#include "builtins/core/Function_File.h"
#include "builtins/platform/Function_IAP.h"
#include "builtins/platform/Function_OS.h"
#include "builtins/platform/Zuzo_Functions.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "builtins/Register.h"
#include "graphics/textures/ViewPort.h"
#include "graphics/common/BuiltinImages.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "runner/rooms/Room_Draw.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/TexturesM.h"
#include "graphics/state/VertexFormat.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/state/Shader.h"
#include "net/DebugLink.h"
#include "net/Networking_Manager.h"
#include "net/Profiler_Report.h"
#include "net/Steam.h"
#include "physics/Particle_Main.h"
#include "physics/PhysicsFixture_Class.h"
#include "physics/PhysicsJoint_Class.h"
#include "platform/ErrorDialog.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "runner/commands/Command_Instance.h"
#include "runner/debug/Debug_GameData.h"
#include "app/CommandLine.h"
#include "runner/debug/Debug_Overlay.h"
#include "runner/input/IO_Input.h"
#include "runner/data/GameSettings.h"
#include "runner/hosts/Host_Assets.h"
#include "runner/hosts/Host_Audio.h"
#include "runner/hosts/Host_Net.h"
#include "runner/hosts/Host_Physics.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Room_Class.h"
#include "app/App_Main.h"
#include "runner/commands/Motion_Grid.h"
#include "runner/world/Object_Class.h"
#include "runner/data/Option_Main.h"
#include "runner/commands/Resource_Find.h"
#include "runner/rooms/Room_Main.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Frame_Host.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"
#include "runner/save/Game_Save.h"
#include "runner/rooms/Run_Room.h"
#include "runner/path/Path_Main.h"
#include "runner/files/Score.h"
#include "runner/hosts/Script_Host.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/files/Runner_Load.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Constant.h"
#include "script/Code_ExecTree.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/ExtDLL.h"
#include "script/Extension_Class.h"
#include "script/Library_Init.h"
#include "script/Script_Main.h"
#include "script/VM.h"

// ---- start-up ------------------------------------------------------------------------------------

void App_InstallHosts()
{
    g_LoaderHost.chunkReader = App_ChunkReader;
    g_LoaderHost.allowedOrientations = ZuzoM_SetAllowedOrientations;
}

bool Main_InitRunner()
{
    App_InstallHosts();
    TexturesM_SetBuiltinTable(BuiltinImages_Table(g_DefaultFontGlyphs, 105));
    Surface_InstallBufferHost();
    DebugOverlay_InstallHost();
    // Every run draws the sequence of seed 0 until its game seeds it, the
    // one a new process starts with.
    Common_SeedRandom(0);
    Timing_Init();
    CRC32_InitTable();
    Main_InitPlatform();
    FileM_Init();
    GR_InitCircleTable();
    Code_Constant_InitBuiltIn(g_ExternalCallsDisabled);
    InitZuzoConstants();
    Resource_InstallFinder();
    Window_ClearViewPorts();
    Particle_Reset();
    Run_InitGlobals();
    SoundHW_StartUp();
    // The variable table is cleared and every instance and global
    // built-in variable registered: their slots follow this order.
    Variable_InitBuiltIns();
    // The path table starts empty in every run of the process.
    Path_Init();
    Instance_FreeDeferred();
    Run_ClearActivationRequests();
    Main_PumpMessages();
    return true;
}

bool Main_InitGraphics()
{
    if (Option_Has(OPTION_CHANGE_DISPLAY)) {
        int bits = g_Options.depthCode == 1 ? 16 : g_Options.depthCode == 2 ? 32 : 255;
        static const int kWidths[] = {320, 640, 800, 1024, 1280, 1600};
        static const int kHeights[] = {240, 480, 600, 768, 1024, 1200};
        int width = -1, height = -1;
        if (g_Options.resolutionCode >= 1 && g_Options.resolutionCode <= 6) {
            width = kWidths[g_Options.resolutionCode - 1];
            height = kHeights[g_Options.resolutionCode - 1];
        }
        static const int kRates[] = {60, 70, 85, 100, 120};
        int rate = g_Options.frequencyCode >= 1 && g_Options.frequencyCode <= 5 ? kRates[g_Options.frequencyCode - 1] : 255;
        Display_SetAll(width, height, rate, bits);
    }
    g_DebugConsole->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(g_MainWindow, g_Gen8.width, g_Gen8.height, g_Gen8.infoFlags)) return false;
    // Message boxes now have a display to bring out of full screen.
    g_MessageBoxPrepareDisplay = Display_PrepareForDialog;
    Surface_InstallBufferHost();
    g_DebugConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    g_DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    g_DebugConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
    return true;
}

namespace {

struct SPrepareStep {
    const char* log;
    bool (*run)();
    const char* failure;
};

bool PrepareConstants()
{
    return Code_Constant_Prepare(g_Options.constantCount, g_Options.constantNames, g_Options.constantValues);
}

bool PrepareSounds()
{
    SoundHW_Create();
    return Sound_Prepare();
}

const SPrepareStep kPrepareSteps[] = {
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", PrepareConstants, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
    {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
};

} // namespace

bool PrepareGame()
{
    for (const SPrepareStep& step : kPrepareSteps) {
        g_DebugConsole->Output("%s", step.log);
        if (!step.run()) {
            Platform_ShowMessageBox(step.failure);
            return false;
        }
    }
    Audio_Prepare();
    g_DebugConsole->Output("InitGraphics() \n");
    g_DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Run_Start()
{
    if (g_Running == 0) {
        g_Running = 1;
        StartGame();
        // The game may have ended while it started (a headless run ends
        // after the first room's creation code): no main loop then.
        if (Main_IsEnding()) return;
    }
    g_Running = 1;
    g_Paused = 0;
    Run_EnterMainLoop();
    if (Debug_LinkPort() >= 0) {
        // A debugger switches the profiler on and off through its status
        // requests and takes what it recorded with every reply: it keeps a
        // record of each frame for the debugger and writes no file. The
        // transfers reset the totals a dump would report, so a dump asked
        // for as well is not written.
        if (g_ProfileDumpName && *g_ProfileDumpName)
            g_DebugConsole->Output("The profiler serves the debugger link: no profile is dumped to %s\n",
                                   g_ProfileDumpName);
        Profiler_Init(nullptr, 0);
    } else if (g_ProfileDumpName && *g_ProfileDumpName) {
        Profiler_Init(g_ProfileDumpName, g_ProfileDumpInterval);
    }
}

bool DoTheWork()
{
    std::srand(2101988);
    if (!LoadGameData()) {
        g_DebugConsole->Output("Failed to load the game\n");
        // The game does not start; the process says so in its exit code.
        Main_EndProcess(1);
        return false;
    }
    Variable_InitGlobals();
    g_DebugConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        // A game that could not be prepared does not run: a failure, not a
        // clean end.
        Main_EndProcess(1);
        return false;
    }
    g_DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

void App_InstallWindowHost()
{
    IO_InstallWindowHost();
    g_WindowHost.focusLost = OS_RegisterPauseEvent;
}

void Main_CreateWindow()
{
    // The window takes its caption and its start-up flags (borderless,
    // sizeable, full screen, cursor) from the general chunk; a game without
    // a display name keeps the default caption.
    if (g_Gen8.displayName) g_GameDisplayName = g_Gen8.displayName;
    g_GameInfoFlags = g_Gen8.infoFlags;
    App_InstallWindowHost();
    const SWindowSettings settings{g_GameInfoFlags, g_GameDisplayName, g_OptionAltEnter != 0, g_OptionShowCursor != 0};
    Window_Create(g_Gen8.width, g_Gen8.height, settings);
}

namespace {

// While the game is paused no step takes the input in: the debugger's pick
// reads the live state that the window's events keep.
bool DebugMouseLeftDown() { return g_IOPending.mouseDown[0] != 0; }

int32_t DebugInstanceUnderMouse()
{
    if (g_CurrentRoom == nullptr) return -1;
    int x = g_Win32MouseX, y = g_Win32MouseY;
    Window_MouseToRoom(g_Win32MouseX, g_Win32MouseY, &x, &y);
    for (CInstance* i = g_CurrentRoom->m_Active.m_pFirst; i; i = i->m_pNext)
        if (!i->m_Deleted && !i->m_Deactivated && Instance_CollisionPoint(i, (float)x, (float)y, true)) return i->id;
    return -1;
}

// The debugger's restart: the frame starts the game again at its end.
void DebugRestartGame() { g_PendingRoom = PENDING_ROOM_RESTART; }

} // namespace

void Main_InstallDebugLinkHost()
{
    g_DebugLinkHost = {};
    g_DebugLinkHost.mouseLeftDown = DebugMouseLeftDown;
    g_DebugLinkHost.instanceUnderMouse = DebugInstanceUnderMouse;
    g_DebugLinkHost.sendGameStructure = Debug_SendGameStructure;
    g_DebugLinkHost.command[DEBUG_CMD_INSTANCES] = Debug_CmdInstances;
    g_DebugLinkHost.command[DEBUG_CMD_WATCHES] = Debug_CmdWatches;
    g_DebugLinkHost.command[DEBUG_CMD_GLOBALS] = Debug_CmdGlobals;
    g_DebugLinkHost.command[DEBUG_CMD_ARRAY] = Debug_CmdArray;
    g_DebugLinkHost.command[DEBUG_CMD_DATA_STRUCTURE] = Debug_CmdDataStructure;
    g_DebugLinkHost.command[DEBUG_CMD_BUFFER] = Debug_CmdBuffer;
    g_DebugLinkHost.command[DEBUG_CMD_SET_VALUE] = Debug_CmdSetValue;
    g_DebugLinkHost.command[DEBUG_CMD_TEXTURE] = Debug_CmdTexture;
    g_DebugLinkHost.instructionAt = Debug_InstructionAt;
    g_DebugLinkHost.forgetArrays = Debug_ForgetArrays;
    g_DebugLinkHost.freeWatchInstance = Debug_FreeWatchInstance;
    g_DebugLinkHost.restartGame = DebugRestartGame;
}

void Main_InstallFrameHost()
{
    g_FrameHost.tick = ZuzoFunctions_Tick;
    g_FrameHost.iapEvents = IAP_ProcessEvents;
    g_FrameHost.asyncUpdate = Push_Update;
    g_FrameHost.dispatchCallbacks = ZuzoFunctions_DispatchScriptCallbacks;
}

void Main_Start()
{
    g_DebugConsole->Output("\n***************************************\n*     Zuzo Games Runner v%d.%d(%d)[r%d]    *\n"
                           "***************************************\t \n",
                           99999, 99998, 99997, 99996);
    // Libraries in the game folder from here on are the ones it shipped with.
    ExtDLL_NoteGameStart();
    RunnerLoadGame();
    // A load that fails has shown its message and asked for the end already.
    if (Main_IsEnding() || !g_DataFile.data) return;
    g_DebugConsole->Output("Get Resolution\n");
    Runner_PreScan(g_DataFile.data, g_DataFile.size);
    if (Main_IsEnding() || g_DataFile.failed) return;
    g_DebugConsole->Output("Create Window\n");
    Main_CreateWindow();
    if (g_MainWindow == nullptr) {
        // No window (the display could not be opened, said on standard
        // error): the game cannot be shown or played.
        Main_EndProcess(1);
        return;
    }
    g_DebugConsole->Output("Init Graphics\n");
    if (!Main_InitGraphics()) {
        Main_EndProcess(1);
        return;
    }
    g_DebugConsole->Output("IO Init\n");
    std::string inputError;
    if (!IO_Init(&inputError)) {
        // The run would not have the input it was asked to use.
        g_DebugConsole->Output("%s\n", inputError.c_str());
        Platform_ShowMessageBox(inputError.c_str());
        Main_EndProcess(1);
        return;
    }
    g_DebugConsole->Output("Process Messages\n");
    Main_PumpMessages();
    g_DebugConsole->Output("Splash!\n");
    if (!g_Headless && Main_SplashExists()) {
        bool interpolation = GR_GetTextureInterpolation();
        GR_SetTextureInterpolation(true);
        for (int frame = 0; frame < 5; frame++) {
            Start_Frame();
            GR_Clear(0xFF000000);
            Main_DrawSplash(frame);
            End_Frame(true);
            Main_PumpMessages();
        }
        GR_SetTextureInterpolation(interpolation);
        Main_DrawSplash(-1);
    }
    g_DebugConsole->Output("Start Frame\n");
    Start_Frame();
    g_DebugConsole->Output("Part Create Textures\n");
    Particle_CreateShapeTextures();
    g_DebugConsole->Output("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();
    Main_InstallDebugLinkHost();
    if (g_DebugLinkPort >= 0) {
        if (Debug_StartLink(g_DebugLinkPort))
            g_DebugConsole->Output("Debugger link listening on port %d\n", Debug_LinkPort());
        else
            g_DebugConsole->Output("Debugger link cannot listen on port %d\n", g_DebugLinkPort);
    }
    g_DebugConsole->Output("VM Init\n");
    VM_Init();
    Runner_InstallScriptHost();
    Runner_InstallAudioHost();
    Runner_InstallPhysicsHost();
    Runner_InstallAssetHost();
    Runner_InstallNetHost();
    Main_InstallFrameHost();
    if (!App_CheckHosts()) {
        Main_EndProcess(1);
        return;
    }
    g_DebugConsole->Output("Create Score Form\n");
    Score_CreateForm();
    g_DebugConsole->Output("Create Load Form\n");
    g_DebugConsole->Output("Create Error Form\n");
    Error_CreateForm();
    g_DebugConsole->Output("Do The Work\n");
    DoTheWork();
}

// ---- end of the game and shutdown ----------------------------------------------------------------

void Main_ExitTeardown()
{
    PhysicsJoint_DeleteAll();
    File_FreeRegistry();
    Sound_Shutdown();
    PhysicsFixture_DeleteAll();
    Surface_FreeTable();
    Room_Free();
    Run_FreeRoomsInPlay();
    // The kept instances are in the id table too, which deletes them below:
    // only the array goes here.
    MemoryManager_Free(g_KeptInstances);
    g_KeptInstances = nullptr;
    g_KeptCount = 0;
    g_KeptCapacity = 0;
    Run_ClearActivationRequests();
    Instance_FreeDeferred();
    ExtDLL_FreeAll();
    Instance_DeleteAll();
    Instance_FreeIds();
    Variable_FreeAll();
}

void Main_FreeAll()
{
    ZuzoFunctions_Shutdown();
    IAP_Shutdown();
    Net_DestroyAll();
    Debug_StopLink();
    // The client itself lasts to the end of the process (Main_Entry).
    Steam_EndGame();
    Score_Save();
    Score_Free();
    Code_Constant_FreeAll();
    Code_Function_FreeAll();
    Code_FreeArguments();
    Motion_GridFreeAll();
    Run_FreeRoomsInPlay();
    Room_ClearQueuedLoad();
    Room_Free();
    Instance_DeleteAll();
    Run_FreeKeptInstances();
    ObjectLists_Free();
    Object_Free();
    PhysicsFixture_DeleteAll();
    PhysicsJoint_DeleteAll();
    Particle_Shutdown();
    Sprite_Shutdown();
    FileM_Shutdown();
    VertexFormat_FreeAll();
    Display_ReportFPS();
    Background_Shutdown();
    Surface_Shutdown();
    Script_Free();
    Variable_FreeAll();
    // No code runs after this point: the tree executor's locals lists go.
    Code_Exec_FreeLocals();
    Font_Shutdown();
    Text_Shutdown();
    Library_FreeInitCode();
    ExtDLL_FreeAll();
    File_CloseAllBinary();
    TimeLine_FreeAll();
    // The events the game dropped while it ran, and those of the time lines.
    Event_FreeDropped();
    // The shaders name texts inside the data file and hold device objects:
    // they go before both.
    Shader_FreeAll();
    Runner_FreeGameData();
    Sound_Shutdown();
    // The game's data structures and buffers: the next game in this process
    // starts without them, as a new process would.
    DS_FreeAll();
    BufferTable_FreeAll();
    g_Profiler.Free();
    GR_D3D_Shutdown();
    Surface_FreeTable();
    Window_Destroy();
    Main_ShutdownGdiPlus();
    VM_FreeWithList();
    Instance_FreeDeferred();
    Run_ClearActivationRequests();
}
