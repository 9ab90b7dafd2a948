// fwpack: writes a game data file from a JSON description.
//   fwpack DESCRIPTION.json OUTPUT.win
#include "DataFileWriter.h"
#include "GameDescription.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fwpack DESCRIPTION.json OUTPUT.win\n");
        return 2;
    }
    fwpack::Game game;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!fwpack::ReadGameDescriptionFile(argv[1], &game, &error) || !fwpack::BuildDataFile(game, &bytes, &error) ||
        !fwpack::WriteFile(argv[2], bytes, &error)) {
        std::fprintf(stderr, "fwpack: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
