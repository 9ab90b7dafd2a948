// Instance and room commands that need no room in play: snapping to a grid,
// motion towards a point, and the room changes with their pending codes and
// errors.
#include <gtest/gtest.h>

#include "runner/commands/Command_Instance.h"
#include "runner/world/Instance_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/rooms/Run_Room.h"
#include "runner/frame/Run_Frame.h"
#include "script/VM_Error.h"
#include "common/KeepGlobal.h"

namespace {

TEST(Command, MoveSnapRoundsHalvesToEven)
{
    struct {
        float x, y, hs, vs, ex, ey;
    } cases[] = {
        {47, 10.5f, 32, 0, 32, 10.5f}, {48, 10.5f, 32, 0, 64, 10.5f}, {16, 16, 32, 32, 0, 0},
        {-17, 7, 32, -1, -32, 7},      {5, 5, 0, 0, 5, 5},
    };
    for (auto c : cases) {
        CInstance inst(c.x, c.y, 100001, 0, false);
        Command_MoveSnap(&inst, c.hs, c.vs);
        EXPECT_FLOAT_EQ(inst.x, c.ex) << c.x;
        EXPECT_FLOAT_EQ(inst.y, c.ey) << c.y;
    }
}

TEST(Command, MoveTowardsPointSetsDirectionThenSpeed)
{
    CInstance inst(10, 10, 100001, 0, false);
    Command_MoveTowardsPoint(&inst, 10, 50, 4);
    EXPECT_NEAR(inst.direction, 270, 1e-4);
    EXPECT_NEAR(inst.vspeed, 4, 1e-4);
    EXPECT_NEAR(inst.hspeed, 0, 1e-4);
}

TEST(Command, RoomChangesSetPendingCodes)
{
    // The pending code, the room index and the fatal report are put back
    // for the tests after this one.
    KeepGlobal keepPending(g_PendingRoom);
    KeepGlobal keepRoom(g_CurrentRoomIndex);
    struct ResetErrors {
        ~ResetErrors()
        {
            Code_Error_ResetState();
            Code_Error_SetLast(nullptr);
        }
    } resetErrors;
    struct {
        void (*run)();
        int32_t pending;
        const char* error;
    } cases[] = {
        {[] { Command_GameEnd(); }, PENDING_ROOM_END_GAME, nullptr},
        {[] { Command_GameRestart(); }, PENDING_ROOM_RESTART, nullptr},
        {[] { Command_RoomGoto(12); }, PENDING_ROOM_END_AFTER_ERROR, "Unexisting room number: 12"},
        {[] { Command_RoomRestart(); }, PENDING_ROOM_END_AFTER_ERROR, nullptr},
    };
    for (auto c : cases) {
        g_PendingRoom = PENDING_ROOM_NONE;
        Code_Error_ResetState();
        Code_Error_SetLast(nullptr);
        g_CurrentRoomIndex = 3;  // no rooms are loaded: none exists
        c.run();
        EXPECT_EQ(g_PendingRoom, c.pending);
        if (c.error) {
            // A fatal report: the game ends at the end of the frame.
            EXPECT_TRUE(g_ErrorAbort);
            ASSERT_NE(g_ErrorLast, nullptr);
            EXPECT_NE(std::string(g_ErrorLast).find(c.error), std::string::npos) << g_ErrorLast;
        }
    }
}

}  // namespace
