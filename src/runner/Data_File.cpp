// The game's data file as the loader keeps it (see Data_File.h).
#include "runner/Data_File.h"

SDataFileState g_DataFile = {};
