// A fixture for the particle module: the consoles captured, the runner's
// random generator seeded, and everything the module made freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/Common.h"
#include "base/Console.h"
#include "common/CaptureConsole.h"
#include "physics/Particle_Main.h"

class ParticleTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        m_SavedDebug = g_DebugConsole;
        m_SavedOutput = g_OutputConsole;
        g_DebugConsole = &m_Log;
        g_OutputConsole = &m_Log;
        Common_SeedRandom(1234);
    }
    void TearDown() override
    {
        Particle_Shutdown();
        g_DebugConsole = m_SavedDebug;
        g_OutputConsole = m_SavedOutput;
    }

    // The log since the last call.
    std::string TakeLog()
    {
        std::string s = m_Log.text;
        m_Log.text.clear();
        return s;
    }

    static SParticle& P(int32_t system, int32_t i) { return Particle_GetSystem(system)->particles[i]; }
    static SParticleType& T(int32_t type) { return *Particle_GetType(type); }

    TCaptureConsole m_Log;
    tagIConsole* m_SavedDebug = nullptr;
    tagIConsole* m_SavedOutput = nullptr;
};
