/*
 * Computes the game's folders and caches them as memory-manager text in file-static pointers, each
 * made on its first request and kept until freed. The data folder comes from g_GameFileName. The
 * save prefix comes from the project name and roaming flag given by GamePaths_SetProject. The
 * executable path comes from /proc/self/exe. GamePaths_FreeAll releases all of them and clears the
 * roaming flag.
 */
#include "base/GamePaths.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

char* g_GameFileName = nullptr;

namespace {

char* s_DataFolder = nullptr;
char* s_SavePrefix = nullptr;
char* s_ExePath = nullptr;
char* s_ProjectName = nullptr;
bool s_RoamingSaves = false;

// The user's base folder for saves: the XDG variable when it holds an
// absolute path, else the fallback under the home folder; empty when no
// home folder is known.
std::string UserDataFolder(bool roaming)
{
    const char* variable = roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    const char* fallback = roaming ? "/.config" : "/.local/share";
    const char* value = std::getenv(variable);
    // A relative XDG value is ignored, and the fallback under the home folder is used instead.
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        struct passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::string();
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A home folder of "/" gives "/.local/share" rather than "//.local/share".
    if (folder == "/") folder.clear();
    return folder + fallback;
}

// The project name as one folder name: a separator in it, or a name made
// only of dots, would place the save area elsewhere.
std::string SaveFolderName(const char* projectName)
{
    std::string name = projectName;
    for (char& c : name)
        if (c == '/') c = '_';
    // For example ".." becomes "__", just as "a/b" became "a_b" above.
    if (name.find_first_not_of('.') == std::string::npos)
        for (char& c : name) c = '_';
    return name;
}

} // namespace

const char* GamePaths_DataFolder()
{
    if (s_DataFolder) return s_DataFolder;
    std::string folder = "/";
    if (g_GameFileName) {
        const char* slash = std::strrchr(g_GameFileName, '/');
        // For example "/games/x/data.win" gives "/games/x/"; a name with no slash leaves "/".
        if (slash) folder = std::string(g_GameFileName, slash - g_GameFileName) + "/";
    }
    s_DataFolder = MemStrDup(folder.c_str());
    return s_DataFolder;
}

void GamePaths_Free()
{
    // Only the data folder goes; the save prefix, executable path and project name stay.
    TextSlot_Free(s_DataFolder);
}

void GamePaths_SetProject(const char* name, bool roaming)
{
    if (name != s_ProjectName) TextSlot_Set(s_ProjectName, name);
    s_RoamingSaves = roaming;
}

const char* GamePaths_SavePrefix()
{
    // An empty stored prefix is computed again, as a null one is.
    if (s_SavePrefix && *s_SavePrefix) return s_SavePrefix;
    if (!s_ProjectName || !*s_ProjectName) return "";
    std::string folder = UserDataFolder(s_RoamingSaves);
    if (folder.empty()) return "";
    std::string prefix = folder + "/" + SaveFolderName(s_ProjectName) + "/";
    TextSlot_Set(s_SavePrefix, prefix.c_str());
    g_DebugConsole->Output("SavePrePend = %s\n", s_SavePrefix);
    return s_SavePrefix;
}

void GamePaths_SetSavePrefix(const char* prefix)
{
    TextSlot_Set(s_SavePrefix, prefix);
}

const char* GamePaths_ExePath()
{
    if (s_ExePath) return s_ExePath;
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // readlink writes no terminator; a failure (-1) or an empty result leaves the empty string.
    buffer[n > 0 ? n : 0] = 0;
    s_ExePath = MemStrDup(buffer.data());
    return s_ExePath;
}

void GamePaths_FreeAll()
{
    TextSlot_Free(s_DataFolder);
    TextSlot_Free(s_SavePrefix);
    TextSlot_Free(s_ExePath);
    TextSlot_Free(s_ProjectName);
    s_RoamingSaves = false;
}
