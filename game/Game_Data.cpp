#include "Game_Data.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// ---- the sprite's pictures ------------------------------------------------------------------------

void PutPixel(std::vector<uint8_t>& pixels, int x, int y, uint32_t rgba)
{
    const int width = kGameCellSize * kGameSpriteFrames;
    if (x < 0 || y < 0 || x >= width || y >= kGameCellSize) return;
    uint8_t* p = &pixels[((size_t)y * width + x) * 4];
    p[0] = (uint8_t)(rgba >> 24), p[1] = (uint8_t)(rgba >> 16), p[2] = (uint8_t)(rgba >> 8), p[3] = (uint8_t)rgba;
}

// An arrow pointing right in cell coordinates, turned by `quarter` quarters
// counter-clockwise (0 right, 1 up, 2 left, 3 down).
void DrawArrow(std::vector<uint8_t>& pixels, int frame, int quarter)
{
    const int n = kGameCellSize;
    for (int v = 0; v < n; v++) {
        for (int u = 0; u < n; u++) {
            // u along the arrow, w across it, from the cell's centre.
            double cu = u + 0.5 - n / 2.0, cw = v + 0.5 - n / 2.0;
            bool shaft = cu >= -18 && cu <= 4 && std::fabs(cw) <= 4;
            bool head = cu > 4 && cu <= 20 && std::fabs(cw) <= (20 - cu) * 0.9;
            if (!shaft && !head) continue;
            int x = u, y = v;
            for (int q = 0; q < quarter; q++) {
                int t = x;
                x = y;
                y = n - 1 - t;
            }
            PutPixel(pixels, frame * n + x, y, 0x60C0FFFF);
        }
    }
}

struct PngSink {
    std::vector<uint8_t>* out;
};

void PngWrite(png_structp png, png_bytep data, size_t length)
{
    auto* sink = (PngSink*)png_get_io_ptr(png);
    sink->out->insert(sink->out->end(), data, data + length);
}

void PngFlush(png_structp) {}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& pixels, int width, int height)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return out;
    }
    std::vector<png_bytep> rows((size_t)height);
    for (int y = 0; y < height; y++) rows[(size_t)y] = (png_bytep)&pixels[(size_t)y * width * 4];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    PngSink sink{&out};
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void U16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v)
{
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}
// Byte by byte: a ranged insert here trips a false overflow warning of the compiler.
void Tag(std::vector<uint8_t>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)tag[i]);
}

} // namespace

std::vector<uint8_t> Game_SpritePixels()
{
    const int n = kGameCellSize, width = n * kGameSpriteFrames;
    std::vector<uint8_t> pixels((size_t)width * n * 4, 0);
    for (int frame = 0; frame < kGameSpriteFrames; frame++) {
        // Every frame has the cell's frame line; the arrows sit inside it.
        for (int i = 0; i < n; i++) {
            for (int edge : {0, n - 1}) {
                PutPixel(pixels, frame * n + i, edge, 0x404048FF);
                PutPixel(pixels, frame * n + edge, i, 0x404048FF);
            }
        }
        if (frame > 0) DrawArrow(pixels, frame, frame - 1);
    }
    return pixels;
}

std::vector<uint8_t> Game_ToneWav(int32_t k)
{
    // A pentatonic scale over three octaves from A3: the left and bottom
    // edges play the lower half, the right and top edges the upper half.
    static const int kSteps[5] = {0, 2, 4, 7, 9};
    int octave = k / 5, step = kSteps[k % 5];
    double frequency = 220.0 * std::pow(2.0, octave + step / 12.0);
    const uint32_t rate = 22050;
    const uint32_t samples = rate / 4;  // a quarter of a second
    std::vector<uint8_t> wav;
    Tag(wav, "RIFF");
    U32(wav, 36 + samples * 2);
    Tag(wav, "WAVE");
    Tag(wav, "fmt ");
    U32(wav, 16);
    U16(wav, 1);         // PCM
    U16(wav, 1);         // mono
    U32(wav, rate);
    U32(wav, rate * 2);  // bytes per second
    U16(wav, 2);         // block size
    U16(wav, 16);        // bits per sample
    Tag(wav, "data");
    U32(wav, samples * 2);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < samples; i++) {
        double t = (double)i / rate;
        double envelope = std::exp(-t * 12.0) * std::fmin(1.0, t * 400.0);
        double s = std::sin(2 * pi * frequency * t) * envelope * 0.5;
        U16(wav, (uint32_t)(uint16_t)(int16_t)std::lround(s * 32767.0));
    }
    return wav;
}

namespace {

const char* kVisualisationVertex = R"(
float4x4 fw_Matrices[5];
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = mul(i.pos, fw_Matrices[4]);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

// Three slow waves of colour over the surface's area; bounces speed up time.
const char* kVisualisationFragment = R"(
float u_time;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    float t = u_time * 0.02;
    float r = 0.5 + 0.5 * sin(uv.x * 12.0 + t);
    float g = 0.5 + 0.5 * sin(uv.y * 9.0 - t * 1.3);
    float b = 0.5 + 0.5 * sin((uv.x + uv.y) * 7.0 + t * 0.7);
    return float4(r * 0.35, g * 0.25, b * 0.45, 1.0);
}
)";

} // namespace

fwpack::Game Game_Description()
{
    fwpack::Game g;
    g.general->name = "fablewick_grid";
    g.general->project = "fablewick_grid";
    g.general->displayName = "Fablewick Grid";
    g.general->width = 960;
    g.general->height = 540;
    g.general->roomOrder = {0};
    g.general->lastInstanceId = 100001;

    // The events run compiled scripts: the code, variable and function
    // chunks are there but empty, and the code fields index the scripts.
    g.nativeCode = true;
    g.writeVariables = true;
    g.writeFunctions = true;

    // The grid sprite: one texture page entry per frame on one texture.
    const int n = kGameCellSize;
    for (int frame = 0; frame < kGameSpriteFrames; frame++) {
        fwpack::TexturePage page;
        int16_t fields[10] = {(int16_t)(frame * n), 0, (int16_t)n, (int16_t)n, 0, 0, (int16_t)n, (int16_t)n,
                              (int16_t)n, (int16_t)n};
        std::memcpy(page.fields, fields, sizeof fields);
        page.texture = 0;
        g.texturePages.push_back(page);
    }
    g.textures.push_back({0, EncodePng(Game_SpritePixels(), n * kGameSpriteFrames, n)});
    fwpack::Sprite sprite;
    sprite.name = "spr_cell";
    sprite.width = n;
    sprite.height = n;
    sprite.bboxRight = n - 1;
    sprite.bboxBottom = n - 1;
    sprite.bboxMode = 1;
    sprite.precise = false;
    for (int frame = 0; frame < kGameSpriteFrames; frame++) sprite.frames.push_back(frame);
    g.sprites.push_back(sprite);
    g.writeSprites = true;

    // Sound k is the tone of sound list entry k; the audio engine plays them.
    g.options->flags |= 0x4;
    for (int32_t k = 0; k < kGameSoundCount; k++) {
        fwpack::Sound sound;
        sound.name = "snd_tone" + std::to_string(k);
        sound.fileName = sound.name + ".wav";
        sound.audio = k;
        g.sounds.push_back(sound);
        g.audio.push_back({true, Game_ToneWav(k)});
    }

    // Shader 0: the moving background under the grid, driven by u_time.
    fwpack::Shader shader;
    shader.name = "sh_visualisation";
    shader.texts[4] = kVisualisationVertex;
    shader.texts[5] = kVisualisationFragment;
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    g.shaders.push_back(shader);

    fwpack::Object object;
    object.name = "obj_grid";
    const struct {
        uint32_t type;
        int32_t subtype;
        int32_t code;
    } events[] = {{0, 0, 0}, {2, 1, 1}, {2, 0, 2}, {3, 0, 3}, {8, 0, 4}};
    for (const auto& e : events) {
        fwpack::ObjectEvent event;
        event.type = e.type;
        event.subtype = e.subtype;
        event.code.index = e.code;
        object.events.push_back(event);
    }
    g.objects.push_back(object);
    g.writeObjects = true;

    fwpack::Room room;
    room.name = "rm_grid";
    room.width = 960;
    room.height = 540;
    room.speed = 60;
    room.colour = 0x000000;
    room.flags = 1;  // views on
    fwpack::RoomView view;
    view.visible = true;
    view.wview = view.wport = 960;
    view.hview = view.hport = 540;
    room.views.push_back(view);
    fwpack::RoomInstance instance;
    instance.object = 0;
    instance.id = 100001;
    room.instances.push_back(instance);
    g.rooms.push_back(room);
    g.writeRooms = true;
    return g;
}
