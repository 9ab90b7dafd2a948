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
        m_Consoles.To(&m_Log);
        Common_SeedRandom(1234);
    }
    void TearDown() override
    {
        Particle_Shutdown();
        m_Consoles.Back();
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
    TConsoleSwap m_Consoles;
};
