// JPEG decoding through libjpeg (version 6b interface) from memory.
//
// libjpeg's standard error manager ends the process on a fatal error; ours
// prints the library's message the same way and then jumps back into
// JPEG_Decode, which frees what it made and gives null. Nothing with a
// destructor lives in the frames the jump passes over.
#include "base/Image_Decode.h"

#include "base/MemoryManager.h"

#include <cstdio>
#include <type_traits>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

static_assert(std::is_same_v<boolean, int>, "the source callbacks are declared with int results");

namespace {

struct SJPEGErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JPEG_ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    SJPEGErrorManager* err = (SJPEGErrorManager*)cinfo->err;
    longjmp(err->jump, 1);
}

// Given when the data is used up: an end-of-image marker, so that truncated
// data ends the image instead of reading past the data.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

} // namespace

void JPEG_InitSource(jpeg_decompress_struct* cinfo) {}

int JPEG_FillInputBuffer(jpeg_decompress_struct* cinfo)
{
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void JPEG_SkipInputData(jpeg_decompress_struct* cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = (size_t)count < src->bytes_in_buffer ? (size_t)count : src->bytes_in_buffer;
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void JPEG_TermSource(jpeg_decompress_struct* cinfo) {}

uint32_t* JPEG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height)
{
    if (!data || size <= 0) return nullptr;

    jpeg_decompress_struct cinfo;
    SJPEGErrorManager err;
    jpeg_source_mgr source;
    // Blocks made after the jump point; volatile so that the error branch
    // sees what was stored in them.
    uint8_t* volatile row = nullptr;
    uint32_t* volatile pixels = nullptr;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JPEG_ErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        MemoryManager_Free(row);
        MemoryManager_Free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);

    source.next_input_byte = (const JOCTET*)data;
    source.bytes_in_buffer = (size_t)size;
    source.init_source = JPEG_InitSource;
    source.fill_input_buffer = JPEG_FillInputBuffer;
    source.skip_input_data = JPEG_SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = JPEG_TermSource;
    cinfo.src = &source;

    // A tables-only datastream is followed by the image's own one.
    int header;
    do {
        header = jpeg_read_header(&cinfo, FALSE);
    } while (header == JPEG_HEADER_TABLES_ONLY);
    // Sizes are checked before the library makes its buffers for the image.
    if (header != JPEG_HEADER_OK || !Image_DecodeSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }

    jpeg_start_decompress(&cinfo);
    const int32_t w = (int32_t)cinfo.output_width, h = (int32_t)cinfo.output_height;
    const int components = cinfo.output_components;
    row = (uint8_t*)MemoryManager_AllocNoClear((size_t)w * (size_t)components);
    pixels = (uint32_t*)MemoryManager_Alloc((size_t)w * (size_t)h * 4);

    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* out = pixels + (size_t)cinfo.output_scanline * (size_t)w;
        JSAMPROW rows[1] = {row};
        // The memory source never suspends, so a call that gives no line is
        // a broken decoder state: give up rather than loop.
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
        const uint8_t* p = row;
        switch (components) {
        case 1:
            for (int32_t x = 0; x < w; ++x, p += 1) out[x] = 0xFF000000u | p[0] << 16 | p[0] << 8 | p[0];
            break;
        case 3:
            for (int32_t x = 0; x < w; ++x, p += 3) out[x] = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
            break;
        case 4:
            // The fourth component is taken as alpha, with no colour conversion.
            for (int32_t x = 0; x < w; ++x, p += 4)
                out[x] = (uint32_t)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2];
            break;
        default:
            break;
        }
    }

    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    MemoryManager_Free(row);
    *width = w;
    *height = h;
    return pixels;
}
