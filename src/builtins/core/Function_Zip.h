// The zip built-in.
#pragma once

// Registers zip_unzip.
void File_RegisterZipFunctions();
