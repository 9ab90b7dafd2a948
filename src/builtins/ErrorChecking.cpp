// The error-checking switch of the built-ins: the checked or the fast
// unchecked handlers of the grid accessors and the vertex writers.
#include "builtins/Register.h"

namespace {

bool s_ErrorChecking = true;

} // namespace

void Main_SetErrorChecking(bool checked)
{
    // The grid accessors and the vertex writers have fast unchecked forms.
    s_ErrorChecking = checked;
    DS_SelectGridAccessors(checked);
    VertexBuffer_BindWriters(checked);
}
