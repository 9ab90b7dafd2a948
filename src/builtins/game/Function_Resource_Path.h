// The path built-ins of the resource group.
#pragma once

// Registers them; InitResourceFunctions calls it at their place in its list
// (after the script ones).
void InitPathResourceFunctions();
