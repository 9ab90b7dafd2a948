// The particle and effect built-ins: thin handlers over the particle module.
// Arguments are read as the number each value holds, without a kind check:
// indices, counts, colours, shapes, distributions and lives are rounded to
// the nearest integer (halves to even), flags are true from 0.5, everything
// else is used as a single-precision float. The handlers report no errors of
// their own; the particle module ignores indices that name nothing.
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "physics/Particle_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {


// A colour: rounded as a 64-bit integer of which the low 32 bits are used.
uint32_t Colour(const SValue* args, int32_t i) { return (uint32_t)Real_RoundToInt64(Arg_RealOrZero(args, i)); }
// Stores a double as the script result. Ids, counts and the 1 or 0 of the exists checks all pass
// through here, and handlers that never call it leave the result as the caller set it.
void Set(SValue* result, double d) { SValue_SetReal(result, d); }

// The new type's id comes back from the particle module and is handed back as a real with no check
// of its own.
FW_BUILTIN(F_PartTypeCreate) { Set(result, Particle_CreateType()); }
FW_BUILTIN(F_PartTypeDestroy) { Particle_DestroyType(Arg_RoundOrZero(args, 0)); }
// The boolean from the module becomes 1 or 0, so script code gets a number rather than a kind of
// its own.
FW_BUILTIN(F_PartTypeExists) { Set(result, Particle_TypeExists(Arg_RoundOrZero(args, 0)) ? 1 : 0); }
FW_BUILTIN(F_PartTypeClear) { Particle_ClearType(Arg_RoundOrZero(args, 0)); }
// Both the type index and the shape are rounded, so a shape of 2.5 becomes 2 and 3.5 becomes 4
// (halves to even).
FW_BUILTIN(F_PartTypeShape) { Particle_SetTypeShape(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)); }
FW_BUILTIN(F_PartTypeSprite)
{
    // Argument 1 is rounded; arguments 2 to 4 are three separate flags, each true from 0.5, passed
    // in the order they arrive.
    Particle_SetTypeSprite(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_BoolOrFalse(args, 2),
                           Arg_BoolOrFalse(args, 3), Arg_BoolOrFalse(args, 4));
}
FW_BUILTIN(F_PartTypeSize)
{
    // Only the type index is rounded; the four values after it reach the module as
    // single-precision floats, in argument order.
    Particle_SetTypeSize(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                         Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_PartTypeScale)
{
    Particle_SetTypeScale(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_PartTypeLife)
{
    // All three values are rounded, so fractional lives lose their fraction before the module sees
    // them.
    Particle_SetTypeLife(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}
FW_BUILTIN(F_PartTypeStep)
{
    // All three arguments are rounded, so a fractional count such as 2.5 reaches the module as 2.
    Particle_SetTypeStep(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}
FW_BUILTIN(F_PartTypeDeath)
{
    // All three arguments are rounded, in the same way as the step setter above.
    Particle_SetTypeDeath(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}
FW_BUILTIN(F_PartTypeSpeed)
{
    Particle_SetTypeSpeed(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                          Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_PartTypeDirection)
{
    Particle_SetTypeDirection(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                              Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4));
}
FW_BUILTIN(F_PartTypeOrientation)
{
    Particle_SetTypeOrientation(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_BoolOrFalse(args, 5));
}
FW_BUILTIN(F_PartTypeGravity)
{
    Particle_SetTypeGravity(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
// Both colours pass through Colour: the value is rounded to a 64-bit integer and only its low 32
// bits are kept, so -1 becomes 0xFFFFFFFF and 4294967551 (2^32 + 255) becomes 255.
FW_BUILTIN(F_PartTypeColourMix) { Particle_SetTypeColourMix(Arg_RoundOrZero(args, 0), Colour(args, 1), Colour(args, 2)); }
FW_BUILTIN(F_PartTypeColourRGB)
{
    // All seven arguments are rounded, the six channel values as well as the type index, so
    // fractional channel values lose their fraction here.
    Particle_SetTypeColourRGB(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                              Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5),
                              Arg_RoundOrZero(args, 6));
}
FW_BUILTIN(F_PartTypeColourHSV)
{
    // The same seven rounded integers as the RGB form, with no range check on any of them before
    // the call.
    Particle_SetTypeColourHSV(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                              Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4), Arg_RoundOrZero(args, 5),
                              Arg_RoundOrZero(args, 6));
}
// One colour, truncated to 32 bits by Colour like every colour argument in this group.
FW_BUILTIN(F_PartTypeColour1) { Particle_SetTypeColour1(Arg_RoundOrZero(args, 0), Colour(args, 1)); }
FW_BUILTIN(F_PartTypeColour2) { Particle_SetTypeColour2(Arg_RoundOrZero(args, 0), Colour(args, 1), Colour(args, 2)); }
FW_BUILTIN(F_PartTypeColour3)
{
    Particle_SetTypeColour3(Arg_RoundOrZero(args, 0), Colour(args, 1), Colour(args, 2), Colour(args, 3));
}
// An alpha stays a float and is not clamped here; any range rule belongs to the particle module.
FW_BUILTIN(F_PartTypeAlpha1) { Particle_SetTypeAlpha1(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1)); }
FW_BUILTIN(F_PartTypeAlpha2)
{
    Particle_SetTypeAlpha2(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
FW_BUILTIN(F_PartTypeAlpha3)
{
    Particle_SetTypeAlpha3(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                           Arg_FloatOrZero(args, 3));
}
// A single flag, true from 0.5, so 0.4 gives false and 0.5 gives true.
FW_BUILTIN(F_PartTypeBlend) { Particle_SetTypeBlend(Arg_RoundOrZero(args, 0), Arg_BoolOrFalse(args, 1)); }

// Systems are created without arguments; the returned id is the only handle script code gets for
// the calls below.
FW_BUILTIN(F_PartSystemCreate) { Set(result, Particle_CreateSystem()); }
FW_BUILTIN(F_PartSystemDestroy) { Particle_DestroySystem(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_PartSystemExists) { Set(result, Particle_SystemExists(Arg_RoundOrZero(args, 0)) ? 1 : 0); }
FW_BUILTIN(F_PartSystemClear) { Particle_ClearSystem(Arg_RoundOrZero(args, 0)); }
// The draw order is a flag, not an index, so any value from 0.5 upwards gives the same setting.
FW_BUILTIN(F_PartSystemDrawOrder) { Particle_SetSystemDrawOrder(Arg_RoundOrZero(args, 0), Arg_BoolOrFalse(args, 1)); }
// Depth is kept as a float and not rounded, unlike the system index before it.
FW_BUILTIN(F_PartSystemDepth) { Particle_SetSystemDepth(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1)); }
FW_BUILTIN(F_PartSystemPosition)
{
    Particle_SetSystemPosition(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2));
}
// A flag read as true from 0.5.
FW_BUILTIN(F_PartSystemAutoUpdate) { Particle_SetSystemAutoUpdate(Arg_RoundOrZero(args, 0), Arg_BoolOrFalse(args, 1)); }
FW_BUILTIN(F_PartSystemAutoDraw) { Particle_SetSystemAutoDraw(Arg_RoundOrZero(args, 0), Arg_BoolOrFalse(args, 1)); }
// Steps the named system once on demand, whatever its automatic-update setting.
FW_BUILTIN(F_PartSystemUpdate) { Particle_UpdateSystem(Arg_RoundOrZero(args, 0)); }
// Draws the named system once on demand.
FW_BUILTIN(F_PartSystemDrawit) { Particle_DrawSystem(Arg_RoundOrZero(args, 0)); }

FW_BUILTIN(F_PartParticlesCreate)
{
    // Position arguments 1 and 2 stay floats; the type at 3 and the count at 4 are rounded, so a
    // count of 0.5 becomes 0.
    Particle_CreateParticles(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                             Arg_RoundOrZero(args, 3), Arg_RoundOrZero(args, 4));
}
FW_BUILTIN(F_PartParticlesCreateColour)
{
    // The same layout as the plain creator, except that argument 4 is a colour cut to 32 bits and
    // the count moves to argument 5.
    Particle_CreateParticlesColour(Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                                   Arg_RoundOrZero(args, 3), Colour(args, 4), Arg_RoundOrZero(args, 5));
}
FW_BUILTIN(F_PartParticlesClear) { Particle_ClearParticles(Arg_RoundOrZero(args, 0)); }
// The module's count is returned as a real.
FW_BUILTIN(F_PartParticlesCount) { Set(result, Particle_CountParticles(Arg_RoundOrZero(args, 0))); }

// Emitters belong to a system, so the system index is the only argument and the new emitter's id
// is the result.
FW_BUILTIN(F_PartEmitterCreate) { Set(result, Particle_CreateEmitter(Arg_RoundOrZero(args, 0))); }
// An emitter is named by its system and its own index; both are rounded.
FW_BUILTIN(F_PartEmitterDestroy) { Particle_DestroyEmitter(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)); }
FW_BUILTIN(F_PartEmitterDestroyAll) { Particle_DestroyAllEmitters(Arg_RoundOrZero(args, 0)); }
FW_BUILTIN(F_PartEmitterExists)
{
    // Both indices are rounded; the answer is 1 or 0.
    Set(result, Particle_EmitterExists(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)) ? 1 : 0);
}
FW_BUILTIN(F_PartEmitterClear) { Particle_ClearEmitter(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1)); }
FW_BUILTIN(F_PartEmitterRegion)
{
    // The four bounds at arguments 2 to 5 stay floats; the last two arguments are rounded.
    Particle_SetEmitterRegion(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_FloatOrZero(args, 2),
                              Arg_FloatOrZero(args, 3), Arg_FloatOrZero(args, 4), Arg_FloatOrZero(args, 5),
                              Arg_RoundOrZero(args, 6), Arg_RoundOrZero(args, 7));
}
FW_BUILTIN(F_PartEmitterBurst)
{
    // All four arguments are rounded: system, emitter, particle type and count.
    Particle_EmitterBurst(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                          Arg_RoundOrZero(args, 3));
}
FW_BUILTIN(F_PartEmitterStream)
{
    // Takes the same four rounded arguments as a burst.
    Particle_EmitterStream(Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2),
                           Arg_RoundOrZero(args, 3));
}

// The room in play for an effect; without one, no size at 30 steps a second.
SEffectRoom EffectRoom()
{
    // The fallback has width and height 0 and speed 30; the fourth field takes g_Fps in both
    // cases.
    SEffectRoom room = {0, 0, 30, g_Fps};
    // With a current room, its width, height and speed replace the fallback values; g_Fps stays
    // either way.
    if (g_CurrentRoom) {
        room.width = g_CurrentRoom->room_width;
        room.height = g_CurrentRoom->room_height;
        room.speed = g_CurrentRoom->room_speed;
    }
    // Built again for each effect call, so an effect sees the room in play at the moment it is
    // created.
    return room;
}

FW_BUILTIN(F_EffectCreateBelow)
{
    // true selects the below layer; kind and size are rounded, the position stays float and the
    // colour is cut to 32 bits.
    Effect_Create(true, Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                  Arg_RoundOrZero(args, 3), Colour(args, 4), EffectRoom());
}
FW_BUILTIN(F_EffectCreateAbove)
{
    // Identical to the below form except for false as the first argument.
    Effect_Create(false, Arg_RoundOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2),
                  Arg_RoundOrZero(args, 3), Colour(args, 4), EffectRoom());
}
// Takes no arguments and reads none.
FW_BUILTIN(F_EffectClear) { Effect_Clear(); }

// Registration order is part of the runner's built-in table layout.
const SBuiltinBinding kBuiltins[] = {
    {"part_type_create", F_PartTypeCreate, 0},
    {"part_type_destroy", F_PartTypeDestroy, 1},
    {"part_type_exists", F_PartTypeExists, 1},
    {"part_type_clear", F_PartTypeClear, 1},
    {"part_type_shape", F_PartTypeShape, 2},
    {"part_type_sprite", F_PartTypeSprite, 5},
    {"part_type_size", F_PartTypeSize, 5},
    {"part_type_scale", F_PartTypeScale, 3},
    {"part_type_life", F_PartTypeLife, 3},
    {"part_type_step", F_PartTypeStep, 3},
    {"part_type_death", F_PartTypeDeath, 3},
    {"part_type_speed", F_PartTypeSpeed, 5},
    {"part_type_direction", F_PartTypeDirection, 5},
    {"part_type_orientation", F_PartTypeOrientation, 6},
    {"part_type_gravity", F_PartTypeGravity, 3},
    {"part_type_color_mix", F_PartTypeColourMix, 3},
    {"part_type_color_rgb", F_PartTypeColourRGB, 7},
    {"part_type_color_hsv", F_PartTypeColourHSV, 7},
    {"part_type_color1", F_PartTypeColour1, 2},
    {"part_type_color2", F_PartTypeColour2, 3},
    {"part_type_color3", F_PartTypeColour3, 4},
    {"part_type_color", F_PartTypeColour3, 4},
    {"part_type_colour_mix", F_PartTypeColourMix, 3},
    {"part_type_colour_rgb", F_PartTypeColourRGB, 7},
    {"part_type_colour_hsv", F_PartTypeColourHSV, 7},
    {"part_type_colour1", F_PartTypeColour1, 2},
    {"part_type_colour2", F_PartTypeColour2, 3},
    {"part_type_colour3", F_PartTypeColour3, 4},
    {"part_type_colour", F_PartTypeColour3, 4},
    {"part_type_alpha1", F_PartTypeAlpha1, 2},
    {"part_type_alpha2", F_PartTypeAlpha2, 3},
    {"part_type_alpha3", F_PartTypeAlpha3, 4},
    {"part_type_alpha", F_PartTypeAlpha3, 4},
    {"part_type_blend", F_PartTypeBlend, 2},
    {"part_system_create", F_PartSystemCreate, 0},
    {"part_system_destroy", F_PartSystemDestroy, 1},
    {"part_system_exists", F_PartSystemExists, 1},
    {"part_system_clear", F_PartSystemClear, 1},
    {"part_system_draw_order", F_PartSystemDrawOrder, 2},
    {"part_system_depth", F_PartSystemDepth, 2},
    {"part_system_position", F_PartSystemPosition, 3},
    {"part_system_automatic_update", F_PartSystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_PartSystemAutoDraw, 2},
    {"part_system_update", F_PartSystemUpdate, 1},
    {"part_system_drawit", F_PartSystemDrawit, 1},
    {"part_particles_create", F_PartParticlesCreate, 5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", F_PartParticlesClear, 1},
    {"part_particles_count", F_PartParticlesCount, 1},
    {"part_emitter_create", F_PartEmitterCreate, 1},
    {"part_emitter_destroy", F_PartEmitterDestroy, 2},
    {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
    {"part_emitter_exists", F_PartEmitterExists, 2},
    {"part_emitter_clear", F_PartEmitterClear, 2},
    {"part_emitter_region", F_PartEmitterRegion, 8},
    {"part_emitter_burst", F_PartEmitterBurst, 4},
    {"part_emitter_stream", F_PartEmitterStream, 4},
    {"effect_create_below", F_EffectCreateBelow, 5},
    {"effect_create_above", F_EffectCreateAbove, 5},
    {"effect_clear", F_EffectClear, 0},
};

} // namespace

// In every entry the third field equals the highest argument index the handler reads plus one, and
// the colour/color spellings, part_type_color and part_type_alpha share handlers with their longer
// forms.
FW_BINDINGS(g_ParticleBindings, kBuiltins);

void InitParticleFunctions()
{
    // Hands the one bindings set to the particle group of the built-in registry.
    Builtins_RegisterGroup(EBuiltinGroup::Particle, {&g_ParticleBindings});
}
