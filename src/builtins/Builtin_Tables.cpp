// Every binding table, and the look-up of a binding by name over all of them
// (the registration test checks the ordered list against them).
#include "builtins/Builtin_Binding.h"

#include <string_view>
#include <unordered_map>

namespace {

#define FW_BINDING_TABLE_ADDRESS(table) &table,
const SBuiltinBindings* const kBindingTables[] = {FW_BINDING_TABLES(FW_BINDING_TABLE_ADDRESS)};
#undef FW_BINDING_TABLE_ADDRESS

} // namespace

const SBuiltinBindings* const* Builtins_BindingTables(size_t* count)
{
    *count = sizeof kBindingTables / sizeof kBindingTables[0];
    return kBindingTables;
}

const SBuiltinBinding* Builtins_FindBinding(const char* name)
{
    // The tables are constant: the index is made once, on first use. The
    // first binding of a name wins (the registration test refuses a second).
    static const std::unordered_map<std::string_view, const SBuiltinBinding*> index = [] {
        std::unordered_map<std::string_view, const SBuiltinBinding*> made;
        for (const SBuiltinBindings* table : kBindingTables)
            for (size_t i = 0; i < table->count; ++i) made.emplace(table->rows[i].name, &table->rows[i]);
        return made;
    }();
    auto it = index.find(name);
    return it != index.end() ? it->second : nullptr;
}
