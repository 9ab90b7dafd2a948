// The built-ins that switch the audio debug views.
#include "builtins/Register.h"
#include "audio/Audio_Ogg.h"
#include "builtins/BuiltinCall.h"
#include "graphics/overlay/Graphics_Overlay.h"

namespace {

// Registers the sound built-ins on top of the base fixture, then calls audio_debug and
// audio_sync_group_debug and checks both the overlay flag word and the sync group chosen for
// debugging.
class AudioDebugBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitSoundFunctions();
    }
};

TEST_F(AudioDebugBuiltins, TheSwitchesReplaceTheWholeFlagWord)
{
    struct Case {
        const char* name;
        double arg;
        uint32_t flags;
        int32_t debugGroup;
    } cases[] = {
        {"audio_debug", 1, 16, -1}, {"audio_debug", 0, 0, -1}, {"audio_sync_group_debug", 3, 32, 3},
        {"audio_sync_group_debug", -1, 0, -1},
    };
    for (const Case& c : cases) {
        // Reset before every case: audio_debug 1 must then leave 16, not 18, showing the
        // frame-rate bit is overwritten rather than kept.
        g_DebugOverlayFlags = 2;  // the frame-rate display
        g_OggAudio.m_DebugSyncGroup = -1;
        Real(c.name, {R(c.arg)});
        EXPECT_EQ(g_DebugOverlayFlags, c.flags) << c.name << " " << c.arg;
        EXPECT_EQ(g_OggAudio.m_DebugSyncGroup, c.debugGroup) << c.name << " " << c.arg;
    }
    g_DebugOverlayFlags = 2;
    // A text argument is refused and leaves the word at 2.
    Real("audio_debug", {S("on")});
    EXPECT_TRUE(Reported("Illegal argument type"));
    EXPECT_EQ(g_DebugOverlayFlags, 2u);
}

} // namespace
