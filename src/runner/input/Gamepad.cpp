// The gamepad records, the table of four pads, discovery and polling.
#include "runner/input/Gamepad.h"

#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "base/Async_Queue.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Event_Types.h"

#include <cmath>
#include <cstring>

// Starts with no pads and no table; Gamepad_Init sizes it.
SGamepadTable g_Gamepads = {0, nullptr};

namespace {

// Gamepad_SetBackend replaces this; leaving it null makes Backend() fall back to the platform's
// table on each call.
const SGamepadBackend* s_Backend = nullptr;  // null: the platform's
bool s_LibraryLoaded = false;
bool s_WarnedUnsupported = false;

const SGamepadBackend* Backend()
{
    return s_Backend ? s_Backend : Gamepad_PlatformBackend();
}

// Script constants gp_face1 (32769) .. gp_padr (32784) in order.
constexpr int32_t kButtonConstantIndex[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};

// Flag bits ORed onto a pad-local index. In CodeValue, AXIS_AS_BUTTON makes the low bits an axis,
// and NEGATIVE reads that axis's negative side. In AxisValue, the same bit makes the low bits a
// button, and MAPPED_NEGATE flips the sign.
constexpr int32_t CODE_AXIS_AS_BUTTON = 0x1000;  // also: button read as an axis
constexpr int32_t CODE_NEGATIVE = 0x2000;
constexpr int32_t CODE_IGNORED = 0x4000;
constexpr int32_t CODE_MAPPED_NEGATE = 0x8000;

// A count of zero or less still asks for one float. The block's contents are not set here.
float* NewValues(int32_t count)
{
    return static_cast<float*>(MemoryManager_Alloc(sizeof(float) * (count > 0 ? count : 1)));
}

// -1 for a pad that is not in the table.
int32_t IndexInTable(const CGamepad* pad)
{
    for (int32_t i = 0; i < g_Gamepads.count; i++)
        if (g_Gamepads.pads[i] == pad) return i;
    return -1;
}

// Needs both a loaded back end and the gamepad flag in the game data's usage flags; Discover and
// Poll do nothing otherwise.
bool PollingAllowed()
{
    return s_LibraryLoaded && (g_Gen8.usageFlags & GAMEPAD_USAGE_FLAG) != 0;
}

// Null for an unknown subtype, so Discover keeps the pad's existing description.
const char* DescriptionFor(int32_t subtype)
{
    switch (subtype) {
    case GAMEPAD_SUBTYPE_GAMEPAD: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case GAMEPAD_SUBTYPE_WHEEL: return "Xbox 360 Controller (XInput WHEEL)";
    case GAMEPAD_SUBTYPE_ARCADE_STICK: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case GAMEPAD_SUBTYPE_FLIGHT_STICK: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case GAMEPAD_SUBTYPE_DANCE_PAD: return "Xbox 360 Controller (XInput DANCE PAD)";
    case GAMEPAD_SUBTYPE_GUITAR: return "Xbox 360 Controller (XInput GUITAR)";
    case GAMEPAD_SUBTYPE_DRUM_KIT: return "Xbox 360 Controller (XInput DRUM KIT)";
    default: return nullptr;
    }
}

// The pad was read no more: forget its name and report it lost.
void LosePad(CGamepad* pad)
{
    // The description is cleared before SetConnected(false), which posts the lost event and zeroes
    // the values.
    pad->SetDescription("");
    pad->SetConnected(false);
}

} // namespace

// ---------------------------------------------------------------------------
// CGamepad

CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : m_Connected(0), m_ButtonCount(buttons), m_AxisCount(axes), m_ButtonThreshold(0.5f),
      m_AxisDeadZone(0.0f), m_VibrationLeft(0.0f), m_VibrationRight(0.0f)
{
    m_pPrevButtons = NewValues(buttons);
    m_pButtons = NewValues(buttons);
    m_pAxes = NewValues(axes);
    m_pPrevAxes = NewValues(axes);
    m_Description[0] = '\0';
    g_DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                           (unsigned)(uintptr_t)m_pPrevAxes);
}

CGamepad::~CGamepad()
{
    FreeArrays();
}

void CGamepad::SetConnected(bool connected)
{
    // The system event is posted only when the state changes, carrying the event type and the
    // pad's table index. The values are zeroed on every call that leaves the pad disconnected.
    if ((m_Connected != 0) != connected) {
        m_Connected = connected ? 1 : 0;
        SMapPair pairs[] = {
            {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
            {"pad_index", (double)IndexInTable(this), nullptr},
        };
        Async_PostMapEvent(DS_MapCreateFromPairs(2, pairs), ev_system_event);
    }
    if (!m_Connected) ClearValues();
}

void CGamepad::SetDescription(const char* text)
{
    // A null text, or one matching the stored description in its first sizeof - 1 characters,
    // leaves the description unchanged. Longer text is cut and terminated.
    if (text == nullptr || std::strncmp(text, m_Description, sizeof m_Description - 1) == 0) return;
    std::strncpy(m_Description, text, sizeof m_Description - 1);
    m_Description[sizeof m_Description - 1] = '\0';
}

// A disconnected pad reports no buttons; GetAxisCount does the same for axes.
int32_t CGamepad::GetButtonCount() const
{
    return m_Connected ? m_ButtonCount : 0;
}

int32_t CGamepad::GetAxisCount() const
{
    return m_Connected ? m_AxisCount : 0;
}

// Current values move into the previous arrays before the new ones are copied in, so Pressed and
// Released compare this poll with the one before. The caller's arrays must hold at least the
// button and axis counts.
void CGamepad::Update(const float* buttons, const float* axes)
{
    if (!m_pButtons || !m_pAxes) return;
    std::memcpy(m_pPrevButtons, m_pButtons, sizeof(float) * m_ButtonCount);
    std::memcpy(m_pPrevAxes, m_pAxes, sizeof(float) * m_AxisCount);
    std::memcpy(m_pButtons, buttons, sizeof(float) * m_ButtonCount);
    std::memcpy(m_pAxes, axes, sizeof(float) * m_AxisCount);
}

float CGamepad::CodeValue(int32_t code, bool previous) const
{
    // Out-of-range or negative codes read as 0. With the axis flag, one axis side reads as a
    // button: code 0x3001 with axis 1 at -0.8 and dead zone 0.2 gives 0.8, and with the axis at
    // +0.8 gives 0.
    if (code < 0 || !m_pButtons) return 0.0f;
    if ((code & CODE_AXIS_AS_BUTTON) == 0) {
        if (code >= m_ButtonCount) return 0.0f;
        return previous ? m_pPrevButtons[code] : m_pButtons[code];
    }
    bool negative = (code & CODE_NEGATIVE) != 0;
    int32_t axis = code & ~(CODE_AXIS_AS_BUTTON | CODE_NEGATIVE | CODE_IGNORED);
    if (axis >= m_AxisCount) return 0.0f;
    float v = previous ? m_pPrevAxes[axis] : m_pAxes[axis];
    float d = m_AxisDeadZone;
    if (negative) return v < -d ? std::fabs(v) : 0.0f;
    return v > d ? v : 0.0f;
}

bool CGamepad::ButtonDown(int32_t code) const
{
    return CodeValue(code, false) >= m_ButtonThreshold;
}

// An edge test against the threshold. With threshold 0.5, a previous value of 0.3 and a current
// value of 0.7 make a press; the reverse makes a release.
bool CGamepad::ButtonPressed(int32_t code) const
{
    return CodeValue(code, false) >= m_ButtonThreshold && CodeValue(code, true) < m_ButtonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const
{
    return CodeValue(code, false) < m_ButtonThreshold && CodeValue(code, true) >= m_ButtonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const
{
    return CodeValue(code, false);
}

float CGamepad::AxisValue(int32_t code) const
{
    if (code < 0 || !m_pAxes) return 0.0f;
    if (code & CODE_AXIS_AS_BUTTON) {
        int32_t button = code & ~CODE_AXIS_AS_BUTTON;
        return button < m_ButtonCount ? m_pButtons[button] : 0.0f;
    }
    // Past the dead zone the value is rescaled to start from 0. With d = 0.2 and v = -0.6: (0.6 -
    // 0.2) / 0.8 = 0.5, giving -0.5. With the negate flag, code 0x8001 reads axis 1 with its sign
    // flipped.
    float sign = 1.0f;
    if (code & CODE_MAPPED_NEGATE) {
        sign = -1.0f;
        code &= ~CODE_MAPPED_NEGATE;
    }
    if (code >= m_AxisCount) return 0.0f;
    float v = m_pAxes[code];
    float d = m_AxisDeadZone;
    if (d > 0.0f) {
        if (std::fabs(v) < d) return 0.0f;
        float scaled = (std::fabs(v) - d) / (1.0f - d);
        v = v < 0.0f ? -scaled : scaled;
    }
    return v * sign;
}

void CGamepad::SetVibration(float left, float right)
{
    // NaN counts as 0: the motors are given integers from these.
    m_VibrationLeft = left > 0.0f ? (left < 1.0f ? left : 1.0f) : 0.0f;
    m_VibrationRight = right > 0.0f ? (right < 1.0f ? right : 1.0f) : 0.0f;
}

void CGamepad::SetColour(uint32_t)
{
    // Pads here have no light to colour.
}

void CGamepad::ClearValues()
{
    // Both current and previous values are zeroed, so a pad that comes back shows no stale press
    // or release edge.
    if (m_pButtons) {
        std::memset(m_pPrevButtons, 0, sizeof(float) * m_ButtonCount);
        std::memset(m_pButtons, 0, sizeof(float) * m_ButtonCount);
    }
    if (m_pAxes) {
        std::memset(m_pAxes, 0, sizeof(float) * m_AxisCount);
        std::memset(m_pPrevAxes, 0, sizeof(float) * m_AxisCount);
    }
}

void CGamepad::FreeArrays()
{
    MemoryManager_Free(m_pPrevButtons);
    MemoryManager_Free(m_pButtons);
    MemoryManager_Free(m_pAxes);
    MemoryManager_Free(m_pPrevAxes);
    // Nulling the pointers makes Update, CodeValue, AxisValue and ClearValues return early
    // afterwards.
    m_pPrevButtons = m_pButtons = m_pAxes = m_pPrevAxes = nullptr;
}

// ---------------------------------------------------------------------------
// The table and the back end

void Gamepad_SetBackend(const SGamepadBackend* backend)
{
    // Passing null brings back the platform's back end.
    s_Backend = backend;
}

bool Gamepad_LoadLibrary()
{
    const SGamepadBackend* b = Backend();
    // Loaded only when a back end exists, has a Load function, and that function succeeds.
    s_LibraryLoaded = b != nullptr && b->Load != nullptr && b->Load();
    return s_LibraryLoaded;
}

// Shrinking deletes the pads past the new count. Pads below both counts move into the new array,
// and a count of 0 leaves a null table.
void Gamepad_SetCount(int32_t count)
{
    if (count < 0) count = 0;
    for (int32_t i = count; i < g_Gamepads.count; i++) delete g_Gamepads.pads[i];
    CGamepad** pads = nullptr;
    if (count > 0) {
        pads = static_cast<CGamepad**>(MemoryManager_Alloc(sizeof(CGamepad*) * count));
        for (int32_t i = 0; i < count && i < g_Gamepads.count; i++) pads[i] = g_Gamepads.pads[i];
    }
    MemoryManager_Free(g_Gamepads.pads);
    g_Gamepads.pads = pads;
    g_Gamepads.count = count;
}

void Gamepad_Init()
{
    Gamepad_LoadLibrary();
    Gamepad_SetCount(GAMEPAD_COUNT);
    // Creates a pad for each slot still null after resizing, then looks for connected pads.
    for (int32_t i = 0; i < GAMEPAD_COUNT; i++)
        if (g_Gamepads.pads[i] == nullptr) g_Gamepads.pads[i] = new CGamepad(GAMEPAD_BUTTONS, GAMEPAD_AXES);
    Gamepad_Discover();
}

bool Gamepad_IsSupported()
{
    return s_LibraryLoaded;
}

void Gamepad_WarnUnsupported()
{
    // Warns at most once until Gamepad_Shutdown resets the flag.
    if (s_LibraryLoaded || s_WarnedUnsupported) return;
    s_WarnedUnsupported = true;
    g_DebugConsole->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

void Gamepad_Discover()
{
    if (!PollingAllowed()) return;
    const SGamepadBackend* b = Backend();
    for (int32_t i = 0; i < GAMEPAD_COUNT && i < g_Gamepads.count; i++) {
        CGamepad* pad = g_Gamepads.pads[i];
        if (pad == nullptr) continue;
        SGamepadState state{};
        // A failed read loses a connected pad. A successful read connects a pad not yet connected
        // and names it from its subtype. Pads already connected are left as they are.
        if (!b->GetState(i, &state)) {
            if (pad->m_Connected) LosePad(pad);
            continue;
        }
        if (pad->m_Connected) continue;
        pad->SetConnected(true);
        int32_t subtype = 0;
        if (b->GetSubtype && b->GetSubtype(i, &subtype)) {
            const char* text = DescriptionFor(subtype);
            if (text) pad->SetDescription(text);
        }
    }
}

bool Gamepad_ReadPad(int32_t pad, float* buttons, float* axes)
{
    SGamepadState state{};
    if (!Backend()->GetState(pad, &state)) return false;
    // Bits 10 and 11 are overwritten by the triggers, scaled by 1/256 (255 gives about 0.996).
    // Sticks are scaled by 1/32768, so -32768 gives -1.0.
    for (int32_t bit = 0; bit < GAMEPAD_BUTTONS; bit++) buttons[bit] = (state.buttons >> bit) & 1 ? 1.0f : 0.0f;
    buttons[10] = state.leftTrigger / 256.0f;
    buttons[11] = state.rightTrigger / 256.0f;
    axes[0] = state.thumbLX / 32768.0f;
    axes[1] = state.thumbLY / 32768.0f;
    axes[2] = state.thumbRX / 32768.0f;
    axes[3] = state.thumbRY / 32768.0f;
    return true;
}

void Gamepad_Poll()
{
    // Only connected pads are read, and a failed read loses the pad. Vibration is resent on every
    // poll, scaled to 0..65535 (0.5 gives 32767).
    if (!PollingAllowed()) return;
    const SGamepadBackend* b = Backend();
    for (int32_t i = 0; i < GAMEPAD_COUNT && i < g_Gamepads.count; i++) {
        CGamepad* pad = g_Gamepads.pads[i];
        if (pad == nullptr || !pad->m_Connected) continue;
        float buttons[GAMEPAD_BUTTONS] = {};
        float axes[GAMEPAD_AXES] = {};
        if (!Gamepad_ReadPad(i, buttons, axes)) {
            LosePad(pad);
            continue;
        }
        pad->Update(buttons, axes);
        if (b->SetVibration)
            b->SetVibration(i, (uint16_t)(pad->m_VibrationLeft * 65535.0f),
                            (uint16_t)(pad->m_VibrationRight * 65535.0f));
    }
}

int32_t Gamepad_MapButton(int32_t code)
{
    // Codes below 0x8000 pass through as raw indices. Script constants 32769..32784 map through
    // the table (32769 gives 12), and any other constant gives button 0.
    if (code < 0x8000) return code;
    if (code >= 32769 && code <= 32784) return kButtonConstantIndex[code - 32769];
    return 0;
}

int32_t Gamepad_MapAxis(int32_t code)
{
    // 32786 and 32788 give axes 1 and 3 with the negate flag set, so AxisValue flips their sign.
    // Unknown constants give axis 0.
    if (code < 0x8000) return code;
    switch (code) {
    case 32785: return 0;
    case 32786: return 0x8001;
    case 32787: return 2;
    case 32788: return 0x8003;
    default: return 0;
    }
}

void Gamepad_Shutdown()
{
    // Deletes every pad and frees the table.
    Gamepad_SetCount(0);
    // A game started after this one in the process is told again when it
    // finds no gamepad support.
    s_WarnedUnsupported = false;
}
