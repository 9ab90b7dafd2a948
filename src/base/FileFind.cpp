/*
 * Searches a directory for names matching a wildcard pattern, giving each match a set of attribute
 * bits built from stat. Search splits a pattern into folder and name, and reads the folder only
 * when the name holds wildcards. FileFind_Collect runs Search on the save pattern, then on the
 * game pattern, filters each entry by the mask and hands each kept name to the callback.
 * FileFind_GetAttributes returns the first match's bits.
 */
#include "base/FileFind.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

struct SFoundEntry {
    std::string name;
    int attributes;
};

int AttributesOf(const std::string& path, const char* name)
{
    struct stat st;
    // A link reports what it leads to; a dangling one reports itself.
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return -1;
    int a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode)) a |= FILE_ATTR_ARCHIVE;
    else a |= FILE_ATTR_SYSTEM;
    // The read-only bit is set only when no one, not the owner, group or others, has write
    // permission.
    if ((st.st_mode & 0222) == 0) a |= FILE_ATTR_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) a |= FILE_ATTR_HIDDEN;
    return a & FILE_ATTR_MASK;
}

bool HasWildcards(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// Wildcards as file searches read them: "*" any run, "?" one character, and
// a trailing ".*" also matching names without an extension ("*.*" is
// everything).
bool NameMatches(const std::string& pattern, const char* name)
{
    if (fnmatch(pattern.c_str(), name, FNM_NOESCAPE) == 0) return true;
    // When the full pattern fails and ends in ".*", it is tried again without that suffix. For
    // example, "save.*" also matches "save", and "*.*" falls back to "*".
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return fnmatch(pattern.substr(0, pattern.size() - 2).c_str(), name, FNM_NOESCAPE) == 0;
    return false;
}

// Every entry matching the pattern, in directory order.
std::vector<SFoundEntry> Search(const char* pattern)
{
    std::vector<SFoundEntry> found;
    if (!pattern || !*pattern) return found;
    std::string p = pattern;
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string namePattern = slash == std::string::npos ? p : p.substr(slash + 1);
    // A pattern that ends in a separator has no name part, so nothing matches.
    if (namePattern.empty()) return found;
    std::string prefix = slash == std::string::npos ? "" : p.substr(0, slash + 1);

    // A name with no wildcards is looked up directly with stat, without reading the folder. The
    // name reported is the last part only.
    if (!HasWildcards(namePattern)) {
        int a = AttributesOf(p, namePattern.c_str());
        if (a >= 0) found.push_back({namePattern, a});
        return found;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (struct dirent* e = readdir(dir)) {
        if (!NameMatches(namePattern, e->d_name)) continue;
        // The attributes need the entry's path with its folder prefix, but only the bare name is
        // listed.
        int a = AttributesOf(prefix + e->d_name, e->d_name);
        if (a >= 0) found.push_back({e->d_name, a});
    }
    closedir(dir);
    return found;
}

int MaskFromReal(double mask)
{
    if (!std::isfinite(mask)) return 0;
    mask = std::trunc(mask);
    // Truncation happens first, so 16.9 becomes 16. NaN, infinities and values outside int range
    // become 0.
    if (mask < -2147483648.0 || mask > 2147483647.0) return 0;
    return (int)mask;
}

} // namespace

void FileFind_Collect(void* list, const char* savePattern, const char* gamePattern, double mask,
                      FileFindAddFn add)
{
    if (!add) return;
    int m = MaskFromReal(mask);
    // Save-area matches come before game-folder matches. A name found in both is passed to the
    // callback twice.
    for (const char* pattern : {savePattern, gamePattern}) {
        for (const SFoundEntry& e : Search(pattern)) {
            bool take;
            if (e.attributes & FILE_ATTR_DIRECTORY) take = (m & FILE_ATTR_DIRECTORY) != 0;
            else take = (m & ~FILE_ATTR_DIRECTORY) == 0 || (e.attributes & m) != 0;
            if (take) add(list, e.name.c_str());
        }
    }
}

int FileFind_GetAttributes(const char* path)
{
    std::vector<SFoundEntry> found = Search(path);
    // "First" means the first match in directory-read order.
    return found.empty() ? 0 : found[0].attributes;
}
