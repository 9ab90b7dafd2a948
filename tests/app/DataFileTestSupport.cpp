#include "DataFileTestSupport.h"

#include "app/App_Startup.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Function.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dftest {

namespace {
// The test executable's link record: empty unless a test fills it.
void FillTestLink(SGameLinkRecord* record) { *record = g_TestLink; }
} // namespace

SGameLinkRecord g_TestLink = {};
std::string g_LastFailure;

void CatchFailures()
{
    // Each test starts with the plain runner's empty record and no failure,
    // whatever the test before it left: a refused file leaves the loader
    // failed and the process ending, as it should; the game data and the
    // run's game file and folder are freed as between two runs, and the
    // process is a plain launch (a refused file ends it).
    Runner_FreeGameData();
    Run_FreeGlobals();
    // The built-in table empty, as a new process has it: the loader fills it
    // only when nothing is registered, so a test's own registrations must
    // not be the next load's whole table.
    Code_Function_FreeAll();
    Main_ClearEndingForTest();
    g_LaunchedWithReturn = 0;
    g_TestLink = {};
    g_LastFailure.clear();
    g_GameLinkFill = FillTestLink;
    g_RunnerLoadFailReport_TestSeam = [](const char* message) {
        if (g_LastFailure.empty()) g_LastFailure = message;
    };
    // The loader registers the built-ins through the host start-up fills.
    App_InstallHosts();
}

std::vector<uint8_t> Build(const fwpack::Game& game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(game, &bytes, &error)) << error;
    return bytes;
}

bool LoadBytes(const std::vector<uint8_t>& bytes)
{
    uint8_t* copy = (uint8_t*)MemoryManager_AllocNoClear(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    if (!Runner_UseData(copy, bytes.size())) return false;
    Runner_PreScan(g_DataFile.data, g_DataFile.size);
    if (g_DataFile.failed) return false;
    return LoadGameData();
}

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace dftest
