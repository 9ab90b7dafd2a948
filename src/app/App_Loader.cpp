#include "app/App_Loader.h"

#include "assets/Background_Main.h"
#include "assets/Font_Main.h"
#include "assets/Sprite_Main.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Legacy.h"
#include "builtins/Register.h"
#include "graphics/state/Shader.h"
#include "runner/world/Object_Class.h"
#include "runner/data/Option_Main.h"
#include "runner/path/Path_Main.h"
#include "runner/rooms/Room_Main.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/world/TimeLine.h"
#include "script/Code_Function.h"
#include "script/Extension_Class.h"
#include "script/Script_Main.h"

#include <cstring>

namespace {

void Malformed(const char* tag, const char* reason)
{
    if (Runner_RefuseNativeCode()) return;
    Runner_LoadFail("the %s chunk is malformed: %s", tag, reason);
}

// ---- the pre-scan --------------------------------------------------------------------------

// The built-in table is filled once per process, when the general chunk of
// the first game is read: a later load (a game started from this one) finds
// it filled.
void PreScanGeneral(const SChunk& c)
{
    if (Runner_PreScanGeneral(c) && g_BuiltinFunctions.count == 0) Builtins_RegisterAll();
}

const SChunkReader kPreScan[] = {
    {{'G', 'E', 'N', '7'}, PreScanGeneral},
    {{'G', 'E', 'N', '8'}, PreScanGeneral},
    {{'G', 'E', 'N', 'L'}, PreScanGeneral},
    {{'C', 'O', 'D', 'E'}, Runner_ReadCodeTable},
    {{'S', 'T', 'R', 'G'}, Runner_ReadStringTable},
    {{'V', 'A', 'R', 'I'}, Runner_ReadVariables},
};

// ---- the load ------------------------------------------------------------------------------

void LoadGeneral(const SChunk& c)
{
    const char* error = nullptr;
    if (!GEN8_Load(c.File(), c.body, c.length, &error)) Runner_LoadFail("%s", error);
}

// The older general chunks have the same layout and mark the older format.
void LoadOlderGeneral(const SChunk& c)
{
    g_DataFormatLevel = 700;
    LoadGeneral(c);
}

// A chunk of an unsupported form version is skipped without an error.
void LoadOptions(const SChunk& c)
{
    const char* error = nullptr;
    if (!Option_Load(c.File(), c.body, c.length, &error) && error) Runner_LoadFail("%s", error);
}

void LoadExtensions(const SChunk& c)
{
    if (!Extension_Load(c.Body(), c.length, c.data, c.size)) Runner_LoadFail("the EXTN chunk is malformed");
}

// The sounds and waves go to the new audio engine or to the legacy one, as
// the options (read before them) choose; the groups only to the new one.
void LoadSounds(const SChunk& c)
{
    if (!Option_Has(OPTION_NEW_AUDIO)) {
        if (!Sound_Init(c.Body(), c.length, c.data, c.size)) Malformed("SOND", Sound_LoadError());
    } else if (!Audio_Load(c.Body(), c.length, c.data, c.size)) {
        Malformed("SOND", Audio_LoadError());
    }
}

void LoadWaves(const SChunk& c)
{
    if (!Option_Has(OPTION_NEW_AUDIO)) {
        if (!Wave_Init(c.Body(), c.length, c.data, c.size)) Malformed("AUDO", Sound_LoadError());
    } else if (!Audio_WAVs(c.Body(), c.length, c.data, c.size, 0)) {
        Malformed("AUDO", Audio_LoadError());
    }
}

void LoadAudioGroups(const SChunk& c)
{
    if (Option_Has(OPTION_NEW_AUDIO) && !AudioGroup_Load(c.Body(), c.length, c.data, c.size))
        Malformed("AGRP", AudioGroup_LoadError());
}

void LoadSprites(const SChunk& c)
{
    if (!Sprite_Load(c.Body(), c.length, c.data, c.size)) Malformed("SPRT", Sprite_LoadError());
}

void LoadBackgrounds(const SChunk& c)
{
    if (!Background_Load(c.Body(), c.length, c.data, c.size)) Malformed("BGND", Background_LoadError());
}

void LoadPaths(const SChunk& c)
{
    if (!Path_Load(c.Body(), c.length, c.data, c.size))
        Malformed("PATH", "a path entry or its name lies outside the chunk or the data file");
}

void LoadScripts(const SChunk& c)
{
    if (!Script_Load(c.Body(), c.length, c.data, c.size)) Malformed("SCPT", Script_LoadError());
}

void LoadShaders(const SChunk& c)
{
    if (!Shader_Load(c.Body(), c.length, c.data, (uint32_t)c.size))
        Malformed("SHDR", "a shader entry or text lies outside the data file");
}

void LoadFonts(const SChunk& c)
{
    if (!Font_Load(c.Body(), c.length, c.data, c.size)) Malformed("FONT", Font_LoadError());
}

void LoadTimeLines(const SChunk& c)
{
    if (!TimeLine_Load(c.Body(), c.length, c.data, c.size))
        Malformed("TMLN", "a timeline or moment lies outside the data file");
}

void LoadObjects(const SChunk& c)
{
    if (!Object_Load(c.Body(), c.length, c.data, c.size)) Malformed("OBJT", g_WorldLoadError);
}

void LoadRooms(const SChunk& c)
{
    if (!Room_Load(c.Body(), c.length, c.data, c.size)) Malformed("ROOM", g_WorldLoadError);
}

// Every tag a data file may hold. CODE, STRG and VARI were read by the
// pre-scan; DAFL, HELP and STAT hold nothing the runner reads.
const SChunkReader kLoad[] = {
    {{'G', 'E', 'N', '8'}, LoadGeneral},
    {{'G', 'E', 'N', '7'}, LoadOlderGeneral},
    {{'G', 'E', 'N', 'L'}, LoadOlderGeneral},
    {{'O', 'P', 'T', 'N'}, LoadOptions},
    {{'E', 'X', 'T', 'N'}, LoadExtensions},
    {{'S', 'O', 'N', 'D'}, LoadSounds},
    {{'A', 'G', 'R', 'P'}, LoadAudioGroups},
    {{'S', 'P', 'R', 'T'}, LoadSprites},
    {{'B', 'G', 'N', 'D'}, LoadBackgrounds},
    {{'P', 'A', 'T', 'H'}, LoadPaths},
    {{'S', 'C', 'P', 'T'}, LoadScripts},
    {{'S', 'H', 'D', 'R'}, LoadShaders},
    {{'F', 'O', 'N', 'T'}, LoadFonts},
    {{'T', 'M', 'L', 'N'}, LoadTimeLines},
    {{'O', 'B', 'J', 'T'}, LoadObjects},
    {{'R', 'O', 'O', 'M'}, LoadRooms},
    {{'T', 'P', 'A', 'G'}, Runner_KeepTexturePages},
    {{'C', 'O', 'D', 'E'}, nullptr},
    {{'F', 'U', 'N', 'C'}, Runner_ReadFunctions},
    {{'T', 'X', 'T', 'R'}, Runner_ReadTextures},
    {{'A', 'U', 'D', 'O'}, LoadWaves},
    {{'S', 'T', 'R', 'G'}, nullptr},
    {{'V', 'A', 'R', 'I'}, nullptr},
    {{'D', 'A', 'F', 'L'}, nullptr},
    {{'H', 'E', 'L', 'P'}, nullptr},
    {{'S', 'T', 'A', 'T'}, nullptr},
};

// ---- the debug-information file ------------------------------------------------------------

const SChunkReader kDebugFile[] = {
    {{'D', 'B', 'G', 'I'}, Runner_ReadDebugLines},
    {{'S', 'C', 'P', 'T'}, Runner_ReadDebugSources},
    {{'I', 'N', 'S', 'T'}, Runner_ReadDebugInstances},
};

// A file holds a few dozen chunks at most: a look along the table is enough.
template <size_t N>
const SChunkReader* Find(const SChunkReader (&table)[N], const uint8_t* tag)
{
    for (const SChunkReader& entry : table)
        if (std::memcmp(entry.tag, tag, 4) == 0) return &entry;
    return nullptr;
}

} // namespace

const SChunkReader* App_ChunkReader(EChunkWalk walk, const uint8_t* tag)
{
    switch (walk) {
    case EChunkWalk::PreScan: return Find(kPreScan, tag);
    case EChunkWalk::Load: return Find(kLoad, tag);
    case EChunkWalk::DebugFile: return Find(kDebugFile, tag);
    }
    return nullptr;
}
