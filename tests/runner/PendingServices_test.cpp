// The stand-ins in *_Pending.cpp files are weak. When a module lands with the
// real definition, its stand-in must go: both would sit in the static
// libraries, and the linker takes the first object that defines a symbol it
// needs, so it may keep the stand-in and never pull the real module in.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Definition {
    std::string object;
    char type;
};

// Every defined symbol of the subsystem libraries, by name.
std::map<std::string, std::vector<Definition>> DefinedSymbols(bool& ok)
{
    std::map<std::string, std::vector<Definition>> symbols;
    ok = false;
    DIR* dir = opendir(FW_BINARY_DIR);
    if (!dir) return symbols;
    std::vector<std::string> libraries;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.rfind("libfw_", 0) == 0 && name.size() > 2 && name.compare(name.size() - 2, 2, ".a") == 0)
            libraries.push_back(std::string(FW_BINARY_DIR) + "/" + name);
    }
    closedir(dir);
    for (const std::string& library : libraries) {
        std::string command = "nm -A -g --defined-only '" + library + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return symbols;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            // "library.a:object.o:0000000000000000 T symbol"
            std::string text = line;
            size_t first = text.find(':');
            size_t second = text.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            std::string object = text.substr(first + 1, second - first - 1);
            std::string rest = text.substr(second + 1);
            size_t space = rest.find(' ');
            if (space == std::string::npos || space + 3 > rest.size()) continue;
            char type = rest[space + 1];
            std::string symbol = rest.substr(space + 3);
            while (!symbol.empty() && (symbol.back() == '\n' || symbol.back() == '\r')) symbol.pop_back();
            symbols[symbol].push_back({object, type});
        }
        if (pclose(pipe) == 0) ok = true;
    }
    return symbols;
}

} // namespace

TEST(PendingServices, NoStandInShadowsARealDefinition)
{
    bool ok = false;
    auto symbols = DefinedSymbols(ok);
    if (!ok) GTEST_SKIP() << "nm is not available";
    const std::set<char> strong = {'T', 'D', 'B', 'R'};
    std::string shadowed;
    for (const auto& [symbol, definitions] : symbols) {
        std::string standIn, real;
        for (const Definition& d : definitions) {
            bool pending = d.object.find("_Pending.") != std::string::npos;
            if (pending && (d.type == 'W' || d.type == 'V')) standIn = d.object;
            if (!pending && strong.count(d.type)) real = d.object;
        }
        if (!standIn.empty() && !real.empty()) shadowed += symbol + " (" + standIn + " and " + real + ")\n";
    }
    EXPECT_EQ(shadowed, "") << "remove these stand-ins: their modules define them now";
}
