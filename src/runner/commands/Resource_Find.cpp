/*
 * Looks a name up in each resource kind, one finder after another, and installs that lookup into
 * the named-constant table so resources are consulted before constants.
 */
#include "runner/commands/Resource_Find.h"

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "graphics/state/Shader.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/rooms/Room_Main.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Constant.h"
#include "script/Script_Main.h"

int32_t Resource_Find(const char* name)
{
    if (!name) return -1;
    // The order of the array is the priority. The first finder that returns 0 or more wins, so an
    // object and a sprite with the same name give the object's index.
    static int32_t (*const finders[])(const char*) = {
        Object_Find, Sprite_Find, Sound_Find, Audio_Find, Background_Find, Path_Find,
        Font_Find,   TimeLine_Find, Script_IndexOf, Room_Find, Shader_Find,
    };
    for (auto find : finders) {
        int32_t index = find(name);
        if (index >= 0) return index;
    }
    return -1;
}

void Resource_InstallFinder()
{
    g_ConstantFindResource = Resource_Find;
}
