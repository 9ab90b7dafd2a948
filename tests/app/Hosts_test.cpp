// Start-up's host check: after the installers start-up runs, every host table
// of the layers below is full, and an empty member stops the start with a
// line that names the table and the member.
#include "app/App_Startup.h"
#include "base/BaseHost.h"
#include "base/Console.h"
#include "graphics/textures/Graphics_Surface.h"
#include "net/DebugLink.h"
#include "platform/MessageBox.h"
#include "platform/WindowHost.h"
#include "runner/debug/Debug_Overlay.h"
#include "runner/hosts/Host_Assets.h"
#include "runner/hosts/Host_Audio.h"
#include "runner/hosts/Host_Net.h"
#include "runner/hosts/Host_Physics.h"
#include "DataFileTestSupport.h"
#include "runner/files/Runner_Load.h"
#include "runner/hosts/Script_Host.h"
#include "script/ScriptHost.h"
#include "script/VM_Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The installers, in the order start-up runs them.
void InstallAsStartUpDoes()
{
    App_InstallHosts();
    Surface_InstallBufferHost();
    DebugOverlay_InstallHost();
    VM_InstallBaseHost();
    MessageBox_InstallOutOfMemoryNotice();
    App_InstallWindowHost();
    Main_InstallDebugLinkHost();
    Runner_InstallScriptHost();
    Runner_InstallAudioHost();
    Runner_InstallPhysicsHost();
    Runner_InstallAssetHost();
    Runner_InstallNetHost();
    Main_InstallFrameHost();
}

} // namespace

TEST(AppHosts, EveryTableIsFullAfterStartUpsInstallers)
{
    // With every installer run, the check passes and prints nothing.
    InstallAsStartUpDoes();
    dftest::CaptureConsole console;
    // On failure the captured console is shown, naming the empty member.
    EXPECT_TRUE(App_CheckHosts()) << console.text;
    EXPECT_EQ(console.text, "");
}

TEST(AppHosts, AnEmptyMemberStopsTheStartAndIsNamed)
{
    InstallAsStartUpDoes();
    struct Case {
        // The slot is viewed as a plain pointer so one loop can empty members of any table.
        void** slot;
        const char* line;
    } cases[] = {
        {reinterpret_cast<void**>(&g_ScriptHost.createScratch), "start-up: the script host has no createScratch\n"},
        {reinterpret_cast<void**>(&g_LoaderHost.chunkReader), "start-up: the loader host has no chunkReader\n"},
        {reinterpret_cast<void**>(&g_WindowHost.closeRequested), "start-up: the window host has no closeRequested\n"},
        {reinterpret_cast<void**>(&g_DebugLinkHost.restartGame),
         "start-up: the debugger link host has no restartGame\n"},
    };
    for (const Case& c : cases) {
        // The old pointer is kept so the next case and the final check see full tables again.
        void* kept = *c.slot;
        *c.slot = nullptr;
        dftest::CaptureConsole console;
        EXPECT_FALSE(App_CheckHosts()) << c.line;
        // The check prints exactly one line naming the table and the member, and nothing else.
        EXPECT_EQ(console.text, c.line);
        *c.slot = kept;
    }
    // After every slot is restored the check passes once more.
    dftest::CaptureConsole console;
    EXPECT_TRUE(App_CheckHosts()) << console.text;
}
