// 3D models: the recorder's expansion of strips and fans into lists, drawing
// from recordings (once per texture, moved by the offset, recoloured when
// the draw colour changes), the model text files and the model built-ins.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Graphics3DFixture.h"
#include "base/LoadSave.h"

namespace {

class ModelTest : public Graphics3DTest {
protected:
    // Like the HTTP fixture, this one moves the game and save folders into a fresh temporary
    // directory that TearDown removes.
    void SetUp() override
    {
        Graphics3DTest::SetUp();
        char tmpl[] = "/tmp/fw_models_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        mkdir((root + "/game").c_str(), 0777);
        mkdir((root + "/save").c_str(), 0777);
        LoadSave_SetFoldersForTest((root + "/game/").c_str(), (root + "/save/").c_str());
    }
    void TearDown() override
    {
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
        Graphics3DTest::TearDown();
    }
    // Put and Get write and read save-folder files byte for byte. Get returns an empty text when
    // the file is missing.
    void Put(const std::string& name, const std::string& text)
    {
        std::ofstream f(root + "/save/" + name, std::ios::binary);
        f << text;
    }
    std::string Get(const std::string& name)
    {
        std::ifstream f(root + "/save/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A triangle list of two triangles over [x1, x2) x [y1, y2).
    static void Quad(int m, float x1, float y1, float x2, float y2, int colour = -1)
    {
        // Kind 4 takes six vertices: (x1,y1), (x2,y1), (x1,y2), then (x2,y1), (x2,y2), (x1,y2). A
        // negative colour leaves the vertices on the draw colour; any other value is given to each
        // vertex with alpha 1.
        Model3D_PrimitiveBegin(m, 4);
        const float p[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (auto& v : p) {
            if (colour < 0) Model3D_Vertex(m, v[0], v[1], 0);
            else Model3D_VertexColour(m, v[0], v[1], 0, colour, 1);
        }
        Model3D_PrimitiveEnd(m);
    }
    std::string root;
};

std::vector<int> Numbers(const SRecordedList& l)
{
    std::vector<int> out;
    // Vertex i is placed at x = i, so truncating x recovers which source vertex each list entry
    // came from.
    for (int i = 0; i < l.count; ++i) out.push_back((int)l.vertices[i].x);
    return out;
}

TEST_F(ModelTest, RecorderTurnsPrimitivesIntoLists)
{
    S3DVertex v[6];
    for (int i = 0; i < 6; ++i) v[i] = S3DVertex{(float)i, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int kind, count;
        std::vector<int> triangles, lines, points;
    } cases[] = {
        {5, 5, {0, 1, 2, 3, 2, 1, 2, 3, 4}, {}, {}},
        {6, 4, {0, 1, 2, 0, 2, 3}, {}, {}},
        {3, 4, {}, {0, 1, 1, 2, 2, 3}, {}},
        {2, 4, {}, {0, 1, 2, 3}, {}},
        {2, 3, {}, {0, 1}, {}}, // the vertex that makes no line is left out
        {4, 4, {0, 1, 2}, {}, {}}, // and so is the one that makes no triangle
        {1, 3, {}, {}, {0, 1, 2}},
        {9, 2, {}, {}, {0, 1}},
        {5, 2, {}, {}, {}},
        {6, 2, {}, {}, {}},
        {3, 1, {}, {}, {}},
    };
    // A strip (5) of five gives 0 1 2, 3 2 1 and 2 3 4, with every second triangle reversed. A fan
    // (6) of four pivots on 0 for 0 1 2 and 0 2 3. A line strip (3) of four chains its vertices,
    // kind 2 pairs them off, and kinds 1 and 9 go to points. Strips and fans of two and a line
    // strip of one make nothing.
    for (const Case& c : cases) {
        CGraphicsRecording r;
        r.Record(c.kind, c.count, v);
        EXPECT_EQ(Numbers(r.m_Lists[RECORDED_TRIANGLES]), c.triangles) << c.kind << "/" << c.count;
        EXPECT_EQ(Numbers(r.m_Lists[RECORDED_LINES]), c.lines) << c.kind << "/" << c.count;
        EXPECT_EQ(Numbers(r.m_Lists[RECORDED_POINTS]), c.points) << c.kind << "/" << c.count;
    }

    // Lists double as they grow and are trimmed once before their buffer.
    CGraphicsRecording r;
    SRecordedList& t = r.m_Lists[RECORDED_TRIANGLES];
    // Reserve adds to count and grows capacity by doubling. Adding 3 gives count 3 and capacity 3;
    // one more gives 4 and 6; ten more need 14, so 6 doubles twice to 24. -1 trims capacity to the
    // count, 14.
    r.Reserve(t, 3);
    EXPECT_EQ(t.capacity, 3);
    r.Reserve(t, 1);
    EXPECT_EQ(t.capacity, 6);
    r.Reserve(t, 10);
    EXPECT_EQ(t.capacity, 24);
    EXPECT_EQ(t.count, 14);
    r.Reserve(t, -1);
    EXPECT_EQ(t.capacity, 14);
}

TEST_F(ModelTest, DrawsReplayOncePerTextureAndMoveByTheOffset)
{
    const int m = Model3D_Create();
    EXPECT_EQ(m, 0);
    Quad(m, 0, 0, 8, 8);
    g_DrawColour = 0xFFFFFFFFu;
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // Two draws with texture -1 share one recording, each moved by its own offset, so the second
    // quad lands at x 20..28 and y 10..18.
    Model3D_Draw(m, 0, 0, 0, -1);
    Model3D_Draw(m, 20, 10, 0, -1);
    C3DModel* model = Model3D_Get(m);
    EXPECT_EQ(model->m_RecordingCount, 1);
    // Commands added later are not in that texture's recording.
    Quad(m, 40, 30, 48, 38);
    Model3D_Draw(m, 0, 20, 0, -1);
    EXPECT_EQ(model->m_RecordingCount, 1);
    // The expected colour is 0xFFFFFFFE inside the three copies of the first quad and 0 elsewhere,
    // and Compare must give 0.
    EXPECT_EQ(Compare([](float x, float y) {
                  const bool a = x < 8 && y < 8, b = x > 20 && x < 28 && y > 10 && y < 18, c = x < 8 && y > 20 && y < 28;
                  return a || b || c ? 0xFFFFFFFEu : 0u;
              }),
              0);
    // The world transform is back as it was after each draw.
    SMatrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, &world);
    // Translation entries 12 and 13 of the world matrix are 0 again after the offset draws.
    EXPECT_EQ(world.m[12], 0.0f);
    EXPECT_EQ(world.m[13], 0.0f);

    // Another texture makes a recording of its own, with every command.
    const int tex = MakeTexture(1, 1, {0xFFFFFFFFu});
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // Drawing with texture tex makes a second recording that holds both quads, so (44, 34) inside
    // the later quad and (4, 4) inside the first are both lit.
    Model3D_Draw(m, 0, 0, 0, tex);
    EXPECT_EQ(model->m_RecordingCount, 2);
    auto px = Read();
    EXPECT_EQ(px[34 * W + 44], 0xFFFFFFFEu);
    EXPECT_EQ(px[4 * W + 4], 0xFFFFFFFEu);
    // Clearing drops recordings and commands.
    Model3D_Clear(m);
    EXPECT_EQ(model->m_RecordingCount, 0);
    EXPECT_EQ(model->m_CommandCount, 0);
}

TEST_F(ModelTest, ANewDrawColourRecoloursOnlyTheVerticesThatTookTheOldOne)
{
    const int m = Model3D_Create();
    Quad(m, 0, 0, 8, 8);               // draw colour
    Quad(m, 16, 0, 24, 8, 0xFF0000);   // explicit blue
    g_DrawColour = 0xFFFF0000u;        // red
    Model3D_Draw(m, 0, 0, 0, -1);
    CGraphicsRecording* r = Model3D_Get(m)->m_Head;
    // m_ColourStamp holds the draw colour the recording was made with, here red.
    EXPECT_EQ((uint32_t)r->m_ColourStamp, 0xFFFF0000u);
    g_DrawColour = 0xFF00FF00u;        // green
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // With green as the draw colour, the draw restamps the recording. The draw-colour quad at (4,
    // 4) turns green, and the explicit blue quad at (20, 4) reads 0xFF0100FF.
    Model3D_Draw(m, 0, 0, 0, -1);
    EXPECT_EQ((uint32_t)r->m_ColourStamp, 0xFF00FF00u);
    auto px = Read();
    EXPECT_EQ(px[4 * W + 4], 0xFF00FF00u);
    EXPECT_EQ(px[4 * W + 20], 0xFF0100FFu);

    // An explicit colour equal to the stamp (possible only when the draw
    // colour's red low bit is set) is taken for the draw colour.
    const int k = Model3D_Create();
    // The explicit green 0x00FF00 is stored marked as 0xFF01FF00, which equals the draw colour
    // stamped by the first draw. So on the redraw with 0xFF0000FF, both quads take the new colour
    // and read 0xFF0000FE.
    Quad(k, 0, 0, 8, 8, 0x00FF00); // 0xFF01FF00 once marked
    Quad(k, 16, 0, 24, 8);
    g_DrawColour = 0xFF01FF00u;
    Model3D_Draw(k, 0, 0, 0, -1);
    g_DrawColour = 0xFF0000FFu;
    GR_D3D_Clear(0, 1.0f, 0, 1);
    Model3D_Draw(k, 0, 0, 0, -1);
    px = Read();
    EXPECT_EQ(px[4 * W + 4], 0xFF0000FEu);
    EXPECT_EQ(px[4 * W + 20], 0xFF0000FEu);

    // A model of explicit colours only is never recoloured.
    const int e = Model3D_Create();
    Quad(e, 0, 0, 8, 8, 0x0000FF);
    Model3D_Draw(e, 0, 0, 0, -1);
    // With no vertex on the draw colour, the stamp is 1 and stays 1 after a draw with white. The
    // quad keeps its explicit red, which shows as 0xFFFF0000.
    EXPECT_EQ(Model3D_Get(e)->m_Head->m_ColourStamp, 1);
    g_DrawColour = 0xFFFFFFFFu;
    GR_D3D_Clear(0, 1.0f, 0, 1);
    Model3D_Draw(e, 0, 0, 0, -1);
    EXPECT_EQ(Model3D_Get(e)->m_Head->m_ColourStamp, 1);
    EXPECT_EQ(Read()[4 * W + 4], 0xFFFF0000u);
}

TEST_F(ModelTest, EmptyAndOpenPrimitivesRecordNothing)
{
    const int m = Model3D_Create();
    // A Begin and End with no vertices records nothing. The strip begun next is never ended, so
    // its three vertices stay in the builder and every list of the recording is empty.
    Model3D_PrimitiveBegin(m, 4);
    Model3D_PrimitiveEnd(m);
    Model3D_PrimitiveBegin(m, 5);
    Model3D_Vertex(m, 0, 0, 0);
    Model3D_Vertex(m, 1, 0, 0);
    Model3D_Vertex(m, 0, 1, 0); // left open
    Model3D_Draw(m, 0, 0, 0, -1);
    const CGraphicsRecording* r = Model3D_Get(m)->m_Head;
    for (const SRecordedList& l : r->m_Lists) EXPECT_EQ(l.count, 0);
    EXPECT_EQ(g_Prim3DCount, 3); // still in the builder

    // Ids name nothing once destroyed; the slot is reused.
    Model3D_Destroy(m);
    // After Model3D_Destroy, Get returns null, a vertex for that id is ignored and a save fails.
    // The next create takes the same id again.
    EXPECT_EQ(Model3D_Get(m), nullptr);
    Model3D_Vertex(m, 0, 0, 0); // no model: nothing
    EXPECT_FALSE(Model3D_Save(m, (root + "/save/x.txt").c_str()));
    EXPECT_EQ(Model3D_Create(), m);
}

TEST_F(ModelTest, SavedModelsLoadWithEveryCommand)
{
    const int m = Model3D_Create();
    // This makes seven commands: the begin, three vertices in different forms, the end, a cylinder
    // and an ellipsoid.
    Model3D_PrimitiveBegin(m, 5);
    Model3D_Vertex(m, 1, 2, 3);
    Model3D_VertexColour(m, 1, 2, 3, 0xFF8040, 0.25f);
    Model3D_VertexNormalTextureColour(m, 1, 2, 3, 0, 0, -1, 0.5f, 0.75f, 0x123456, 1);
    Model3D_PrimitiveEnd(m);
    Model3D_Cylinder(m, 0, 0, 0, 10, 10, 5, 2, 3, true, 24);
    Model3D_Ellipsoid(m, -1, -1, -1, 1, 1, 1, 1, 1, 17);
    ASSERT_TRUE(Model3D_Save(m, (root + "/save/m.txt").c_str()));

    const std::string text = Get("m.txt");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "100");
    std::getline(lines, line);
    EXPECT_EQ(line, "7");
    std::getline(lines, line);
    EXPECT_EQ(line, "0     5.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     "
                    "0.0000     0.0000");
    std::getline(lines, line);
    EXPECT_EQ(line, "2     1.0000     2.0000     3.0000     0.0000     0.0000     0.0000     0.0000     0.0000     "
                    "0.0000     0.0000");
    std::getline(lines, line);
    // Colours are written as numbers, so 0xFF8040 appears as 16744512.0000.
    EXPECT_NE(line.find(" 16744512.0000 "), std::string::npos) << line; // 0xFF8040

    const int n = Model3D_Create();
    // Load is given the bare name and finds the file in the save folder, where the save wrote it
    // through its full path.
    ASSERT_TRUE(Model3D_Load(n, "m.txt"));
    const C3DModel* a = Model3D_Get(m);
    const C3DModel* b = Model3D_Get(n);
    ASSERT_EQ(b->m_CommandCount, a->m_CommandCount);
    // Loaded commands must match the saved ones in type and in all ten values, compared as
    // integers.
    for (int i = 0; i < a->m_CommandCount; ++i) {
        EXPECT_EQ(b->m_Commands[i]->type, a->m_Commands[i]->type) << i;
        for (int s = 0; s < 10; ++s) EXPECT_EQ(b->m_Commands[i]->value[s].i, a->m_Commands[i]->value[s].i) << i << "/" << s;
    }
    // Command 5, the cylinder, keeps its step count 24 and its closed flag 1.
    EXPECT_EQ(b->m_Commands[5]->value[9].i, 24);
    EXPECT_EQ(b->m_Commands[5]->value[8].i, 1);
}

TEST_F(ModelTest, ModelFilesAreReadAsFarAsTheyMakeSense)
{
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int commands;
    } cases[] = {
        {"version only", "100", true, 0},
        {"version only, line end", "100\r\n", true, 0},
        {"wrong version", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
        {"empty", "", false, 0},
        {"CR line ends", "100\r2\r2 1 2 3 0 0 0 0 0 0 0\r1 0 0 0 0 0 0 0 0 0 0\r", true, 2},
        {"fewer lines than the count", "100\n5\n2 1 2 3 0 0 0 0 0 0 0\n", true, 1},
        {"negative count", "100\n-4\n2 1 2 3 0 0 0 0 0 0 0\n", true, 0},
        {"huge count", "100\n2000000000\n1 0 0 0 0 0 0 0 0 0 0\n", true, 1},
        {"unknown type kept", "100\n1\n77 1 2 3 4 5 6 7 8 9 10\n", true, 1},
    };
    const int m = Model3D_Create();
    for (const Case& c : cases) {
        // The quad added before each case shows that a failed load empties the model. Only version
        // 100 loads and an empty file fails. A count past the lines present, even a huge one,
        // loads what is there, and a negative count loads nothing but succeeds.
        Quad(m, 0, 0, 1, 1); // a failed load leaves the model empty
        Put("f.txt", c.text);
        EXPECT_EQ(Model3D_Load(m, "f.txt"), c.ok) << c.what;
        EXPECT_EQ(Model3D_Get(m)->m_CommandCount, c.commands) << c.what;
    }
    // A short line keeps the values of the line before.
    Put("short.txt", "100\n2\n3 1 2 3 255 0.5 0 0 0 0 0\n3 7\n");
    // The second line "3 7" sets only its type and value[0]. value[1] keeps 2 and value[3] keeps
    // 255 from the line before.
    ASSERT_TRUE(Model3D_Load(m, "short.txt"));
    const S3DModelCommand* second = Model3D_Get(m)->m_Commands[1];
    EXPECT_EQ(second->type, 3);
    EXPECT_EQ(second->value[0].f, 7.0f);
    EXPECT_EQ(second->value[1].f, 2.0f);
    EXPECT_EQ(second->value[3].i, 255);
    // Unknown types draw nothing.
    Put("odd.txt", "100\n1\n77 1 2 3 4 5 6 7 8 9 10\n");
    ASSERT_TRUE(Model3D_Load(m, "odd.txt"));
    // The kept type-77 command draws nothing. The missing file then fails and leaves 0 commands.
    Model3D_Draw(m, 0, 0, 0, -1);
    EXPECT_FALSE(Model3D_Load(m, "missing.txt"));
    EXPECT_EQ(Model3D_Get(m)->m_CommandCount, 0);
}

TEST_F(ModelTest, ModelBuiltinsSaveLoadAndReport)
{
    const double m = Real("d3d_model_create", {});
    // The step count 23.6 is stored as 24 and the closed value 0.7 as 1. The colour 254.5 becomes
    // 254.
    Real("d3d_model_cylinder", {R(m), R(0), R(0), R(0), R(4), R(4), R(4), R(1), R(1), R(0.7), R(23.6)});
    Real("d3d_model_vertex_colour", {R(m), R(1), R(2), R(3), R(254.5), R(1)});
    // Both saves return -1. The first writes sub/one.txt, which loads below; the text id "m"
    // writes nothing, so two.txt reads empty.
    EXPECT_EQ(Real("d3d_model_save", {R(m), S("sub/one.txt")}), -1);
    EXPECT_EQ(Real("d3d_model_save", {S("m"), S("two.txt")}), -1);
    EXPECT_EQ(Get("two.txt"), "");

    const double n = Real("d3d_model_create", {});
    // The load returns 1 with both commands read back.
    EXPECT_EQ(Real("d3d_model_load", {R(n), S("sub/one.txt")}), 1);
    const C3DModel* b = Model3D_Get((int)n);
    ASSERT_EQ(b->m_CommandCount, 2);
    EXPECT_EQ(b->m_Commands[0]->value[8].i, 1);   // closed flag
    EXPECT_EQ(b->m_Commands[0]->value[9].i, 24);  // steps rounded
    EXPECT_EQ(b->m_Commands[1]->value[3].i, 254); // colour rounded half to even

    // A missing file returns 0 and logs its name. A number as file name returns -1 and leaves the
    // model's 2 commands alone.
    EXPECT_EQ(Real("d3d_model_load", {R(n), S("nothing.txt")}), 0);
    EXPECT_NE(m_Log.text.find("d3d_model_load - unable to find file nothing.txt\n"), std::string::npos);
    EXPECT_EQ(Real("d3d_model_load", {R(n), R(5)}), -1);
    EXPECT_EQ(b->m_CommandCount, 2);
    // Destroying through the built-in leaves the id naming no model.
    Real("d3d_model_destroy", {R(n)});
    EXPECT_EQ(Model3D_Get((int)n), nullptr);
}

} // namespace
