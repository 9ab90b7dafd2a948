// Start-up of the Steam layer when the client library cannot be used: the
// lines it logs, steam_appid.txt, and that start-up is tried only once.
#include "common/CaptureConsole.h"
#include "net/Steam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string g_ExePath;
int32_t g_AppId = 480;

class SteamStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/fw_steam_XXXXXX";
        m_Dir = mkdtemp(name);
        g_ExePath = m_Dir + "/fwrunner";
        g_SteamHost.appId = [] { return g_AppId; };
        g_SteamHost.exePath = [] { return g_ExePath.c_str(); };
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
    }
    void TearDown() override
    {
        Steam_Shutdown();
        g_DebugConsole = m_Saved;
        std::system(("rm -rf '" + m_Dir + "'").c_str());
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string m_Dir;
    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

TEST_F(SteamStartTest, AMissingLibraryFailsOnceAndIsNotTriedAgain)
{
    Steam_Init();
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Read(m_Dir + "/steam_appid.txt"), "480");
    const std::string first = "steamfile:" + m_Dir + "/steam_appid.txt\nSteam_Init\nERROR: Failed to load steam_api.dll error ";
    EXPECT_EQ(m_Log.text.rfind(first, 0), 0u) << m_Log.text;
    EXPECT_NE(m_Log.text.find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
    m_Log.text.clear();
    Steam_Init();
    EXPECT_EQ(m_Log.text, "Steam already initialised\n");
    m_Log.text.clear();
    Steam_Update();
    Steam_Shutdown();
    EXPECT_EQ(m_Log.text, "");
}

// The end of a game leaves the failure in place: the next game of the
// process does not try again (no file written, no library looked for).
TEST_F(SteamStartTest, AGameStartedAfterAnotherKeepsTheFailure)
{
    Steam_Init();
    Steam_EndGame();
    std::remove((m_Dir + "/steam_appid.txt").c_str());
    m_Log.text.clear();
    Steam_Init();
    EXPECT_EQ(m_Log.text, "Steam already initialised\n");
    EXPECT_FALSE(Steam_IsInitialised());
    std::ifstream written(m_Dir + "/steam_appid.txt");
    EXPECT_FALSE(written.good());
}

TEST_F(SteamStartTest, AnUnwritableFolderStillStartsSteam)
{
    g_ExePath = m_Dir + "/missing/fwrunner";
    Steam_Init();
    EXPECT_NE(m_Log.text.find("Failed to open " + m_Dir + "/missing/steam_appid.txt\nSteam_Init\n"), std::string::npos)
        << m_Log.text;
}

} // namespace
