// Frees the records of VM_DecodedForm.h.
#include "script/VM_DecodedForm.h"

#include <cstdlib>

void VM_FreeFrameLayout(SVMFrameLayout* layout) { std::free(layout); }

// A null table is ignored; the three arrays are released before the record that points at them.
void VM_FreeFusedTable(SVMFusedTable* table)
{
    if (!table) return;
    std::free(table->index);
    std::free(table->steps);
    std::free(table->decoded);
    std::free(table);
}
