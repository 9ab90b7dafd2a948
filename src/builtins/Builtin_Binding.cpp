// The ordered list of built-ins and the registration of one group of it: the
// small unit each area's registrar calls. It names no area's binding table:
// each registrar gives the tables that bind its group's rows.
#include "builtins/Builtin_Binding.h"

#include <cstring>

namespace {

const SBuiltinOrderRow kOrder[] = {
#define FW_BUILTIN_ORDER(group, name, argc) {#name, argc, EBuiltinGroup::group},
#include "builtins/Builtin_Order.inc"
#undef FW_BUILTIN_ORDER
};

// The binding of that name in the given tables (the first one wins), or null.
const SBuiltinBinding* FindBindingIn(std::initializer_list<const SBuiltinBindings*> tables, const char* name)
{
    for (const SBuiltinBindings* table : tables)
        for (size_t i = 0; i < table->count; ++i)
            if (std::strcmp(table->rows[i].name, name) == 0) return &table->rows[i];
    return nullptr;
}

} // namespace

const SBuiltinOrderRow* Builtins_Order(size_t* count)
{
    *count = sizeof kOrder / sizeof kOrder[0];
    return kOrder;
}

void Builtins_RegisterGroup(EBuiltinGroup group, std::initializer_list<const SBuiltinBindings*> tables)
{
    for (const SBuiltinOrderRow& row : kOrder) {
        if (row.group != group) continue;
        // A row without a binding in the given tables stays unregistered
        // (the registration test refuses such a list).
        const SBuiltinBinding* binding = FindBindingIn(tables, row.name);
        if (binding) Code_Function_Register(row.name, binding->handler, row.argc, binding->flags);
    }
}
