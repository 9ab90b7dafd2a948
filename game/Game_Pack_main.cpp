// Build step of the carried game: writes its data file with the data-file
// writer and a C++ source that holds the same bytes as constant data.
//   fwgame_pack OUT.win OUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "Game_Data.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.win OUT.cpp\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(Game_Description(), &bytes, &error)) {
        std::fprintf(stderr, "the game's data file cannot be written: %s\n", error.c_str());
        return 1;
    }
    if (!fwpack::WriteFile(argv[1], bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string text;
    text.reserve(bytes.size() * 5 + 256);
    text += "// Written by fwgame_pack: the carried game's data file.\n"
            "#include \"Game_Embedded.h\"\n\n"
            "alignas(16) const uint8_t g_GameEmbeddedData[] = {\n";
    char number[8];
    for (size_t i = 0; i < bytes.size(); i++) {
        std::snprintf(number, sizeof number, "%u,", bytes[i]);
        text += number;
        if (i % 24 == 23) text += '\n';
    }
    text += "\n};\nconst uint32_t g_GameEmbeddedSize = " + std::to_string(bytes.size()) + "u;\n";
    // Written only when it changes, so that an unchanged game does not make
    // the executable relink.
    std::string old;
    if (FILE* f = std::fopen(argv[2], "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) old.append(buffer, n);
        std::fclose(f);
    }
    if (old == text) return 0;
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        if (f) std::fclose(f);
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
