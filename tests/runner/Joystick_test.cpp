// The joystick layer and the gamepads' SDL back end, driven by SDL's
// virtual joysticks: real devices as far as SDL is concerned, set from here.
#include "platform/Joystick.h"
#include "runner/frame/Event_Phases.h"
#include "runner/input/Gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class VirtualStick : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0); }
    void TearDown() override
    {
        if (m_Stick) SDL_JoystickClose(m_Stick);
        // The virtual device goes too: the subsystem may stay up for others
        // in the process, and the next test starts with nothing plugged in.
        if (m_Index >= 0) SDL_JoystickDetachVirtual(m_Index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    // Attaches a virtual device and opens it for the test to move.
    void Attach(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_GE(index, 0) << SDL_GetError();
        m_Index = index;
        m_Stick = SDL_JoystickOpen(index);
        ASSERT_NE(m_Stick, nullptr);
    }
    SDL_Joystick* m_Stick = nullptr;
    int m_Index = -1;
};

TEST_F(VirtualStick, ClassicJoystickReadsAxesButtonsAndHat)
{
    SJoystickCaps caps{};
    uint32_t value = 0;
    EXPECT_FALSE(Joystick_GetCaps(1, &caps)); // nothing plugged in yet
    Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1);

    ASSERT_TRUE(Joystick_GetCaps(1, &caps));
    EXPECT_EQ(caps.axes, 3);
    EXPECT_EQ(caps.buttons, 4);
    EXPECT_NE(caps.flags, 0u);
    EXPECT_FALSE(Joystick_GetCaps(2, &caps));
    EXPECT_FALSE(Joystick_GetCaps(3, &caps));

    SDL_JoystickSetVirtualAxis(m_Stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(m_Stick, 1, 32767);
    SDL_JoystickSetVirtualButton(m_Stick, 0, 1);
    SDL_JoystickSetVirtualButton(m_Stick, 3, 1);
    SDL_JoystickSetVirtualHat(m_Stick, 0, SDL_HAT_LEFTDOWN);
    ASSERT_TRUE(Joystick_GetAxis(1, 0, &value));
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(Joystick_GetAxis(1, 1, &value));
    EXPECT_EQ(value, 65535u);
    EXPECT_FALSE(Joystick_GetAxis(1, 3, &value)); // only three axes
    ASSERT_TRUE(Joystick_GetButtons(1, &value));
    EXPECT_EQ(value, 0x9u);
    ASSERT_TRUE(Joystick_GetPov(1, &value));
    EXPECT_EQ(value, 22500u);
    SDL_JoystickSetVirtualHat(m_Stick, 0, SDL_HAT_CENTERED);
    ASSERT_TRUE(Joystick_GetPov(1, &value));
    EXPECT_EQ(value, 65535u);

    // The joystick events' reading: position and buttons together.
    int32_t x = -1, y = -1;
    ASSERT_TRUE(Joystick_Read(1, &x, &y, &value));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 65535);
    EXPECT_EQ(value, 0x9u);
    EXPECT_FALSE(Joystick_Read(2, &x, &y, &value));
}

TEST_F(VirtualStick, GamepadBackEndReadsAControllerInThePadLayout)
{
    const SGamepadBackend* backend = Gamepad_PlatformBackend();
    ASSERT_TRUE(backend->Load());
    SGamepadState state{};
    EXPECT_FALSE(backend->GetState(0, &state));

    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (!SDL_IsGameController(0)) GTEST_SKIP() << "this SDL gives virtual devices no controller mapping";
    // Opened first: SDL reads a trigger's resting value when the device opens.
    ASSERT_TRUE(backend->GetState(0, &state));
    EXPECT_EQ(state.buttons, 0);
    SDL_JoystickSetVirtualButton(m_Stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(m_Stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    SDL_JoystickSetVirtualAxis(m_Stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);       // stick pushed down
    SDL_JoystickSetVirtualAxis(m_Stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); // trigger pulled
    ASSERT_TRUE(backend->GetState(0, &state));
    EXPECT_EQ(state.buttons, GAMEPAD_A | GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(state.thumbLY, -32767); // the pad layout's vertical axes grow upwards
    EXPECT_EQ(state.rightTrigger, 255);
    EXPECT_EQ(state.leftTrigger, 0);
    int32_t subtype = 0;
    EXPECT_TRUE(backend->GetSubtype(0, &subtype));
    EXPECT_EQ(subtype, GAMEPAD_SUBTYPE_GAMEPAD);
    EXPECT_FALSE(backend->GetState(1, &state)); // only one controller
}

} // namespace
