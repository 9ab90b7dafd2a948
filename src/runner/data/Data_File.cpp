// The game's data file as the loader keeps it (see Data_File.h).
#include "runner/data/Data_File.h"

SDataFileState g_DataFile = {};
