// Gamepads: four pads of 16 buttons and 4 axes, polled once per step, with a
// button threshold and an axis dead zone per pad, pressed and released edges,
// button codes that read an axis as a button and axis codes that read a
// button as an axis, vibration, and "gamepad discovered" / "gamepad lost"
// system events.
//
// The pads read their state through a small back end (GamepadM.cpp: the
// platform's game controllers, platform/GamepadDevice.h, which also gives the
// state's layout). Without a back end the pads exist but never connect.
#pragma once

#include "platform/GamepadDevice.h"

#include <cstdint>

// What the pads need of the platform. `Load` answers whether pads can be
// read at all; `GetState` and `GetSubtype` fail for a pad that is not there.
struct SGamepadBackend {
    bool (*Load)();
    bool (*GetState)(int32_t pad, SGamepadState* state);
    bool (*GetSubtype)(int32_t pad, int32_t* subtype);
    void (*SetVibration)(int32_t pad, uint16_t leftMotor, uint16_t rightMotor);
};

// The platform's back end (the system's game controllers).
const SGamepadBackend* Gamepad_PlatformBackend();
// Replaces the back end used by Gamepad_LoadLibrary (tests); null restores
// the platform's.
void Gamepad_SetBackend(const SGamepadBackend* backend);

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();

    void SetConnected(bool connected);
    void SetDescription(const char* text);
    int32_t GetButtonCount() const;
    int32_t GetAxisCount() const;
    void Update(const float* buttons, const float* axes);
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;
    void SetVibration(float left, float right);
    void SetColour(uint32_t colour);
    void ClearValues();
    void FreeArrays();

    uint8_t m_Connected;
    int32_t m_ButtonCount;
    int32_t m_AxisCount;
    float* m_pPrevButtons;
    float* m_pButtons;
    float* m_pAxes;
    float* m_pPrevAxes;
    float m_ButtonThreshold;
    float m_AxisDeadZone;
    float m_VibrationLeft;
    float m_VibrationRight;
    char m_Description[512];

private:
    // The value of a mapped button code, from the current or previous arrays.
    float CodeValue(int32_t code, bool previous) const;
};

struct SGamepadTable {
    int32_t count;
    CGamepad** pads;
};
extern SGamepadTable g_Gamepads;

constexpr int32_t GAMEPAD_BUTTONS = 16;
constexpr int32_t GAMEPAD_AXES = 4;
// The usage bit of the general settings that turns polling on.
constexpr uint64_t GAMEPAD_USAGE_FLAG = 4;

bool Gamepad_LoadLibrary();
void Gamepad_Init();
void Gamepad_SetCount(int32_t count);
void Gamepad_Discover();
void Gamepad_Poll();
bool Gamepad_IsSupported();
void Gamepad_WarnUnsupported();
int32_t Gamepad_MapButton(int32_t code);
int32_t Gamepad_MapAxis(int32_t code);
// Reads pad n and fills its 16 button and 4 axis values in the pad layout.
bool Gamepad_ReadPad(int32_t pad, float* buttons, float* axes);
void Gamepad_Shutdown();

