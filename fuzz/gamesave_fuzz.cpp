// Feeds saved games to the load: the header, the global variables, the rooms
// in play with their tiles and instances, and the virtual keys. Each input
// is loaded twice: as a stream of its own, and as a valid save of a small
// world whose bytes from an offset (the input's first four bytes) on are
// replaced by the rest of the input, so that damage reaches deep into the
// records. Any read outside the bytes is an AddressSanitizer report; a
// refused stream only makes the load false.
#include "FuzzQuiet.h"
#include "base/Buffer.h"
#include "base/MemoryManager.h"
#include "runner/save/Game_Save.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VariableList.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> s_Valid;

void BuildWorld()
{
    Run_InitRoomsInPlay(2);
    auto* room = new CRoom();
    g_RoomsInPlay[1] = room;
    g_CurrentRoomIndex = 1;
    Run_SetCurrentRoom(room);
    CInstance* a = room->AddInstance(1, 2, 0);
    CInstance* b = room->AddInstance(3, 4, 1);
    SValue text = SValue_Real(0);
    SValue_SetString(&text, "text");
    SValue one = SValue_Real(1);
    a->m_pVariables->Set(Code_Variable_FindUser("fz_text"), ARRAY_INDEX_NONE, &text);
    b->m_pVariables->Set(Code_Variable_FindUser("fz_array"), 3, &one);
    b->m_pVariables->Set(Code_Variable_FindUser("fz_array"), 32000 + 1, &text);
    SValue_Free(&text);
    Variable_SetGlobal(Code_Variable_FindUser("fz_text"), ARRAY_INDEX_NONE, &one);
    STile tile{};
    tile.xscale = tile.yscale = 1;
    room->AddTile(tile);
    room->AddTile(tile);
}

bool Load(const uint8_t* data, size_t size)
{
    uint8_t* copy = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    if (size) std::memcpy(copy, data, size);
    Buffer_Standard buffer(copy, (int)size, eBuffer_Fixed, 1, true);
    return Room_LoadGameFromStream(&buffer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_SilenceConsoles();
    Variable_InitGlobals();
    Object_Init();
    Room_Init();
    Instance_InitIds();
    for (int i = 0; i < 3; i++) Object_Add();
    Code_Variable_Add("fz_text");
    Code_Variable_Add("fz_array");
    IO_Init();
    BuildWorld();
    Buffer_Standard buffer(64, eBuffer_Grow, 1);
    Room_SaveGameToStream(&buffer);
    s_Valid.assign(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    Load(data, size);
    if (size >= 4 && !s_Valid.empty()) {
        uint32_t at;
        std::memcpy(&at, data, 4);
        at %= (uint32_t)s_Valid.size();
        std::vector<uint8_t> patched = s_Valid;
        for (size_t i = 4; i < size; i++) {
            size_t to = at + i - 4;
            if (to < patched.size()) patched[to] = data[i];
            else patched.push_back(data[i]);
        }
        Load(patched.data(), patched.size());
    }
    return 0;
}
