// PNG files written with libpng through the runner's own file API, so the
// file lands in the save area like every other file a game writes.
#include "graphics/common/Graphics_PNG.h"

#include <csetjmp>
#include <png.h>

#include "base/Console.h"
#include "base/FOpen.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

void PNG_WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* file = static_cast<SFOpenFile*>(png_get_io_ptr(png));
    if (file != nullptr) FOpen_Write(data, 1, (int)length, file);
}

void PNG_Flush(png_structp) {}

namespace {

// The libpng stages, each under its own error jump. Kept free of C++
// objects with destructors, which a jump out of libpng would skip.
bool WriteStages(png_structp png, png_infop info, SFOpenFile* file, const uint8_t* pixels, int width, int height,
                 png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png))) {
        g_DebugConsole->Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, file, PNG_WriteData, PNG_Flush);

    if (setjmp(png_jmpbuf(png))) {
        g_DebugConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    if (setjmp(png_jmpbuf(png))) {
        g_DebugConsole->Output("[write_png_file] Error during writing bytes");
        return false;
    }
    for (int i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(pixels) + (size_t)i * (size_t)width * 4;
    png_write_image(png, rows);

    if (setjmp(png_jmpbuf(png))) {
        g_DebugConsole->Output("[write_png_file] Error during end of write");
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_png_file(const char* fileName, const void* pixels, int width, int height)
{
    if (fileName == nullptr || pixels == nullptr || width < 1 || height < 1) return false;
    // The name must map into the save area (the mapping logs a refusal).
    char mapped[2048];
    LoadSave_MapSavePath(mapped, sizeof mapped, fileName);
    if (mapped[0] == '\0') return false;
    SFOpenFile* file = FOpen_Open(fileName, "wb");
    if (file == nullptr) return false;

    // The header's own version: the library checks it against itself.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        g_DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        FOpen_Close(file);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        g_DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        FOpen_Close(file);
        return false;
    }
    auto* rows = static_cast<png_bytep*>(MemoryManager_Alloc(sizeof(png_bytep) * (size_t)height));
    bool ok = WriteStages(png, info, file, static_cast<const uint8_t*>(pixels), width, height, rows);
    png_destroy_write_struct(&png, &info);
    MemoryManager_Free(rows);
    // The file reaches the disk when it closes; a failed write is a failure.
    if (!FOpen_Close(file)) ok = false;
    return ok;
}
