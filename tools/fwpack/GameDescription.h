// Reads the JSON description of a game (the format is documented in
// README.md) into the writer's Game.
#pragma once

#include <string>

#include "DataFileWriter.h"

namespace fwpack {

// text: the JSON text; baseDir: the folder that relative file names in it
// are read from. False with a message naming the faulty key.
bool ParseGameDescription(const std::string& text, const std::string& baseDir, Game* game, std::string* error);
bool ReadGameDescriptionFile(const std::string& path, Game* game, std::string* error);

} // namespace fwpack
