// Shaders and surfaces in a whole game: a shader shipped in the data file
// with a float uniform, selected in a draw event while a rectangle is drawn
// into a surface, the surface drawn into the room, pixels read back.
#include "GameBuilder.h"
#include "common/PassVertexShader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Checksum.h"

namespace {

using namespace e2e;

// The painter's draw event: a lime square drawn through sh_time onto a
// black surface, its inside and outside read back, then the last room.
const char* kPainterDraw = R"(
        if (!surface_exists(surf)) surf = surface_create(16, 16);
        surface_set_target(surf);
        draw_clear(c_black);
        shader_set(sh_time);
        shader_set_uniform_f(u, 1);
        draw_set_colour(c_lime);
        draw_rectangle(2, 2, 9, 9, false);
        shader_reset();
        surface_reset_target();
        show_debug_message("inside " + string(surface_getpixel(surf, 5, 5)));
        show_debug_message("outside " + string(surface_getpixel(surf, 12, 12)));
        room = rm_end;)";

// Finishes the painter's game: its draw event, a room with the painter and
// the last room, written to `bytes`.
void BuildPainterGame(GameBuilder& b, int painter, std::vector<uint8_t>* bytes)
{
    b.On(painter, EVENT_DRAW, ev_draw_normal, kPainterDraw);
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", "show_debug_message(\"done\");");
    b.Place(r, painter, 0, 0);
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(b.game, bytes, &error)) << error;
}

// Runs the painter's game with its shader cache under `cacheDir`: the game
// ends with exit code 0 and prints `want` (its create, inside, outside and
// done lines, in order). Returns the run for the caller's own checks.
RunOutcome RunPainterGame(const runner_e2e::Folder& folder, const std::string& game, const std::string& cacheDir,
                          const char* what, const std::vector<std::string>& want)
{
    RunOutcome out = runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game),
                                            {{"XDG_CACHE_HOME", cacheDir}});
    EXPECT_EQ(out.exitCode, 0) << what << "\n" << out.output << out.log;
    std::vector<std::string> got;
    for (const std::string& line : Lines(out.output))
        for (const char* prefix : {"create", "inside", "outside", "done"})
            if (line.rfind(prefix, 0) == 0) got.push_back(line);
    EXPECT_EQ(got, want) << what << "\n" << out.output << out.log;
    return out;
}

// Red from the time uniform, the drawn colour's green kept.
const char* kFragment = R"(
float u_time;
float4 main(float4 col : COLOR0) : COLOR0 { return float4(u_time, col.g, 0, 1); }
)";

fwpack::Shader TimeShader()
{
    fwpack::Shader s;
    s.name = "sh_time";
    s.texts[4] = kPassVertex;
    s.texts[5] = kFragment;
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

TEST(ShaderE2E, AShaderWithATimeUniformDrawsIntoASurface)
{
    GameBuilder b;
    b.game.shaders.push_back(TimeShader());
    const int a = b.Object("obj_painter");
    b.On(a, EVENT_CREATE, 0, "surf = -1; steps = 0;");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        if (!surface_exists(surf)) surf = surface_create(32, 32);
        surface_set_target(surf);
        draw_clear(c_black);
        shader_set(sh_time);
        u = shader_get_uniform(sh_time, "u_time");
        shader_set_uniform_f(u, 1);
        draw_set_colour(c_lime);
        draw_rectangle(4, 4, 11, 11, false);
        shader_reset();
        draw_rectangle(20, 20, 23, 23, false);
        surface_reset_target();
        draw_surface(surf, 10, 10);
        show_debug_message("compiled " + string(shader_is_compiled(sh_time)) + " handle " + string(u));
        show_debug_message("inside " + string(surface_getpixel(surf, 6, 6)));
        show_debug_message("outside " + string(surface_getpixel(surf, 1, 1)));
        show_debug_message("plain " + string(surface_getpixel(surf, 21, 21)));
        show_debug_message("size " + string(surface_get_width(surf)) + "x" + string(surface_get_height(surf)));
        steps += 1;
        if (steps == 1) room = rm_end;)");
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", "show_debug_message(\"done\");");
    b.Place(r, a, 0, 0);
    RunOutcome out = b.Run();
    EXPECT_EQ(out.exitCode, 0) << out.output << out.log;
    // The handle counts the vertex stage's matrices first. Yellow (red from the uniform, green from the colour) where the shader
    // drew; lime where the fixed-function stage drew after the reset.
    const std::vector<std::string> want = {"compiled 1 handle 1", "inside 65535", "outside 0", "plain 65280",
                                           "size 32x32", "done"};
    std::vector<std::string> got;
    for (const std::string& line : Lines(out.output))
        for (const char* prefix : {"compiled", "inside", "outside", "plain", "size", "done"})
            if (line.rfind(prefix, 0) == 0) got.push_back(line);
    EXPECT_EQ(got, want) << out.output << out.log;
}


// A kept translation ends in the MD5 digest of all the bytes before it:
// after a change it is written again to match.
void Reseal(std::string* kept)
{
    ASSERT_GE(kept->size(), 16u);
    SMD5Context md5;
    MD5_Init(&md5);
    MD5_Update(&md5, kept->data(), (uint32_t)(kept->size() - 16));
    MD5_Final(&md5);
    kept->replace(kept->size() - 16, 16, reinterpret_cast<const char*>(md5.digest), 16);
}

// The files of a folder, by name (none when it does not exist).
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A translated shader kept between runs must draw what a fresh translation
// draws: the same game runs with an empty cache folder (both stages are
// translated and kept), again with the kept files, with a kept file changed
// (what it holds is what draws), and after the files were damaged (cut short,
// or holding another stage's text), which must be noticed and translated
// anew. A shader that does not compile, or compiles with a warning, is never
// kept and reports its message in every run. The create event asks whether
// the shaders compiled and gets a uniform before anything is drawn; the first
// draw selects the shader.
TEST(ShaderE2E, TranslationsKeptBetweenRunsDrawAsFreshOnes)
{
    GameBuilder b;
    b.game.shaders.push_back(TimeShader());
    fwpack::Shader broken = TimeShader();
    broken.name = "sh_broken";
    broken.texts[4] = "float4 main(float4 pos : POSITION) : POSITION { return undefined_name; }";
    b.game.shaders.push_back(broken);
    // Compiles, with a warning: a message is a failure, in every run.
    fwpack::Shader warned = TimeShader();
    warned.name = "sh_warned";
    static const std::string warnedVertex = std::string("float4 k : register(vs_3_0, c0);\n") + kPassVertex;
    warned.texts[4] = warnedVertex.c_str();
    b.game.shaders.push_back(warned);
    const int a = b.Object("obj_painter");
    b.On(a, EVENT_CREATE, 0, R"(
        surf = -1;
        show_debug_message("create compiled " + string(shader_is_compiled(sh_time)) + " " + string(shader_is_compiled(sh_broken))
            + " " + string(shader_is_compiled(sh_warned)));
        u = shader_get_uniform(sh_time, "u_time");
        show_debug_message("create handle " + string(u));)");
    std::vector<uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(BuildPainterGame(b, a, &bytes));
    runner_e2e::Folder folder, cache;
    const std::string game = folder.Put("game.win", bytes);
    const std::string kept = cache.dir + "/fablewick/shaders";
    const std::vector<std::string> want = {"create compiled 1 0 0", "create handle 1", "inside 65535", "outside 0",
                                           "done"};
    auto run = [&](const char* what, const std::vector<std::string>& want) {
        RunOutcome out = RunPainterGame(folder, game, cache.dir, what, want);
        // The broken shader's error reaches the log in every run.
        for (const char* name : {"sh_broken", "sh_warned"})
            EXPECT_NE(out.log.find(std::string("Error in vertex shader \"") + name + "\""), std::string::npos)
                << what << "\n" << out.log;
    };

    run("cold", want);
    std::vector<std::string> files = FilesIn(kept);
    // The two stages of sh_time; the vertex stages of sh_broken (an error)
    // and sh_warned (a warning) are not kept, and their fragment stages are
    // never reached.
    ASSERT_EQ(files.size(), 2u) << "kept: " << files.size();
    auto slurp = [&](const std::string& name) {
        std::ifstream in(kept + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = slurp(files[0]), second = slurp(files[1]);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    run("warm", want);
    EXPECT_EQ(slurp(files[0]), first);
    EXPECT_EQ(slurp(files[1]), second);

    // The kept file is what draws: with its fragment text changed to add
    // blue (same length, still whole, its digest written to match), the
    // rectangle comes out white.
    const std::string from = "col.y, 0.0, 1.0)", to = "col.y, 1.0, 1.0)";
    const bool fragmentFirst = first.find(from) != std::string::npos;
    std::string altered = fragmentFirst ? first : second;
    ASSERT_NE(altered.find(from), std::string::npos);
    altered.replace(altered.find(from), from.size(), to);
    Reseal(&altered);
    std::ofstream(kept + "/" + files[fragmentFirst ? 0 : 1], std::ios::binary | std::ios::trunc) << altered;
    std::vector<std::string> white = want;
    white[2] = "inside 16777215";
    run("altered", white);

    // Cut short, and one stage's file holding the other stage's: neither is
    // used, and both are written again as they were.
    std::ofstream(kept + "/" + files[0], std::ios::binary | std::ios::trunc) << first.substr(0, first.size() - 3);
    std::ofstream(kept + "/" + files[1], std::ios::binary | std::ios::trunc) << first;
    run("damaged", want);
    EXPECT_EQ(slurp(files[0]), first);
    EXPECT_EQ(slurp(files[1]), second);
    EXPECT_EQ(FilesIn(kept).size(), 2u);
}

// ---------------------------------------------------------------------------
// A damaged kept translation never breaks a start: whatever is found in the
// place of a kept file, the game translates the shader afresh and draws as
// it does with an empty cache, and the file is written again as it was (the
// next run then uses it as it stands).

// The two kept files of sh_time's stages after a first run.
struct SKeptPair {
    std::string vertexPath, fragmentPath;
    std::string vertex, fragment; // their bytes
};

// The span of the GLSL text inside a kept file: from its "#version" line to
// its terminating NUL.
std::pair<size_t, size_t> KeptText(const std::string& kept)
{
    const size_t from = kept.find("#version");
    if (from == std::string::npos) return {0, 0};
    return {from, kept.find('\0', from)};
}

// The same-length replacement of `from` by `to` inside the kept text, the
// digest written to match: the file checks out, the driver judges the text.
void ReplaceInText(const std::string& path, std::string kept, const std::string& from, const std::string& to)
{
    const auto [begin, end] = KeptText(kept);
    const size_t at = kept.find(from, begin);
    ASSERT_TRUE(at != std::string::npos && at < end) << from;
    ASSERT_EQ(from.size(), to.size());
    kept.replace(at, from.size(), to);
    Reseal(&kept);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
}

// Sixteen bytes in the middle of the kept text turned over, the rest of the
// file as it was.
void FlipInText(const std::string& path, std::string kept)
{
    const auto [begin, end] = KeptText(kept);
    ASSERT_GT(end - begin, 64u);
    for (size_t i = (begin + end) / 2 - 8, n = 0; n < 16; ++i, ++n) kept[i] = (char)(kept[i] ^ 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kept;
}

struct SDamage {
    const char* name;
    void (*damage)(const SKeptPair& k);
    bool replaced;      // a good file is back in the damaged one's place after the run
    const char* logged; // the debug log's word on a file that checked out but was refused
};

const SDamage kDamages[] = {
    {"FlippedVertexText", [](const SKeptPair& k) { FlipInText(k.vertexPath, k.vertex); }, true, nullptr},
    {"FlippedFragmentText", [](const SKeptPair& k) { FlipInText(k.fragmentPath, k.fragment); }, true, nullptr},
    // The layout before the digest: version 1, nothing after the constants.
    {"OldLayoutWithoutDigest",
     [](const SKeptPair& k) {
         std::string kept = k.vertex.substr(0, k.vertex.size() - 16);
         const uint32_t version = 1;
         kept.replace(4, 4, reinterpret_cast<const char*>(&version), 4);
         std::ofstream(k.vertexPath, std::ios::binary | std::ios::trunc) << kept;
     },
     true, nullptr},
    // The file checks out, but its text does not compile.
    {"VertexTextTheDriverDoesNotCompile",
     [](const SKeptPair& k) { ReplaceInText(k.vertexPath, k.vertex, "vec4(gl_Position.x", "vecX(gl_Position.x"); },
     true, "A kept shader translation was refused, translating it afresh"},
    // The file checks out and its text compiles, but the pair does not link
    // (the fragment stage has no main function).
    {"FragmentTextThePairDoesNotLink",
     [](const SKeptPair& k) { ReplaceInText(k.fragmentPath, k.fragment, "void main()", "void mian()"); },
     true, "Kept shader translations failed to link, translating them afresh"},
    {"CutShort",
     [](const SKeptPair& k) {
         std::ofstream(k.vertexPath, std::ios::binary | std::ios::trunc) << k.vertex.substr(0, k.vertex.size() / 2);
     },
     true, nullptr},
    {"Emptied", [](const SKeptPair& k) { std::ofstream(k.fragmentPath, std::ios::binary | std::ios::trunc); }, true,
     nullptr},
    // The vertex stage's file holds the fragment stage's (a whole file that
    // checks out, of another shader).
    {"Swapped",
     [](const SKeptPair& k) { std::ofstream(k.vertexPath, std::ios::binary | std::ios::trunc) << k.fragment; },
     true, nullptr},
    // A link to the other stage's file: the link goes, its target stays.
    {"LinkToTheOtherStage",
     [](const SKeptPair& k) {
         ASSERT_EQ(unlink(k.vertexPath.c_str()), 0);
         ASSERT_EQ(symlink(k.fragmentPath.c_str(), k.vertexPath.c_str()), 0);
     },
     true, nullptr},
    // A folder in the file's place is left alone; the shader is translated
    // afresh in every run.
    {"Folder",
     [](const SKeptPair& k) {
         ASSERT_EQ(unlink(k.vertexPath.c_str()), 0);
         ASSERT_EQ(mkdir(k.vertexPath.c_str(), 0700), 0);
     },
     false, nullptr},
};

class ShaderCacheDamage : public testing::TestWithParam<SDamage> {};

TEST_P(ShaderCacheDamage, TheGameDrawsAsWithAnEmptyCacheAndTheFileIsWrittenAgain)
{
    const SDamage& c = GetParam();
    GameBuilder b;
    b.game.shaders.push_back(TimeShader());
    const int a = b.Object("obj_painter");
    b.On(a, EVENT_CREATE, 0, R"(
        surf = -1;
        show_debug_message("create compiled " + string(shader_is_compiled(sh_time)));
        u = shader_get_uniform(sh_time, "u_time");)");
    std::vector<uint8_t> bytes;
    ASSERT_NO_FATAL_FAILURE(BuildPainterGame(b, a, &bytes));
    runner_e2e::Folder folder, cache;
    const std::string game = folder.Put("game.win", bytes);
    const std::string kept = cache.dir + "/fablewick/shaders";
    // Yellow where the shader drew: red from the uniform, green from the colour.
    const std::vector<std::string> want = {"create compiled 1", "inside 65535", "outside 0", "done"};
    auto run = [&](const char* what) { return RunPainterGame(folder, game, cache.dir, what, want).log; };

    run("cold");
    std::vector<std::string> files = FilesIn(kept);
    ASSERT_EQ(files.size(), 2u);
    SKeptPair k;
    for (const std::string& name : files) {
        const std::string path = kept + "/" + name;
        const std::string held = runner_e2e::Slurp(path);
        const bool vertex = held.find("fw_device_PixelShift") != std::string::npos;
        (vertex ? k.vertexPath : k.fragmentPath) = path;
        (vertex ? k.vertex : k.fragment) = held;
    }
    ASSERT_FALSE(k.vertex.empty());
    ASSERT_FALSE(k.fragment.empty());

    c.damage(k);
    if (HasFatalFailure()) return;
    const std::string log = run("damaged");
    // A file that checks out reaches the driver, which has the last word.
    if (c.logged != nullptr) {
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    struct stat st {};
    if (!c.replaced) {
        EXPECT_EQ(lstat(k.vertexPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(runner_e2e::Slurp(k.fragmentPath), k.fragment);
        run("again");
        return;
    }
    // Both stages' files are whole again, as a fresh translation writes them.
    for (const std::string& path : {k.vertexPath, k.fragmentPath}) {
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    }
    EXPECT_EQ(runner_e2e::Slurp(k.vertexPath), k.vertex);
    EXPECT_EQ(runner_e2e::Slurp(k.fragmentPath), k.fragment);
    EXPECT_EQ(FilesIn(kept).size(), 2u);

    // The next run uses the files as they stand: a second name held on each
    // keeps its inode in use, so a file written again would have another.
    struct stat vertexBefore {}, fragmentBefore {};
    ASSERT_EQ(link(k.vertexPath.c_str(), (cache.dir + "/vertex").c_str()), 0);
    ASSERT_EQ(link(k.fragmentPath.c_str(), (cache.dir + "/fragment").c_str()), 0);
    ASSERT_EQ(stat(k.vertexPath.c_str(), &vertexBefore), 0);
    ASSERT_EQ(stat(k.fragmentPath.c_str(), &fragmentBefore), 0);
    run("after");
    ASSERT_EQ(stat(k.vertexPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, vertexBefore.st_ino);
    ASSERT_EQ(stat(k.fragmentPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, fragmentBefore.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderCacheDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<SDamage>& info) { return std::string(info.param.name); });

} // namespace
