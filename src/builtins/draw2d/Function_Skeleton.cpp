// The skeleton built-ins: the calling instance's animations, mixes, skin,
// attachments, bones and collision outline; drawing a skeleton sprite
// directly; listing a skeleton sprite's animations, skins and slots.
//
// The skeleton is the calling instance's own (made on first use); without
// one a handler does nothing and returns its preset result. A name argument
// that is not a string counts as no name: a setter that needs a name then
// changes nothing and keeps its preset -1.
#include <cmath>

#include "assets/Skeleton_Class.h"
#include "assets/Sprite_Main.h"
#include "base/DS_List.h"
#include "base/DS_Tables.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Skeleton.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Every error in this file goes through here as a runtime error; callers return right after it, so
// the handler's preset result stays in place.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The count check with the built-in's own message; false after the report.
bool Count(int32_t argc, int32_t want, const char* message)
{
    // The match must be exact, not a minimum: skeleton_animation_set with 0 or 2 arguments is
    // reported and returns -1.
    if (argc == want) return true;
    Report(message);
    return false;
}

// The calling instance's skeleton, or null when it has none or has no m_pSkeleton. Every handler
// treats null as "nothing to do" and keeps its preset result.
CSkeletonInstance* Own(CInstance* self)
{
    CSkeletonInstance* s = Skeleton_GetForInstance(self);
    return s && s->m_pSkeleton ? s : nullptr;
}

// The skeleton animation of a sprite argument; null when the sprite is
// missing or not a skeleton sprite.
CSkeletonAnimation* SkeletonSprite(const SValue* args, int i)
{
    // The sprite index is rounded. The checks short-circuit from left to right, so m_pSkeleton is
    // only dereferenced once it is known to be non-null, and IsValid is only called on a non-null
    // skeleton.
    CSprite* s = Sprite_Get(Arg_Round(args, i));
    return s && s->m_Kind == SPRITE_KIND_SKELETON && s->m_pSkeleton && s->m_pSkeleton->IsValid() ? s->m_pSkeleton
                                                                                               : nullptr;
}


FW_BUILTIN(F_SkeletonAnimationSet)
{
    // The -1 is set first so that each early return below, whether reported or silent, leaves -1
    // and only a completed change gives 1.
    SValue_SetReal(result, -1);
    if (!Count(argc, 1, "skeleton_animation_set: Illegal argument count")) return;
    // Report returns void, so "return Report(...)" both reports and leaves the handler in one
    // step.
    if (!SValue_IsString(&args[0])) return Report("skeleton_animation_set: Illegal argument type");
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    s->SetAnimation(Arg_StringOrNull(args, 0));
    // Changing the animation also sets the instance's own image_index back to 0.
    self->image_index = 0;
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonAnimationGet)
{
    CSkeletonInstance* s = Own(self);
    // Index 0 is the same index that skeleton_animation_get_ext takes as its argument; with no
    // skeleton the result is an empty string.
    SValue_SetString(result, s ? s->GetAnimationName(0) : "");
}

FW_BUILTIN(F_SkeletonAnimationMix)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 3, "skeleton_animation_mix: Illegal argument count")) return;
    CSkeletonInstance* s = Own(self);
    // Unlike the other setters, a non-string name is not reported here. The call ends silently
    // with -1. The third argument is passed on unrounded.
    if (s == nullptr || Arg_StringOrNull(args, 0) == nullptr || Arg_StringOrNull(args, 1) == nullptr) return;
    s->SetMix(Arg_StringOrNull(args, 0), Arg_StringOrNull(args, 1), Arg_Float(args, 2));
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonAnimationSetExt)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 2, "skeleton_animation_set_ext: Illegal argument count")) return;
    // The index must be a real and is rounded before it is used, so 1.4 selects index 1 and 1.6
    // selects index 2.
    if (!SValue_IsString(&args[0]) || !SValue_IsReal(&args[1]))
        return Report("skeleton_animation_set_ext: Illegal argument type");
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    s->SetAnimationOnTrack(Arg_StringOrNull(args, 0), Arg_Round(args, 1));
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonAnimationGetExt)
{
    CSkeletonInstance* s = Own(self);
    // With no argument, or with no skeleton, the result is an empty string rather than an error.
    SValue_SetString(result, s && argc >= 1 ? s->GetAnimationName(Arg_Round(args, 0)) : "");
}

FW_BUILTIN(F_SkeletonAnimationGetDuration)
{
    CSkeletonInstance* s = Own(self);
    // A non-string name reaches GetAnimationDuration as null. The result is 0 only when there is
    // no skeleton or no argument.
    SValue_SetReal(result, s && argc >= 1 ? s->GetAnimationDuration(Arg_StringOrNull(args, 0)) : 0.0);
}

FW_BUILTIN(F_SkeletonAnimationClear)
{
    // The skeleton lookup lives in the if's initializer, so it is scoped to the statement. The
    // result is 0 whether or not a track was cleared.
    if (CSkeletonInstance* s = Own(self); s && argc >= 1) s->ClearTrack(Arg_Round(args, 0));
    SValue_SetReal(result, 0);
}

FW_BUILTIN(F_SkeletonSkinSet)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 1, "skeleton_skin_set: Illegal argument count")) return;
    if (!SValue_IsString(&args[0])) return Report("skeleton_skin_set: Illegal argument type");
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    s->SetSkin(Arg_StringOrNull(args, 0));
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonSkinGet)
{
    CSkeletonInstance* s = Own(self);
    SValue_SetString(result, s ? s->GetSkin() : "");
}

FW_BUILTIN(F_SkeletonAttachmentSet)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 2, "skeleton_attachment_set: Illegal argument count")) return;
    if (!SValue_IsString(&args[0])) return Report("skeleton_attachment_set: Illegal argument type");
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    const char* attachment;
    // The second argument may be either a string name or a real sprite index; any other kind
    // returns -1 without a report.
    if (SValue_IsString(&args[1])) {
        attachment = Arg_StringOrNull(args, 1);
    } else if (SValue_IsReal(&args[1])) {
        // A sprite index names the attachment made from that sprite.
        const int32_t sprite = Arg_Round(args, 1);
        // A sprite index that does not exist gives a null attachment. That null is still passed to
        // SetAttachment, and the result is 1.
        attachment = Sprite_Exists(sprite) ? Sprite_GetName(sprite) : nullptr;
    } else {
        return; // neither a name nor a sprite: nothing changes
    }
    s->SetAttachment(Arg_StringOrNull(args, 0), attachment);
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonAttachmentGet)
{
    CSkeletonInstance* s = Own(self);
    SValue_SetString(result, s && argc >= 1 ? s->GetAttachment(Arg_StringOrNull(args, 0)) : "");
}

FW_BUILTIN(F_SkeletonAttachmentCreate)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 8, "skeleton_attachment_create: Illegal argument count")) return;
    CSkeletonInstance* s = Own(self);
    // Both values are rounded before the checks. A frame of -0.4 rounds to 0 and is accepted,
    // while -0.6 rounds to -1 and is rejected.
    const int32_t sprite = Arg_Round(args, 1), frame = Arg_Round(args, 2);
    // The slot name must be a string, the sprite must exist and the frame must not be negative.
    // Otherwise the result stays -1 with no report.
    if (s == nullptr || Arg_StringOrNull(args, 0) == nullptr || !Sprite_Exists(sprite) || frame < 0) return;
    s->CreateAttachment(Arg_StringOrNull(args, 0), Sprite_Get(sprite), frame, Arg_Float(args, 3), Arg_Float(args, 4),
                        Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7));
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_SkeletonCollisionDrawSet)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 1, "skeleton_collision_draw_set: Illegal argument count")) return;
    if (!SValue_IsReal(&args[0])) return Report("skeleton_collision_draw_set: Illegal argument type");
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    // The value is read directly only after the real check above. Anything above 0.5 turns the
    // flag on: 0.6 gives 1, while 0.5, 0 and -1 give 0.
    s->m_DrawCollision = args[0].val > 0.5 ? 1 : 0;
    SValue_SetReal(result, 1);
}

// The four bone built-ins share their shape.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void Bone(SValue* result, CInstance* self, int32_t argc, SValue* args, const char* countMessage)
{
    // The result is -1 for a wrong count or a missing skeleton; otherwise it is 1 or 0 from the
    // bool that Op returns. The second argument is rounded before Op sees it.
    SValue_SetReal(result, -1);
    if (!Count(argc, 2, countMessage)) return;
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    SValue_SetReal(result, (s->*Op)(Arg_StringOrNull(args, 0), Arg_Round(args, 1)) ? 1 : 0);
}
// This is a separate template because a pointer to a const member function has a different type
// and cannot bind to Bone's template parameter.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const>
void BoneConst(SValue* result, CInstance* self, int32_t argc, SValue* args, const char* countMessage)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 2, countMessage)) return;
    CSkeletonInstance* s = Own(self);
    if (s == nullptr) return;
    SValue_SetReal(result, (s->*Op)(Arg_StringOrNull(args, 0), Arg_Round(args, 1)) ? 1 : 0);
}

FW_BUILTIN(F_SkeletonBoneDataGet)
{
    // Both getters go through BoneConst, and both setters go through Bone.
    BoneConst<&CSkeletonInstance::GetBoneData>(result, self, argc, args, "skeleton_bone_data_get: Illegal argument count");
}
FW_BUILTIN(F_SkeletonBoneDataSet)
{
    Bone<&CSkeletonInstance::SetBoneData>(result, self, argc, args, "skeleton_bone_data_set: Illegal argument count");
}
FW_BUILTIN(F_SkeletonBoneStateGet)
{
    BoneConst<&CSkeletonInstance::GetBoneState>(result, self, argc, args, "skeleton_bone_state_get: Illegal argument count");
}
FW_BUILTIN(F_SkeletonBoneStateSet)
{
    Bone<&CSkeletonInstance::SetBoneState>(result, self, argc, args, "skeleton_bone_state_set: Illegal argument count");
}

FW_BUILTIN(F_DrawSkeleton)
{
    SValue_SetReal(result, -1);
    // Drawing never sets a result, so the handler returns -1 even after a successful draw; a
    // sprite that is not a skeleton sprite is skipped silently.
    if (!Count(argc, 11, "draw_skeleton: Illegal argument count")) return;
    // The fourth argument is truncated here, while draw_skeleton_time passes its fourth argument
    // on as a float. Argument 9 is truncated and then reinterpreted as unsigned 32-bit.
    if (CSkeletonAnimation* a = SkeletonSprite(args, 0))
        a->Draw(Arg_StringOrNull(args, 1), Arg_StringOrNull(args, 2), Arg_Trunc(args, 3), Arg_Float(args, 4),
                Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8),
                (uint32_t)Arg_Trunc(args, 9), Arg_Float(args, 10));
}

FW_BUILTIN(F_DrawSkeletonTime)
{
    SValue_SetReal(result, -1);
    if (!Count(argc, 11, "draw_skeleton_time: Illegal argument count")) return;
    if (CSkeletonAnimation* a = SkeletonSprite(args, 0))
        a->DrawTime(Arg_StringOrNull(args, 1), Arg_StringOrNull(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                    Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7), Arg_Float(args, 8),
                    (uint32_t)Arg_Trunc(args, 9), Arg_Float(args, 10));
}

FW_BUILTIN(F_DrawSkeletonCollision)
{
    SValue_SetReal(result, -1);
    // This takes 9 arguments: the same leading arguments as draw_skeleton, minus one float and the
    // two trailing colour-and-alpha style values.
    if (!Count(argc, 9, "draw_skeleton_collision: Illegal argument count")) return;
    if (CSkeletonAnimation* a = SkeletonSprite(args, 0))
        a->DrawCollision(Arg_StringOrNull(args, 1), Arg_Trunc(args, 2), Arg_Float(args, 3), Arg_Float(args, 4),
                         Arg_Float(args, 5), Arg_Float(args, 6), Arg_Float(args, 7));
}

// The list built-ins: the sprite must be a skeleton sprite and the list
// must exist.
CSkeletonAnimation* ListArgs(SValue* result, int32_t argc, SValue* args, const char* countMessage,
                             const char* notSkeleton, int32_t* list)
{
    // The checks run in order: count, then skeleton sprite (with its own message), then list. The
    // first failure reports and returns null, so later arguments are never examined.
    SValue_SetReal(result, -1);
    if (!Count(argc, 2, countMessage)) return nullptr;
    CSkeletonAnimation* a = SkeletonSprite(args, 0);
    if (a == nullptr) {
        Report(notSkeleton);
        return nullptr;
    }
    *list = Arg_Round(args, 1);
    // The index must lie in [0, count) and its slot must be occupied. With a count of 5, index 5
    // fails, and so does a freed slot below 5.
    if (*list < 0 || *list >= g_DSLists.count || g_DSLists.slots[*list] == nullptr) {
        DS_ReportMissing();
        return nullptr;
    }
    return a;
}

// On success the list is filled, but the result stays at the -1 that ListArgs set.
FW_BUILTIN(F_SkeletonAnimationList)
{
    int32_t list;
    if (CSkeletonAnimation* a = ListArgs(result, argc, args, "skeleton_animation_list: Illegal argument count",
                                         "skeleton_animation_list: Sprite is not a Skeleton", &list))
        a->ListAnimations(list);
}

FW_BUILTIN(F_SkeletonSkinList)
{
    int32_t list;
    if (CSkeletonAnimation* a = ListArgs(result, argc, args, "skeleton_skin_list: Illegal argument count",
                                         "skeleton_skin_list: Sprite is not a Skeleton", &list))
        a->ListSkins(list);
}

FW_BUILTIN(F_SkeletonSlotData)
{
    int32_t list;
    if (CSkeletonAnimation* a = ListArgs(result, argc, args, "skeleton_slot_map: Illegal argument count",
                                         "skeleton_slot_map: Sprite is not a Skeleton", &list))
        a->ListSlots(list);
}

// Each row binds a script name to its handler. Where a handler checks its count, the row's number
// is that same count.
const SBuiltinBinding kBindingRows[] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};

} // namespace

FW_BINDINGS(g_SkeletonBindings, kBindingRows);

void InitSkeletonFunctions()
{
    // The registration goes under the Skeleton group, and this file's single binding table is the
    // group's only entry.
    Builtins_RegisterGroup(EBuiltinGroup::Skeleton, {&g_SkeletonBindings});
}
