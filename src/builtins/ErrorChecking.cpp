// The error-checking switch of the built-ins: the checked or the fast
// unchecked handlers of the grid accessors and the vertex writers.
#include "builtins/Register.h"

bool g_ErrorChecking = true;

void Main_SetErrorChecking(bool checked)
{
    // The grid accessors and the vertex writers have fast unchecked forms.
    g_ErrorChecking = checked;
    DS_SelectGridAccessors(checked);
    VertexBuffer_BindWriters(checked);
}
