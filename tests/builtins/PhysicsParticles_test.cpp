// The physics world's particle layer through the physics particle built-ins:
// single particles, colours and data copied into buffers, region deletes,
// groups and their slots, statistics, and particles stepped with a world.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/PhysicsTestWorld.h"
#include "base/BaseHost.h"
#include "base/Buffer.h"
#include "base/DS_List.h"
#include "base/BufferTable.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "builtins/physics/Function_Physics.h"
#include "base/DS_Tables.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Runs the particle built-ins with no calling instance and sends the debug and output consoles
// into m_Log, so each test can check both a built-in's result and the error text it reported.
class PhysicsParticleTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The consoles are saved before they are pointed at m_Log, and TearDown puts both back
        // only after the buffers and functions are freed, so anything reported during cleanup
        // still lands in the capture.
        m_Saved[0] = g_DebugConsole;
        m_Saved[1] = g_OutputConsole;
        g_DebugConsole = g_OutputConsole = &m_Log;
        InitPhysicsFunctions();
        VM_InstallBaseHost();
    }
    void TearDown() override
    {
        // Undoes VM_InstallBaseHost by resetting the global host to an empty value, so the next
        // test does not inherit it.
        g_BaseHost = {};
        // Frees the buffers that tests made with BufferTable_Create, such as the one in the data
        // test.
        BufferTable_FreeAll();
        Code_Function_FreeAll();
        g_DebugConsole = m_Saved[0];
        g_OutputConsole = m_Saved[1];
        PhysicsTest::TearDown();
    }
    // Passing nullptr as the instance calls each built-in as if from no object; every result comes
    // back as a double, including indices and slots.
    double Call(const char* name, std::vector<double> args) { return CallBuiltinAs(name, nullptr, args); }
    // Clears the log whether or not the text was found, so each check sees only the messages since
    // the previous Reported call.
    bool Reported(const char* text)
    {
        const bool found = m_Log.text.find(text) != std::string::npos;
        m_Log.text.clear();
        return found;
    }
    // A particle of category `category` at (x, y), at rest, white.
    double Particle(double x, double y, double category = 0, double flags = 0)
    {
        // Argument order, as the colour and data test traces it: flags, x, y, vx, vy, colour,
        // alpha, category. The result is the new particle's index, or -1 when none was made.
        return Call("physics_particle_create", {flags, x, y, 0, 0, 0xFFFFFF, 1, category});
    }
    // A group filling a box of the half size around (x, y).
    double BoxGroup(double x, double y, double hw, double hh, double angle = 0, double vx = 0)
    {
        // Arguments are flags, group flags, x, y, angle, vx, vy, spin, colour, alpha, an eleventh
        // value left at 1, and category; the tests below set each of these except the eleventh.
        Call("physics_particle_group_begin", {0, 0, x, y, angle, vx, 0, 0, 0xFFFFFF, 1, 1, 0});
        Call("physics_particle_group_box", {hw, hh, 0});
        // Gives the group's slot, or -1 when the shape yields no group, as the polygon test shows.
        return Call("physics_particle_group_end", {});
    }
    // Reads the value at a byte offset with buffer type code 5 and keeps the low 32 bits of its
    // number; the tests use it for the flag, colour and category words.
    uint32_t U32At(IBuffer* b, int offset)
    {
        SValue v{};
        b->Peek(offset, 5, &v);
        return (uint32_t)v.val;
    }
    // The same read with type code 8, narrowed to float, for positions and velocities.
    float F32At(IBuffer* b, int offset)
    {
        SValue v{};
        b->Peek(offset, 8, &v);
        return (float)v.val;
    }
    // Direct access to the world's particle arrays, for state that no built-in returns.
    CPhysicsParticleSystem& PS() { return m_World->m_Particles; }

    // Collects everything written to both consoles while a test runs.
    TCaptureConsole m_Log;
    tagIConsole* m_Saved[2] = {};
};

TEST_F(PhysicsParticleTest, ParticlesKeepTheirColourBytesAndDataGoesIntoBuffers)
{
    // Indices start at 0 and follow creation order. Colour 0x0000FF comes out as red 255 and blue
    // 0, and alpha 1 as 255.
    EXPECT_EQ(Call("physics_particle_create", {0, 10, 20, 30, 40, 0x0000FF, 1, 7}), 0);
    EXPECT_EQ(Particle(50, 60, 8, 4), 1);
    EXPECT_EQ(Particle(70, 80, 9), 2);
    const SPhysParticleColour c = PS().m_Colour[0];
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 255);
    // Stored in metres at the world scale: the 10-pixel x becomes 1.0 and the 40-pixel vertical
    // speed becomes 4.0.
    EXPECT_NEAR(PS().m_Position[0].x, 1.0f, 1e-6);
    EXPECT_NEAR(PS().m_Velocity[0].y, 4.0f, 1e-6);
    EXPECT_EQ(Call("physics_particle_count", {}), 3);

    const int buffer = BufferTable_Create(256, 0, 1);
    IBuffer* b = BufferTable_Get(buffer);
    // Sets the buffer position to byte 16; the data built-ins write from the current position.
    b->Seek(0, 16);
    // Flag 8 writes the colour as one 32-bit word at position 16.
    EXPECT_EQ(Call("physics_particle_get_data_particle", {0, (double)buffer, 8}), -1);
    EXPECT_EQ(U32At(b, 16), 0xFFFF0000u);
    // Positions and categories of all three: the position does not move.
    EXPECT_EQ(Call("physics_particle_get_data", {(double)buffer, 2 | 16}), -1);
    EXPECT_EQ(b->GetPosition(), 16);
    // With flags 2 | 16 each particle takes 12 bytes in index order: x and y as floats in pixels,
    // then the category word. Particle 1's y, for example, is at 16 + 12 + 4 = 32.
    const float xs[] = {10, 50, 70}, ys[] = {20, 60, 80};
    const int cats[] = {7, 8, 9};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(F32At(b, 16 + 12 * i), xs[i], 1e-4);
        EXPECT_NEAR(F32At(b, 16 + 12 * i + 4), ys[i], 1e-4);
        EXPECT_EQ((int)U32At(b, 16 + 12 * i + 8), cats[i]);
    }
    // Flags then velocity of particle 0, in that order.
    b->Seek(0, 100);
    // Flags 1 | 4: the flag word at 100, then the velocity's x and y at 104 and 108, given back in
    // pixels (30, 40), not metres.
    Call("physics_particle_get_data_particle", {0, (double)buffer, 1 | 4});
    EXPECT_EQ(U32At(b, 100), 0u);
    EXPECT_NEAR(F32At(b, 104), 30, 1e-4);
    EXPECT_NEAR(F32At(b, 108), 40, 1e-4);
    // Out of range and unknown buffers write nothing.
    b->Seek(0, 200);
    // Index 3 is one past the last particle; the check relies on the fresh buffer reading 0 at
    // 200.
    Call("physics_particle_get_data_particle", {3, (double)buffer, 1});
    EXPECT_EQ(U32At(b, 200), 0u);
    // An unknown buffer still returns -1 but reports the error, which Reported then consumes.
    EXPECT_EQ(Call("physics_particle_get_data", {99, 1}), -1);
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(PhysicsParticleTest, FlagsBySingleParticleAndByCategory)
{
    Particle(0, 0, 1);
    Particle(0, 0, 2);
    Particle(0, 0, 1);
    Call("physics_particle_set_flags", {1, 32});
    // An index past the last particle is ignored and leaves the others alone.
    Call("physics_particle_set_flags", {5, 64}); // no such particle
    EXPECT_EQ(PS().m_Flags, (std::vector<uint32_t>{0, 32, 0}));
    // Replaces the flags of every particle of category 1 (0 becomes 8), while particle 1 of
    // category 2 keeps its 32.
    Call("physics_particle_set_category_flags", {1, 8});
    EXPECT_EQ(PS().m_Flags, (std::vector<uint32_t>{8, 32, 8}));
    // Category 0 reaches every particle, though none was made with it, and 2^32 + 16 becomes 16
    // once cut to 32 bits.
    Call("physics_particle_set_category_flags", {0, 4294967296.0 + 16}); // low 32 bits
    EXPECT_EQ(PS().m_Flags, (std::vector<uint32_t>{16, 16, 16}));
}

TEST_F(PhysicsParticleTest, RegionDeletesRemoveTheParticlesInside)
{
    const std::vector<std::pair<double, double>> points = {{0, 0}, {10, 0}, {20, 0}, {0, 20}, {50, 50}, {100, 5}};
    struct Case {
        const char* name;
        std::vector<double> args;
        int left;
    } cases[] = {
        {"physics_particle_delete_region_circle", {0, 0, 12}, 4},      // (0,0) and (10,0)
        {"physics_particle_delete_region_box", {10, 10, 10.5, 10.5}, 2},  // all of the first four
        {"physics_particle_delete", {4}, 5},
        {"physics_particle_delete", {6}, 6},
    };
    for (const Case& c : cases) {
        // A huge circle empties the layer, and the assert stops the loop if a case would start
        // with leftovers.
        Call("physics_particle_delete_region_circle", {0, 0, 100000});
        ASSERT_EQ(PS().Count(), 0);
        for (auto [x, y] : points) Particle(x, y);
        Call(c.name, c.args);
        EXPECT_EQ(PS().Count(), c.left) << c.name;
    }
    // A polygon from a list of x, y values; a last odd value is ignored.
    Call("physics_particle_delete_region_circle", {0, 0, 100000});
    for (auto [x, y] : points) Particle(x, y);
    // Seven values give three points, (-5,-5), (60,-5) and (60,70), and a leftover 99.
    const int32_t list = DS_ListCreate();
    for (double v : {-5.0, -5.0, 60.0, -5.0, 60.0, 70.0, 99.0}) {
        SValue value{};
        SValue_SetReal(&value, v);
        DS_TableGet(g_DSLists, list)->Add(&value);
    }
    Call("physics_particle_delete_region_poly", {(double)list});
    // Inside the triangle (-5,-5), (60,-5), (60,70): (0,0), (10,0), (20,0), (50,50).
    EXPECT_EQ(PS().Count(), 2);
    // No list has this index, so nothing is deleted and the data structure error is reported.
    Call("physics_particle_delete_region_poly", {(double)list + 5});
    EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

TEST_F(PhysicsParticleTest, GroupSlotsGrowByHalfAndAreReused)
{
    struct Step {
        bool deleteZero;
        double slot;
        int32_t slots;
    } steps[] = {{false, 0, 1}, {false, 1, 3}, {true, 0, 3}, {false, 2, 3}, {false, 3, 6}};
    for (const Step& s : steps) {
        if (s.deleteZero) Call("physics_particle_group_delete", {0});
        EXPECT_EQ(BoxGroup(0, 0, 10, 10), s.slot);
        EXPECT_EQ(m_World->m_ParticleGroupSlotCount, s.slots);
    }
}

TEST_F(PhysicsParticleTest, AZeroHalfExtentCountsAsOnePixel)
{
    // Spacing is one and a half radii, as in the statistics test (radius 10, 15 pixels), so a
    // radius of 2/3 pixel gives particles 1 pixel apart.
    Call("physics_particle_set_radius", {2.0 / 3.0}); // particles 1 pixel apart
    // Half widths 0, 1 and 2 with the same height: the first two must give equal counts and the
    // third more.
    const double thin = BoxGroup(0, 0, 0, 5), one = BoxGroup(100, 100, 1, 5), two = BoxGroup(200, 200, 2, 5);
    const double n0 = Call("physics_particle_group_count", {thin});
    EXPECT_GT(n0, 0);
    EXPECT_EQ(n0, Call("physics_particle_group_count", {one}));
    EXPECT_GT(Call("physics_particle_group_count", {two}), n0);
}

TEST_F(PhysicsParticleTest, GroupsFillTheirShapeAndReportStatistics)
{
    // Radius 10 pixels: particles 15 pixels apart; a 60 x 30 box holds 5 x 3
    // (points on its edges count as inside).
    const double g = BoxGroup(100, 50, 30, 15, 30, 20);
    ASSERT_EQ(Call("physics_particle_group_count", {g}), 15);
    EXPECT_NEAR(Call("physics_particle_group_get_angle", {g}), -30, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_x", {g}), 100, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_y", {g}), 50, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_vel_x", {g}), 20, 1e-3);
    EXPECT_NEAR(Call("physics_particle_group_get_vel_y", {g}), 0, 1e-3);
    // Mass: 15 particles of density 1 on a 1.5-metre grid.
    EXPECT_NEAR(Call("physics_particle_group_get_mass", {g}), 15 * 1.5 * 1.5, 1e-4);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {g}), 100, 1e-3);
    EXPECT_GT(Call("physics_particle_group_get_inertia", {g}), 0);
    EXPECT_NEAR(Call("physics_particle_group_get_ang_vel", {g}), 0, 1e-3);
    // The slot argument of the statistics is truncated; a free slot gives 0.
    EXPECT_NEAR(Call("physics_particle_group_get_x", {g + 0.9}), 100, 1e-3);
    EXPECT_EQ(Call("physics_particle_group_get_mass", {5}), 0);
    // A spinning circle group turns about its centre.
    Call("physics_particle_group_begin", {0, 0, 300, 300, 0, 0, 0, 90, 0xFFFFFF, 1, 1, 0});
    Call("physics_particle_group_circle", {60, 0});
    const double spin = Call("physics_particle_group_end", {});
    EXPECT_GT(Call("physics_particle_group_count", {spin}), 20);
    EXPECT_NEAR(Call("physics_particle_group_get_ang_vel", {spin}), 90, 0.5);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {spin}), 300, 2);
    // Every particle carries the group's category and colour.
    Call("physics_particle_group_begin", {2, 1, 0, 0, 0, 0, 0, 0, 0x00FF00, 0.5, 1, 42});
    Call("physics_particle_group_box", {20, 20, 0});
    const double tagged = Call("physics_particle_group_end", {});
    EXPECT_EQ(Call("physics_particle_get_group_flags", {tagged}), 1);
    const SPhysParticleGroup* tg = m_World->ParticleGroupAt((int32_t)tagged);
    for (int32_t i = tg->first; i < tg->first + tg->count; ++i) {
        EXPECT_EQ(PS().m_UserData[(size_t)i], 42);
        EXPECT_EQ(PS().m_Flags[(size_t)i], 2u);
        EXPECT_EQ(PS().m_Colour[(size_t)i].g, 255);
        EXPECT_EQ(PS().m_Colour[(size_t)i].a, 127);
    }
}

TEST_F(PhysicsParticleTest, PolygonGroupsNeedThreeUsablePoints)
{
    Call("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Call("physics_particle_group_polygon", {0});
    Call("physics_particle_group_add_point", {0, 0, 0});
    Call("physics_particle_group_add_point", {40, 0, 0});
    // The two points stay after the failed end and no slot is taken, so one more point gives slot
    // 0.
    EXPECT_EQ(Call("physics_particle_group_end", {}), -1); // a line: no group
    Call("physics_particle_group_add_point", {0, 40, 0});
    const double g = Call("physics_particle_group_end", {});
    EXPECT_EQ(g, 0);
    EXPECT_GT(Call("physics_particle_group_count", {g}), 0);
    // Points on a circle shape are ignored.
    Call("physics_particle_group_circle", {10, 0});
    Call("physics_particle_group_add_point", {5, 5, 0});
    EXPECT_EQ(m_World->m_pGroupShape->GetType(), b2Shape::e_circle);
}

TEST_F(PhysicsParticleTest, JoiningMovesTheParticlesAndFreesTheSecondSlot)
{
    // The loose particle is made between the two groups, so joining must move the particles of b
    // ahead of it.
    const double a = BoxGroup(0, 0, 30, 15), loose = Particle(500, 500), b = BoxGroup(300, 300, 15, 15);
    (void)loose;
    const double na = Call("physics_particle_group_count", {a}), nb = Call("physics_particle_group_count", {b});
    // Joining a group with itself changes nothing.
    Call("physics_particle_group_join", {a, a}); // itself: unharmed
    EXPECT_EQ(Call("physics_particle_group_count", {a}), na);
    Call("physics_particle_group_join", {a, b});
    EXPECT_EQ(Call("physics_particle_group_count", {a}), na + nb);
    EXPECT_EQ(Call("physics_particle_group_count", {b}), 0);
    // The second group's slot is emptied and its record removed, leaving one group record.
    EXPECT_EQ(m_World->m_pParticleGroups[(int32_t)b], nullptr);
    EXPECT_EQ(PS().GroupRecordCount(), 1); // the joined group's record is gone
    // The joined particles lie together, the loose particle after them.
    const SPhysParticleGroup* g = m_World->ParticleGroupAt((int32_t)a);
    EXPECT_EQ(g->first, 0);
    // The loose particle, made at 500 pixels, now sits at index na + nb, at 50 m in x.
    EXPECT_NEAR(PS().m_Position[(size_t)(na + nb)].x, 50, 1e-4);
    EXPECT_EQ(PS().m_Group[(size_t)(na + nb)], nullptr);
}

TEST_F(PhysicsParticleTest, AnEmptiedGroupIsDestroyedAtTheNextStepAndItsSlotReachesNothing)
{
    const double g = BoxGroup(0, 0, 30, 15);
    // Group flags 0 clear the may-be-empty flag (4, used at the end of this test), so an emptied
    // group is removed at the next step.
    Call("physics_particle_set_group_flags", {g, 0});
    Call("physics_particle_delete_region_circle", {0, 0, 1000});
    EXPECT_EQ(Call("physics_particle_group_count", {g}), 0);
    m_World->Update(60, false);
    EXPECT_EQ(m_World->ParticleGroupAt((int32_t)g), nullptr);
    // Its slot still holds the old entry, yet every lookup by slot finds nothing and the
    // statistics give 0.
    EXPECT_NE(m_World->m_pParticleGroups[(int32_t)g], nullptr); // still named in its slot
    EXPECT_EQ(Call("physics_particle_get_group_flags", {g}), 0);
    EXPECT_EQ(Call("physics_particle_group_get_mass", {g}), 0);
    // Deleting it frees the slot for the next group.
    Call("physics_particle_group_delete", {g});
    // Deleting the slot lets the next group reuse the same number.
    EXPECT_EQ(BoxGroup(0, 0, 30, 15), g);
    // Groups made and deleted again and again leave no records behind.
    for (int i = 0; i < 50; ++i) {
        const double made = BoxGroup(0, 0, 6, 6);
        m_World->Update(60, false);
        Call("physics_particle_group_delete", {made});
        m_World->Update(60, false);
    }
    EXPECT_EQ(PS().GroupRecordCount(), 1); // the group in slot g
    // A group that may be empty stays.
    Call("physics_particle_set_group_flags", {g, 4});
    Call("physics_particle_delete_region_circle", {0, 0, 1000});
    m_World->Update(60, false);
    EXPECT_NE(m_World->ParticleGroupAt((int32_t)g), nullptr);
}

TEST_F(PhysicsParticleTest, ParticlesFallWithTheWorldAndStopOnAFloor)
{
    // A static floor whose top edge is at y = 142.
    CInstance* floor = NewInstance(100, 150);
    BindBox(floor, 50, 8, 0);
    Particle(100, 100);
    Particle(300, 100);                    // nothing below it
    Particle(200, 100, 0, PHYS_PARTICLE_WALL); // a wall particle stays put
    // 120 steps at 60 a second make the two seconds of fall checked below.
    for (int i = 0; i < 120; ++i) m_World->Update(60, false);
    const float scale = m_World->m_Scale;
    // At rest on the floor: within one diameter (20 pixels) above its top.
    EXPECT_LE(PS().m_Position[0].y / scale, 142);
    EXPECT_GT(PS().m_Position[0].y / scale, 142 - 20);
    EXPECT_NEAR(PS().m_Velocity[0].y / scale, 0, 5);
    EXPECT_NEAR(PS().m_Position[0].x / scale, 100, 1e-3);
    // Two seconds of free fall at 10 m/s2: 20 metres, 200 pixels.
    EXPECT_NEAR(PS().m_Position[1].y / scale, 300, 5);
    // Exact: a wall particle is not moved at all.
    EXPECT_EQ(PS().m_Position[2].y / scale, 100);
}

TEST_F(PhysicsParticleTest, DampingActsOnlyBetweenTouchingParticles)
{
    // Damping starts at 1.
    EXPECT_EQ(Call("physics_particle_get_damping", {}), 1);
    Call("physics_particle_set_gravity_scale", {0});
    const float scale = m_World->m_Scale;
    // A lone particle keeps its speed; two that run into each other lose
    // more of their closing speed the stronger the damping.
    float closing[2];
    const double dampings[] = {0, 1};
    for (int k = 0; k < 2; ++k) {
        Call("physics_particle_delete_region_circle", {0, 0, 100000});
        Call("physics_particle_set_damping", {dampings[k]});
        // Particle 0 is far from the rest; particles 1 and 2 start 15 pixels apart, closer than
        // one diameter, and close at 200 pixels a second.
        Call("physics_particle_create", {0, 500, 0, 100, 0, 0, 1, 0});
        Call("physics_particle_create", {0, 0, 0, 100, 0, 0, 1, 0});
        Call("physics_particle_create", {0, 15, 0, -100, 0, 0, 1, 0});
        m_World->Update(60, false);
        EXPECT_NEAR(PS().m_Velocity[0].x / scale, 100, 1e-3);
        EXPECT_EQ(PS().m_Velocity[0].y, 0);
        closing[k] = (PS().m_Velocity[1].x - PS().m_Velocity[2].x) / scale;
        EXPECT_LT(closing[k], 200);
        // Equal masses with opposite speeds: whatever damping takes, the two speeds still sum to
        // zero.
        EXPECT_NEAR(PS().m_Velocity[1].x + PS().m_Velocity[2].x, 0, 1e-4); // momentum kept
    }
    EXPECT_LT(closing[1], closing[0] - 20);
}

TEST_F(PhysicsParticleTest, ACrowdedClusterSpreadsEvenly)
{
    Call("physics_particle_set_gravity_scale", {0});
    // Nine particles 2 pixels apart, well inside one diameter (20 pixels).
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) Particle(100 + 2 * x, 100 + 2 * y);
    for (int i = 0; i < 30; ++i) m_World->Update(60, false);
    float lo = 1e9f, hi = -1e9f;
    b2Vec2 sum(0, 0);
    for (int32_t i = 0; i < PS().Count(); ++i) {
        lo = std::min(lo, PS().m_Position[(size_t)i].x / m_World->m_Scale);
        hi = std::max(hi, PS().m_Position[(size_t)i].x / m_World->m_Scale);
        sum += PS().m_Position[(size_t)i];
    }
    // Nine particles first spread over 4 pixels must spread over more than 15.
    EXPECT_GT(hi - lo, 15);
    EXPECT_NEAR(sum.x / 9 / m_World->m_Scale, 100, 1e-2); // pushed apart evenly about the middle
    EXPECT_NEAR(sum.y / 9 / m_World->m_Scale, 100, 1e-2);
}

TEST_F(PhysicsParticleTest, SettingsAndTheMaximumCount)
{
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 10, 1e-4);
    Call("physics_particle_set_radius", {5});
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 5, 1e-4);
    Call("physics_particle_set_density", {2});
    EXPECT_EQ(Call("physics_particle_get_density", {}), 2);
    Call("physics_particle_set_damping", {0.5});
    EXPECT_EQ(Call("physics_particle_get_damping", {}), 0.5);
    Call("physics_particle_set_gravity_scale", {3});
    EXPECT_EQ(Call("physics_particle_get_gravity_scale", {}), 3);
    // A maximum of 0 lets any number be made, as in the other tests.
    EXPECT_EQ(Call("physics_particle_get_max_count", {}), 0);
    Call("physics_particle_set_max_count", {2});
    EXPECT_EQ(Particle(0, 0), 0);
    EXPECT_EQ(Particle(0, 0), 1);
    // At the maximum of 2 a third particle is refused with -1 and the count stays 2.
    EXPECT_EQ(Particle(0, 0), -1);
    EXPECT_EQ(PS().Count(), 2);
    // Values the layer cannot use are not taken.
    Call("physics_particle_set_radius", {-1});
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 5, 1e-4);
}

TEST_F(PhysicsParticleTest, WithoutAWorldEachBuiltInReportsItsNameAndGivesItsPreset)
{
    // With no physics world in the room, each built-in gives its preset and reports the label with
    // "()" before the message; some labels differ from the built-in's name, such as
    // physics_particles_draw.
    m_Room->m_pPhysicsWorld = nullptr;
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* label;
        double preset;
    } cases[] = {
        {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create", -1},
        {"physics_particle_count", {}, "physics_particle_count", -1},
        {"physics_particle_draw", {1, 0, 0, 0}, "physics_particles_draw", 0},
        {"physics_particle_get_data", {0, 1}, "physics_particle_data", -1},
        {"physics_particle_group_end", {}, "physics_particle_group_end", -1},
        {"physics_particle_group_get_mass", {0}, "physics_particle_group_get_mass", -1},
        {"physics_particle_get_max_count", {}, "physics_particle_max_count", -1},
        {"physics_particle_delete", {0}, "physics_particle_delete", 0},
        {"physics_particle_set_radius", {1}, "physics_particle_set_radius", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.name, c.args), c.preset) << c.name;
        const std::string want = std::string(c.label) + "() The current room does not have a physics world representation";
        EXPECT_TRUE(Reported(want.c_str())) << c.name;
    }
    // The world goes back so that TearDown finds it; the loop uses only EXPECT checks, so this
    // line is always reached.
    m_Room->m_pPhysicsWorld = m_World;
}

} // namespace
