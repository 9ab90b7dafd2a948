// The 44 particle built-ins of the physics group: thin handlers over the
// current room's world. Each needs a world and reports its own name with the
// no-world text otherwise. Flag and type-mask arguments are truncated toward
// zero as 64-bit integers of which the low 32 bits are used; the slots of the
// group statistics are truncated toward zero; every other integer argument
// is rounded to the nearest integer (halves to even).
#include <string>
#include <vector>

#include "builtins/physics/Function_Physics.h"

#include "base/DS_List.h"
#include "base/RealConvert.h"
#include "base/BufferTable.h"
#include "base/DS_Tables.h"
#include "builtins/Builtin_Binding.h"
#include "physics/PhysicsWorld_Class.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {


// Converts degrees to radians for the draw angle and radians back to degrees for the group angle
// statistics; for example, 90 × kPi / 180 ≈ 1.5708.
constexpr float kPi = 3.1415927f;

// Flags and type masks: truncated as 64-bit integers of which the low 32
// bits are used; colours likewise, but rounded.
uint32_t Flags(const SValue* args, int32_t i) { return (uint32_t)Real_ToInt64(Arg_RealOrZero(args, i)); }
// Unlike Flags, the value is rounded before the cast, so 255.7 becomes 256 rather than 255; the
// cast to uint32_t keeps only the low 32 bits of the 64-bit result.
uint32_t Colour(const SValue* args, int32_t i) { return (uint32_t)Real_RoundToInt64(Arg_RealOrZero(args, i)); }
// Every result handed back to the script is stored as a double, so integer counts and float
// statistics from the world are widened here.
void Set(SValue* result, double d) { SValue_SetReal(result, d); }

// The current room's world; without one the built-in's name and the
// no-world text are reported.
CPhysicsWorld* NeedWorld(const char* name)
{
    // A null world is still returned after the error is reported, so every caller tests the
    // pointer before using it.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) {
        // The message is the built-in's name followed by "()", then the fixed text; for example,
        // "physics_particle_count() The current room ...".
        const std::string text = std::string(name) + "() The current room does not have a physics world representation";
        Code_Error_Runtime(text.c_str(), false);
    }
    return w;
}

IBuffer* NeedBuffer(const SValue* args, int32_t i)
{
    // The buffer index is rounded to an integer before lookup. An unknown index reports an error
    // and yields null, so the data built-ins skip their write and keep their preset −1 result.
    IBuffer* b = BufferTable_Get(Arg_RoundOrZero(args, i));
    if (!b) Code_Error_Runtime("Illegal Buffer Index", false);
    return b;
}

FW_BUILTIN(F_ParticleCreate)
{
    // The result is preset to −1 so a missing world returns −1. Otherwise the result is whatever
    // CreateParticle returns. Argument 0 is flags, 5 is a colour and 7 a rounded integer; the rest
    // pass as floats.
    Set(result, -1);
    if (CPhysicsWorld* w = NeedWorld("physics_particle_create"))
        Set(result, w->CreateParticle(Flags(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                      Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Colour(args, 5),
                                      Arg_FloatOrZero(args, 6), Arg_RoundOrZero(args, 7)));
}
FW_BUILTIN(F_ParticleDelete)
{
    // The particle index is rounded; nothing is returned to the script.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_delete")) w->DeleteParticle(Arg_RoundOrZero(args, 0));
}
FW_BUILTIN(F_ParticleDeleteCircle)
{
    // Arguments 0, 1 and 2 pass as floats, with no check on their values here.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_circle"))
        w->DeleteParticlesInCircle(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_ParticleDeleteBox)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_box"))
        w->DeleteParticlesInBox(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                Arg_FloatOrZero(args, 3));
}
FW_BUILTIN(F_ParticleDeletePoly)
{
    // The world is checked before the list, so with no world the list index is never looked up.
    CPhysicsWorld* w = NeedWorld("physics_particle_delete_region_poly");
    if (!w) return;
    // The list index is rounded. A missing list is reported through DS_ReportMissing and the
    // handler returns without deleting anything.
    CDS_List* list = DS_TableGet(g_DSLists, Arg_RoundOrZero(args, 0));
    if (!list) {
        DS_ReportMissing();
        return;
    }
    // The list holds flat x, y pairs. Integer division drops an odd trailing value: 7 entries give
    // 3 points, and only the first 6 values are read. An empty list gives 0 points and an empty
    // vector.
    const int32_t points = list->Size() / 2;
    std::vector<float> xy((size_t)points * 2);
    // Each list entry is read with the same float conversion as an argument, so a non-numeric
    // entry reads as 0.
    for (int32_t i = 0; i < points * 2; ++i) xy[(size_t)i] = Arg_FloatOrZero(list->m_pValues, i);
    w->DeleteParticlesInPolygon(xy.data(), points);
}
FW_BUILTIN(F_ParticleSetFlags)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_flags"))
        w->SetParticleFlags(Arg_RoundOrZero(args, 0), Flags(args, 1));
}
FW_BUILTIN(F_ParticleSetCategoryFlags)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_category_flags"))
        w->SetParticleCategoryFlags(Arg_RoundOrZero(args, 0), Flags(args, 1));
}
FW_BUILTIN(F_ParticleDraw)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particles_draw"))
        w->DrawParticles(Flags(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2), Arg_RoundOrZero(args, 3));
}
FW_BUILTIN(F_ParticleDrawExt)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particles_draw")) {
        float alpha = Arg_FloatOrZero(args, 8);
        if (alpha < 0) alpha = 0; // below 0 draws as 0 (a negative alpha marks the plain form inside)
        // The angle argument 6 is in degrees and is converted to radians, so 180 becomes kPi. The
        // clamped alpha is passed last.
        w->DrawParticlesExt(Flags(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                            Arg_RoundOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                            Arg_FloatOrZero(args, 6) * kPi / 180.0f, Colour(args, 7), alpha);
    }
}
FW_BUILTIN(F_ParticleCount)
{
    Set(result, -1);
    // The count is read straight from the world's particle system.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_count")) Set(result, w->m_Particles.Count());
}
FW_BUILTIN(F_ParticleGetData)
{
    Set(result, -1);
    CPhysicsWorld* w = NeedWorld("physics_particle_data");
    if (!w) return;
    // The result stays −1 even when the write succeeds. Argument 0 is the buffer and argument 1
    // the flags.
    if (IBuffer* b = NeedBuffer(args, 0)) w->WriteAllParticleData(b, Flags(args, 1));
}
FW_BUILTIN(F_ParticleGetDataParticle)
{
    Set(result, -1);
    CPhysicsWorld* w = NeedWorld("physics_particle_get_data_particle");
    if (!w) return;
    // The script passes the particle index first, the buffer second and the flags third, but the
    // world call takes the index last.
    if (IBuffer* b = NeedBuffer(args, 1)) w->WriteOneParticleData(b, Flags(args, 2), Arg_RoundOrZero(args, 0));
}
FW_BUILTIN(F_ParticleGroupBegin)
{
    // Arguments 0 and 1 are flags, 8 is a colour and 11 is rounded; the other eight pass as
    // floats.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_begin"))
        w->BeginParticleGroup(Flags(args, 0), Flags(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3),
                              Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5), Arg_FloatOrZero(args, 6),
                              Arg_FloatOrZero(args, 7), Colour(args, 8), Arg_FloatOrZero(args, 9),
                              Arg_FloatOrZero(args, 10), Arg_RoundOrZero(args, 11));
}
FW_BUILTIN(F_ParticleGroupCircle)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_circle"))
        w->SetParticleGroupCircle(Arg_FloatOrZero(args, 0));
}
FW_BUILTIN(F_ParticleGroupBox)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_box"))
        w->SetParticleGroupBox(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}
FW_BUILTIN(F_ParticleGroupPolygon)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_polygon")) w->SetParticleGroupPolygon();
}
FW_BUILTIN(F_ParticleGroupAddPoint)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_add_point"))
        w->AddParticleGroupPoint(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1));
}
FW_BUILTIN(F_ParticleGroupEnd)
{
    Set(result, -1);
    // The result is whatever EndParticleGroup returns, or −1 when there is no world.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_end")) Set(result, w->EndParticleGroup());
}
FW_BUILTIN(F_ParticleGroupJoin)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_join"))
        w->JoinParticleGroups(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1));
}
FW_BUILTIN(F_ParticleGroupDelete)
{
    // The group slot is rounded here, whereas the statistics getters truncate it.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_delete")) w->DeleteParticleGroup(Arg_RoundOrZero(args, 0));
}
FW_BUILTIN(F_ParticleGroupCount)
{
    Set(result, -1);
    // The group slot is rounded, and the particle count of that group is returned as the result.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_group_count"))
        Set(result, w->GetParticleGroupParticleCount(Arg_RoundOrZero(args, 0)));
}
FW_BUILTIN(F_ParticleGroupGetData)
{
    Set(result, -1);
    CPhysicsWorld* w = NeedWorld("physics_particle_group_get_data");
    if (!w) return;
    // The result stays −1 even on success. The group slot is argument 0, the buffer argument 1 and
    // the flags argument 2.
    if (IBuffer* b = NeedBuffer(args, 1)) w->WriteParticleGroupData(b, Flags(args, 2), Arg_RoundOrZero(args, 0));
}

// The group statistics: 0 for a slot that names no live group.
enum eGroupStat { STAT_MASS, STAT_INERTIA, STAT_CX, STAT_CY, STAT_VX, STAT_VY, STAT_ANGVEL, STAT_X, STAT_Y, STAT_ANGLE };
void GroupStat(SValue* result, const SValue* args, const char* name, eGroupStat stat)
{
    // Only the no-world case keeps −1; an unknown slot ends with 0 instead.
    Set(result, -1);
    CPhysicsWorld* w = NeedWorld(name);
    if (!w) return;
    const SPhysParticleGroup* g = w->ParticleGroupAt(Arg_TruncOrZero(args, 0));
    float v = 0;
    if (g) {
        const CPhysicsParticleSystem& ps = w->m_Particles;
        const float s = w->m_Scale;
        switch (stat) {
        case STAT_MASS: v = ps.GroupMass(g); break;
        case STAT_INERTIA: v = ps.GroupInertia(g); break;
        case STAT_CX: v = ps.GroupCenter(g).x / s; break;
        case STAT_CY: v = ps.GroupCenter(g).y / s; break;
        case STAT_VX: v = ps.GroupLinearVelocity(g).x / s; break;
        case STAT_VY: v = ps.GroupLinearVelocity(g).y / s; break;
        // Radians per second become degrees per second: 3.14159 × 180 / kPi ≈ 180.
        case STAT_ANGVEL: v = ps.GroupAngularVelocity(g) * 180.0f / kPi; break;
        case STAT_X: v = g->transform.p.x / s; break;
        case STAT_Y: v = g->transform.p.y / s; break;
        // The angle comes from the group's transform rotation, not from its particles, so it
        // tracks the transform rather than the centre of mass.
        case STAT_ANGLE: v = g->transform.q.GetAngle() * 180.0f / kPi; break;
        }
    }
    // When the slot names no group, v is still 0 here and the result is 0, matching the comment
    // above the enum.
    Set(result, v);
}
FW_BUILTIN(F_GroupMass) { GroupStat(result, args, "physics_particle_group_get_mass", STAT_MASS); }
FW_BUILTIN(F_GroupInertia) { GroupStat(result, args, "physics_particle_group_get_inertia", STAT_INERTIA); }
FW_BUILTIN(F_GroupCentreX) { GroupStat(result, args, "physics_particle_group_get_centre_x", STAT_CX); }
FW_BUILTIN(F_GroupCentreY) { GroupStat(result, args, "physics_particle_group_get_centre_y", STAT_CY); }
FW_BUILTIN(F_GroupVelX) { GroupStat(result, args, "physics_particle_group_get_vel_x", STAT_VX); }
FW_BUILTIN(F_GroupVelY) { GroupStat(result, args, "physics_particle_group_get_vel_y", STAT_VY); }
FW_BUILTIN(F_GroupAngVel) { GroupStat(result, args, "physics_particle_group_get_ang_vel", STAT_ANGVEL); }
FW_BUILTIN(F_GroupX) { GroupStat(result, args, "physics_particle_group_get_x", STAT_X); }
FW_BUILTIN(F_GroupY) { GroupStat(result, args, "physics_particle_group_get_y", STAT_Y); }
FW_BUILTIN(F_GroupAngle) { GroupStat(result, args, "physics_particle_group_get_angle", STAT_ANGLE); }

FW_BUILTIN(F_ParticleSetGroupFlags)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_group_flags"))
        w->SetParticleGroupFlags(Arg_RoundOrZero(args, 0), Flags(args, 1));
}
FW_BUILTIN(F_ParticleGetGroupFlags)
{
    Set(result, -1);
    if (CPhysicsWorld* w = NeedWorld("physics_particle_get_group_flags"))
        Set(result, w->GetParticleGroupFlags(Arg_RoundOrZero(args, 0)));
}

// The particle-system settings.
FW_BUILTIN(F_GetMaxCount)
{
    Set(result, -1);
    // The maximum count is read directly from the particle system without conversion.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_max_count")) Set(result, w->m_Particles.m_MaxCount);
}
FW_BUILTIN(F_GetRadius)
{
    Set(result, -1);
    // The radius is stored multiplied by m_Scale and is divided back for the script; with scale
    // 0.1, a stored 0.5 reads as 5.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_radius")) Set(result, w->m_Particles.m_Radius / w->m_Scale);
}
FW_BUILTIN(F_GetDensity)
{
    Set(result, -1);
    // Density, damping and gravity scale are returned unscaled, unlike the radius.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_density")) Set(result, w->m_Particles.m_Density);
}
FW_BUILTIN(F_GetDamping)
{
    Set(result, -1);
    if (CPhysicsWorld* w = NeedWorld("physics_particle_damping")) Set(result, w->m_Particles.m_Damping);
}
FW_BUILTIN(F_GetGravityScale)
{
    Set(result, -1);
    if (CPhysicsWorld* w = NeedWorld("physics_particle_gravity_scale")) Set(result, w->m_Particles.m_GravityScale);
}
FW_BUILTIN(F_SetMaxCount)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_max_count")) {
        const int32_t n = Arg_RoundOrZero(args, 0);
        // Negative counts clamp to 0, so −3 stores 0; the value is written straight into the
        // particle system.
        w->m_Particles.m_MaxCount = n < 0 ? 0 : n;
    }
}
FW_BUILTIN(F_SetRadius)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_radius")) {
        // The radius is scaled before the check. A scaled value of 0 or below leaves the old
        // radius in place without reporting anything.
        const float r = Arg_FloatOrZero(args, 0) * w->m_Scale;
        if (r > 0) w->m_Particles.m_Radius = r;
    }
}
FW_BUILTIN(F_SetDensity)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_density")) {
        const float d = Arg_FloatOrZero(args, 0);
        // Density must be strictly positive; 0 or a negative value is ignored silently.
        if (d > 0) w->m_Particles.m_Density = d;
    }
}
FW_BUILTIN(F_SetDamping)
{
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_damping")) {
        const float d = Arg_FloatOrZero(args, 0);
        // Unlike density, damping accepts 0 and ignores only negative values.
        if (d >= 0) w->m_Particles.m_Damping = d;
    }
}
FW_BUILTIN(F_SetGravityScale)
{
    // The gravity scale is stored without any check, so 0 and negative values are accepted.
    if (CPhysicsWorld* w = NeedWorld("physics_particle_set_gravity_scale"))
        w->m_Particles.m_GravityScale = Arg_FloatOrZero(args, 0);
}

// In registration order; the group shape built-ins take one argument more
// than they read.
const SBuiltinBinding kParticleBuiltins[] = {
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_group_begin", F_ParticleGroupBegin, 12},
    {"physics_particle_group_circle", F_ParticleGroupCircle, 2},
    {"physics_particle_group_box", F_ParticleGroupBox, 3},
    {"physics_particle_group_polygon", F_ParticleGroupPolygon, 1},
    {"physics_particle_group_add_point", F_ParticleGroupAddPoint, 3},
    {"physics_particle_group_end", F_ParticleGroupEnd, 0},
    {"physics_particle_group_join", F_ParticleGroupJoin, 2},
    {"physics_particle_group_delete", F_ParticleGroupDelete, 1},
    {"physics_particle_group_count", F_ParticleGroupCount, 1},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupMass, 1},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
    {"physics_particle_group_get_x", F_GroupX, 1},
    {"physics_particle_group_get_y", F_GroupY, 1},
    {"physics_particle_group_get_angle", F_GroupAngle, 1},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1},
    {"physics_particle_get_max_count", F_GetMaxCount, 0},
    {"physics_particle_get_radius", F_GetRadius, 0},
    {"physics_particle_get_density", F_GetDensity, 0},
    {"physics_particle_get_damping", F_GetDamping, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1},
    {"physics_particle_set_radius", F_SetRadius, 1},
    {"physics_particle_set_density", F_SetDensity, 1},
    {"physics_particle_set_damping", F_SetDamping, 1},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
};

} // namespace

// Wraps the table defined inside the unnamed namespace as a binding set that is visible outside
// this file.
FW_BINDINGS(g_PhysicsParticleBindings, kParticleBuiltins);

void InitPhysicsParticleFunctions()
{
    // Registers the whole table as one group under EBuiltinGroup::PhysicsParticle; each table
    // entry's third field is the argument count the script sees.
    Builtins_RegisterGroup(EBuiltinGroup::PhysicsParticle, {&g_PhysicsParticleBindings});
}
