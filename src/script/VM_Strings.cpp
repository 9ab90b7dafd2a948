#include "script/VM_Strings.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

const char** g_VMStrings = nullptr;
int32_t g_VMStringCount = 0;

namespace {

struct SStringTable {
    std::vector<const char*> entries;  // what g_VMStrings points at
    int32_t gameCount = 0;             // entries below this are borrowed
    // Run-time texts in the order added (a deque never moves its elements,
    // so the entries and the views below stay valid as it grows).
    std::deque<std::string> owned;
    // Run-time texts by content; the views point into the owned copies.
    std::unordered_map<std::string_view, int32_t> added;
};

SStringTable& Table()
{
    static SStringTable* table = new SStringTable();
    return *table;
}

void Publish(SStringTable& t)
{
    g_VMStrings = t.entries.empty() ? nullptr : t.entries.data();
    g_VMStringCount = (int32_t)t.entries.size();
}

void ReleaseAdded(SStringTable& t)
{
    t.entries.resize((size_t)t.gameCount);
    t.added.clear();
    t.owned.clear();
}

} // namespace

void VM_Strings_SetTable(const char* const* texts, int32_t count)
{
    SStringTable& t = Table();
    ReleaseAdded(t);
    if (count < 0 || !texts) count = 0;
    t.entries.assign(texts, texts + count);
    t.gameCount = count;
    Publish(t);
}

int32_t VM_Strings_Add(const char* text)
{
    if (!text) text = "";
    SStringTable& t = Table();
    auto found = t.added.find(std::string_view(text));
    if (found != t.added.end()) return found->second;
    if (t.entries.size() >= (size_t)INT32_MAX) return -1;
    const std::string& copy = t.owned.emplace_back(text);
    int32_t index = (int32_t)t.entries.size();
    t.entries.push_back(copy.c_str());
    t.added.emplace(std::string_view(copy), index);
    Publish(t);
    return index;
}

void VM_Strings_Free()
{
    SStringTable& t = Table();
    t.entries.clear();
    t.added.clear();
    t.owned.clear();
    t.gameCount = 0;
    Publish(t);
}
