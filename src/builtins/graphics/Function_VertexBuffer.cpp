// The vertex-buffer built-ins: creating, writing vertex by vertex, submitting,
// freezing and copying vertex buffers, in a checked form and an unchecked one
// for release mode.

#include <cstring>

#include "base/Buffer.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/BufferTable.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/3d/Model_3D.h"
#include "graphics/state/VertexFormat.h"
#include "graphics/primitives/VertexWriter.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"
#include "base/Value.h"

namespace {

// Every vertex-buffer error goes through here, passing true as the second argument, while the
// format file's Report passes false. Each checked builtin returns straight after calling it,
// leaving the result it set first.
void Fatal(const char* message) { Code_Error_Runtime(message, true); }

// Checks only the first argc values, so it is true when argc is 0. Its callers therefore require
// every argument to be a real, the buffer index included.
bool AllReal(int32_t argc, const SValue* args)
{
    for (int i = 0; i < argc; ++i)
        if (!SValue_IsReal(&args[i])) return false;
    return true;
}

// A buffer that may be written: it exists and is not frozen.
SVertexBuffer* Writable(int32_t index)
{
    SVertexBuffer* b = VertexBuffer_Get(index);
    // A frozen buffer is rejected with the same message as a missing one by begin, end, the
    // checked writers and freeze.
    return b != nullptr && !b->frozen ? b : nullptr;
}

FW_BUILTIN(F_VertexCreateBuffer)
{
    // The result is set before any check, so after a count error it stays 0.
    SValue_SetReal(result, 0.0);
    if (argc != 0) {
        Fatal("vertex_create_buffer: Illegal argument count");
        return;
    }
    // The default size is 32768, the same size argument the ext form passes. The result is
    // whatever index VertexBuffer_Create gives.
    SValue_SetReal(result, VertexBuffer_Create(32768));
}

FW_BUILTIN(F_VertexCreateBufferExt)
{
    SValue_SetReal(result, 0.0);
    if (argc != 1) {
        Fatal("vertex_create_buffer: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("vertex_create_buffer: Illegal argument type");
        return;
    }
    int32_t size = Arg_Trunc(args, 0);
    // Sizes are clamped up to 256, so 100 or -5 both create a 256 buffer.
    if (size < 256) size = 256;
    SValue_SetReal(result, VertexBuffer_Create(size));
}

FW_BUILTIN(F_VertexDeleteBuffer)
{
    // Nothing else sets the result, so delete returns -1 whether or not it succeeds.
    SValue_SetReal(result, -1.0);
    if (argc != 1) {
        Fatal("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("vertex_delete_buffer: Illegal argument type");
        return;
    }
    if (!VertexBuffer_Delete(Arg_Trunc(args, 0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

FW_BUILTIN(F_VertexBegin)
{
    SValue_SetReal(result, 0.0);
    if (argc != 2) {
        Fatal("vertex_begin: Illegal argument count");
        return;
    }
    if (!AllReal(argc, args)) {
        Fatal("vertex_begin: Illegal argument type");
        return;
    }
    SVertexBuffer* b = Writable(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("vertex_begin: Illegal vertex buffer specified.");
        return;
    }
    const CVertexFormat* f = VertexFormat_Get(Arg_Trunc(args, 1));
    if (f == nullptr) {
        Fatal("vertex_create_buffer: Illegal vertex format specified");
        return;
    }
    // Begin restarts the buffer from empty, resetting the cursor, the vertex count and the mask of
    // elements written in the current vertex. It copies the format's id, stride and element count
    // into the buffer so the writers do not look the format up again. The committed format is left
    // as it was.
    b->writePosition = 0;
    b->elementsWritten = 0;
    b->writtenMask = 0;
    b->vertexCount = 0;
    b->writingFormat = f->m_ID;
    b->writingStride = f->m_Stride;
    b->elementCount = f->m_NumElements;
}

FW_BUILTIN(F_VertexEnd)
{
    SValue_SetReal(result, 0.0);
    if (argc != 1) {
        Fatal("vertex_end: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("vertex_end: Illegal argument type");
        return;
    }
    SVertexBuffer* b = Writable(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("vertex_end: Illegal vertex buffer specified.");
        return;
    }
    // A non-zero mask means a vertex is only partly written, so end is refused until that vertex
    // is completed.
    if (b->writtenMask != 0) {
        Fatal("vertex_end: Must finish writing vertex before end.");
        return;
    }
    // Commits the format that submit requires to be non-zero. Clearing writingFormat makes the
    // checked writers refuse until the next begin, and lets freeze proceed.
    b->format = b->writingFormat;
    b->writingFormat = 0;
}

// ---- checked element writers ----

// Validates a writer call and takes its element; null after the report.
uint8_t* CheckedElement(int32_t argc, SValue* args, int32_t want, int type, int usage)
{
    // want counts the buffer index as well as the values.
    if (argc != want) {
        Fatal("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    if (!AllReal(argc, args)) {
        Fatal("VERTEX BUILDER: Illegal argument type");
        return nullptr;
    }
    SVertexBuffer* b = Writable(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // writingFormat is zero before any begin and again after end.
    if (b->writingFormat == 0) {
        Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // An empty mask means this is the first element of a new vertex, so room is ensured once per
    // vertex rather than once per element.
    if (b->writtenMask == 0) VertexBuffer_EnsureRoom(b);
    bool seenWritten;
    // seenWritten separates the two ways of getting null: this element was already written in the
    // current vertex, or the format has no element of this type and usage.
    uint8_t* at = VertexBuffer_TakeElement(b, type, usage, &seenWritten);
    if (at == nullptr)
        Fatal(seenWritten ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                          : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // After the report this is null, and the callers then write nothing.
    return at;
}

// The element writers read their values from argument 1 on.
void StoreFloats(uint8_t* at, const SValue* args, int n)
{
    // Each value is converted to a float and packed 4 bytes apart. For example,
    // vertex_position(buf, 10, 20) stores 10.0f at offset 0 and 20.0f at offset 4. memcpy is used
    // because the element's bytes need not be float-aligned.
    for (int i = 0; i < n; ++i) {
        const float f = Arg_Float(args, 1 + i);
        std::memcpy(at + 4 * i, &f, 4);
    }
}

void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// Argument 1 is truncated to the colour and argument 2 is read as the alpha, and the two are
// combined by Colour_MakeARGB.
uint32_t ColourWord(const SValue* args) { return Colour_MakeARGB((uint32_t)Arg_Trunc(args, 1), Arg_Float(args, 2)); }

uint32_t UByte4Word(const SValue* args)
{
    uint32_t word = 0;
    // Each of arguments 1 to 4 is wrapped to 32 bits and only its low byte is kept, with argument
    // 1 in the lowest byte. For example, (1, 2, 3, 4) gives 0x04030201, and 257 contributes 1.
    for (int i = 0; i < 4; ++i) word |= (Real_ToUInt32Wrap(Arg_Real(args, 1 + i)) & 0xFFu) << (8 * i);
    return word;
}

// argc is the count the builtin expects, including the buffer index, and n is the count actually
// passed. floats is how many values are stored. For example, F_VertexPosition expects 3 arguments
// and writes 2 floats into a VT_FLOAT2 position element.
#define FW_FLOAT_WRITER(name, argc, type, usage, floats)                                                      \
    void name(SValue* result, CInstance*, CInstance*, int32_t n, SValue* args)                                \
    {                                                                                                          \
        SValue_SetReal(result, 0.0);                                                                           \
        if (uint8_t* at = CheckedElement(n, args, argc, type, usage)) StoreFloats(at, args, floats);           \
    }

FW_FLOAT_WRITER(F_VertexPosition, 3, VT_FLOAT2, VU_POSITION, 2)
FW_FLOAT_WRITER(F_VertexPosition3D, 4, VT_FLOAT3, VU_POSITION, 3)
FW_FLOAT_WRITER(F_VertexTexcoord, 3, VT_FLOAT2, VU_TEXCOORD, 2)
FW_FLOAT_WRITER(F_VertexNormal, 4, VT_FLOAT3, VU_NORMAL, 3)
FW_FLOAT_WRITER(F_VertexFloat1, 2, VT_FLOAT1, kVertexAnyUsage, 1)
FW_FLOAT_WRITER(F_VertexFloat2, 3, VT_FLOAT2, kVertexAnyUsage, 2)
FW_FLOAT_WRITER(F_VertexFloat3, 4, VT_FLOAT3, kVertexAnyUsage, 3)
FW_FLOAT_WRITER(F_VertexFloat4, 5, VT_FLOAT4, kVertexAnyUsage, 4)
#undef FW_FLOAT_WRITER

FW_BUILTIN(F_VertexColour)
{
    SValue_SetReal(result, 0.0);
    if (uint8_t* at = CheckedElement(argc, args, 3, VT_COLOUR, VU_COLOUR)) StoreWord(at, ColourWord(args));
}

FW_BUILTIN(F_VertexArgb)
{
    SValue_SetReal(result, 0.0);
    // vertex_argb takes the whole packed colour word from argument 1, wrapped to 32 bits.
    if (uint8_t* at = CheckedElement(argc, args, 2, VT_COLOUR, VU_COLOUR))
        StoreWord(at, Real_ToUInt32Wrap(Arg_Real(args, 1)));
}

FW_BUILTIN(F_VertexUByte4)
{
    SValue_SetReal(result, 0.0);
    if (uint8_t* at = CheckedElement(argc, args, 5, VT_UBYTE4, kVertexAnyUsage)) StoreWord(at, UByte4Word(args));
}

// ---- unchecked element writers (release mode) ----

// Where the next `size` bytes of the current vertex go, or null for an index
// that names no buffer being written.
inline uint8_t* UncheckedSlot(int32_t argc, const SValue* args, int32_t want, int size)
{
    // The argument count is the one thing still looked at: reading past the
    // arguments would read another value's memory. The values are read by
    // the number readers as everywhere (a real costs one compare), so an
    // integer is converted rather than its bytes taken for a real's.
    if (argc < want) return nullptr;
    // No type or usage is passed, so where the bytes land depends only on the buffer's state and
    // the byte count. The buffer's frozen and writing state are not looked at here.
    SVertexBuffer* b = VertexBuffer_Get(Arg_Trunc(args, 0));
    return b != nullptr ? VertexBuffer_NextSlot(b, size) : nullptr;
}

// The slot size is 4 bytes per float, so vertex_position_3d asks for 12 bytes.
#define FW_FAST_FLOAT_WRITER(name, argc, floats)                                                               \
    void name(SValue* result, CInstance*, CInstance*, int32_t n, SValue* args)                                \
    {                                                                                                          \
        SValue_SetReal(result, 0.0);                                                                           \
        if (uint8_t* at = UncheckedSlot(n, args, argc, 4 * (floats))) StoreFloats(at, args, floats);           \
    }

FW_FAST_FLOAT_WRITER(F_VertexPositionFast, 3, 2)
FW_FAST_FLOAT_WRITER(F_VertexPosition3DFast, 4, 3)
FW_FAST_FLOAT_WRITER(F_VertexTexcoordFast, 3, 2)
FW_FAST_FLOAT_WRITER(F_VertexNormalFast, 4, 3)
FW_FAST_FLOAT_WRITER(F_VertexFloat1Fast, 2, 1)
FW_FAST_FLOAT_WRITER(F_VertexFloat2Fast, 3, 2)
FW_FAST_FLOAT_WRITER(F_VertexFloat3Fast, 4, 3)
FW_FAST_FLOAT_WRITER(F_VertexFloat4Fast, 5, 4)
#undef FW_FAST_FLOAT_WRITER

FW_BUILTIN(F_VertexColourFast)
{
    SValue_SetReal(result, 0.0);
    // A colour, whether from colour and alpha or packed argb, always takes one 4-byte word.
    if (uint8_t* at = UncheckedSlot(argc, args, 3, 4)) StoreWord(at, ColourWord(args));
}

FW_BUILTIN(F_VertexArgbFast)
{
    SValue_SetReal(result, 0.0);
    if (uint8_t* at = UncheckedSlot(argc, args, 2, 4)) StoreWord(at, Real_ToUInt32Wrap(Arg_Real(args, 1)));
}

FW_BUILTIN(F_VertexUByte4Fast)
{
    SValue_SetReal(result, 0.0);
    if (uint8_t* at = UncheckedSlot(argc, args, 5, 4)) StoreWord(at, UByte4Word(args));
}

// ---- submit and freeze ----

// The device texture a texture argument names: a texture id in use, or a
// page entry's texture; none for -1 and anything else.
SDeviceTexture* TextureOf(const SValue* args, int32_t index)
{
    // The argument is read as a pointer-sized handle and mapped to a texture id. An id that does
    // not exist gives null, which Submit passes on as "no texture".
    const int32_t id = Texture_IdFromHandle((int64_t)Arg_Pointer(args, index));
    return Texture_Exists(id) ? Texture_GetDeviceTexture(id) : nullptr;
}

void Submit(SVertexBuffer* b, int kind, SDeviceTexture* texture)
{
    // A buffer with no vertices draws nothing, frozen or not.
    if (b->vertexCount <= 0) return;
    if (b->frozen) {
        // A frozen buffer draws straight from its device buffer, and its CPU data is not copied.
        GR_D3D_DrawDeviceBuffer(kind, b->vertexCount, texture, b->deviceBuffer);
        return;
    }
    const CVertexFormat* f = VertexFormat_Get(b->format);
    // An unknown format, or a stride of zero or less, draws nothing rather than dividing by the
    // stride below.
    if (f == nullptr || f->m_Stride <= 0) return;
    int32_t count = b->vertexCount;
    // Never more than the block holds (the format id may name another
    // format by now).
    if ((int64_t)count * f->m_Stride > (int64_t)b->capacity) count = (int32_t)(b->capacity / (uint32_t)f->m_Stride);
    if (count <= 0) return;
    // Space for count vertices is taken from the device batch, and the bytes are copied only when
    // that allocation succeeds.
    void* at = GR_D3D_AllocVerts(kind, texture, b->format, count);
    if (at != nullptr) std::memcpy(at, b->data, (size_t)count * (size_t)f->m_Stride);
}

bool IsTextureKind(const SValue& v)
{
    const uint32_t k = SValue_Kind(&v);
    // Unlike the other arguments, the texture may be a real, a 32- or 64-bit integer or a pointer
    // value.
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}

FW_BUILTIN(F_VertexSubmit)
{
    // The result is -1 on every path.
    SValue_SetReal(result, -1.0);
    if (argc != 3) {
        Fatal("vertex_submit: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0]) || !SValue_IsReal(&args[1]) || !IsTextureKind(args[2])) {
        Fatal("vertex_submit: Illegal argument type");
        return;
    }
    SVertexBuffer* b = VertexBuffer_Get(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // A format of zero means vertex_end was never reached, either for a new buffer or one that was
    // never begun.
    if (b->format == 0) {
        Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int32_t kind = Arg_Trunc(args, 1);
    // Only kinds from D3DPT_POINTLIST to D3DPT_TRIANGLESTRIP inclusive are drawn.
    if (kind < D3DPT_POINTLIST || kind > D3DPT_TRIANGLESTRIP) {
        Fatal("vertex_submit: Primitive type error.");
        return;
    }
    Submit(b, kind, TextureOf(args, 2));
}

FW_BUILTIN(F_VertexSubmitFast)
{
    SValue_SetReal(result, -1.0);
    // The fast form makes the same count, buffer, format and kind checks, but returns silently
    // instead of reporting. It also does not check argument types.
    if (argc < 3) return;
    SVertexBuffer* b = VertexBuffer_Get(Arg_Trunc(args, 0));
    if (b == nullptr || b->format == 0) return;
    const int32_t kind = Arg_Trunc(args, 1);
    // The kind still has to be one the device draws.
    if (kind < D3DPT_POINTLIST || kind > D3DPT_TRIANGLESTRIP) return;
    Submit(b, kind, TextureOf(args, 2));
}

FW_BUILTIN(F_VertexFreeze)
{
    SValue_SetReal(result, -1.0);
    if (argc != 1) {
        Fatal("vertex_freeze: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("vertex_freeze: Illegal argument type");
        return;
    }
    SVertexBuffer* b = Writable(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // Freezing is refused while a begin is still open.
    if (b->writingFormat != 0) {
        Fatal("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(b);
}

FW_BUILTIN(F_VertexFreezeFast)
{
    SValue_SetReal(result, -1.0);
    if (argc < 1) return;
    SVertexBuffer* b = VertexBuffer_Get(Arg_Trunc(args, 0));
    // Skips silently on failure. Besides the checked form's conditions, it also needs a committed
    // format.
    if (b != nullptr && !b->frozen && b->format != 0 && b->writingFormat == 0) VertexBuffer_Freeze(b);
}

// ---- queries ----

FW_BUILTIN(F_VertexGetNumber)
{
    SValue_SetReal(result, 0.0);
    if (argc != 1) {
        Fatal("vertex_get_number: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("vertex_get_number: Illegal argument type");
        return;
    }
    SVertexBuffer* b = VertexBuffer_Get(Arg_Trunc(args, 0));
    if (b == nullptr) {
        Fatal("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    // Because begin resets the count, while writing this gives the vertices written since that
    // begin.
    SValue_SetReal(result, b->vertexCount);
}

FW_BUILTIN(F_VertexGetBufferSize)
{
    SValue_SetReal(result, -1.0);
    if (argc < 1) return;
    // Unlike the others, this reads an Int32, makes no type check and reports through
    // VM_RuntimeError. Arguments beyond the first are ignored.
    SVertexBuffer* b = VertexBuffer_Get(Arg_Int32(args, 0));
    if (b == nullptr) {
        VM_RuntimeError("Vertex Buffer index is out of range");
        return;
    }
    SValue_SetReal(result, (double)b->capacity);
}

// ---- from byte buffers ----

void FromBuffer(SValue* result, int32_t argc, SValue* args, bool ext)
{
    SValue_SetReal(result, -1.0);
    // The prefix puts the right builtin's name on every message built by fail.
    const char* prefix = ext ? "vertex_create_buffer_from_buffer_ext: " : "vertex_create_buffer_from_buffer: ";
    char message[128];
    auto fail = [&](const char* text) {
        // The combined message is cut to 127 characters.
        std::snprintf(message, sizeof message, "%s%s", prefix, text);
        Fatal(message);
    };
    // The plain form takes buffer and format. The ext form adds a byte offset as argument 2 and a
    // vertex count as argument 3.
    if (argc != (ext ? 4 : 2)) {
        fail("Illegal argument count");
        return;
    }
    if (!AllReal(argc, args)) {
        fail("Illegal argument type");
        return;
    }
    IBuffer* source = BufferTable_Get(Arg_Trunc(args, 0));
    if (source == nullptr) {
        fail("specified buffer doesn't exists");
        return;
    }
    const CVertexFormat* f = VertexFormat_Get(Arg_Trunc(args, 1));
    if (f == nullptr) {
        fail("specified vertex format doesn't exist");
        return;
    }
    int64_t size;
    int32_t count = 0;
    if (ext) {
        count = Arg_Trunc(args, 3);
        // The ext size is stride times count. For example, a stride of 24 and 100 vertices give
        // 2400.
        size = (int64_t)f->m_Stride * count;
    } else {
        // The plain form sizes the new buffer to the source's used bytes, but never less than 256.
        size = source->GetUsedSize() > 256 ? source->GetUsedSize() : 256;
    }
    // A negative count, or more bytes than a buffer can hold, makes no buffer.
    if (count < 0 || size < 0 || size > INT32_MAX) {
        fail("could not create vertex buffer");
        return;
    }
    const int index = VertexBuffer_Create((int)size);
    SVertexBuffer* b = VertexBuffer_Get(index);
    if (b == nullptr) {
        fail("could not create vertex buffer");
        return;
    }
    if (ext) {
        if (size > 0 && source->GetData() != nullptr && source->GetSize() > 0)
            IBuffer_CopyMemoryWrapped(b->data, (int)size, source->GetData(), source->GetSize(), Arg_Trunc(args, 2),
                                      (int)size, 0, false, source->GetKind() == 2);
        // The cursor is placed after the copied bytes.
        b->writePosition = (int32_t)size;
        b->vertexCount = count;
    } else {
        const int used = source->GetUsedSize();
        if (used > 0 && source->GetData() != nullptr) std::memcpy(b->data, source->GetData(), (size_t)used);
        b->writePosition = used;
        // Only whole vertices are counted. For example, 100 used bytes with a stride of 24 give 4
        // vertices, and the 4 remaining bytes are not counted.
        b->vertexCount = f->m_Stride > 0 ? used / f->m_Stride : 0;
    }
    // The new buffer is marked as ended with format f, so it can be submitted or frozen with no
    // begin or end.
    b->format = f->m_ID;
    b->writingFormat = 0;
    b->writtenMask = 0;
    // The index replaces -1 only here, after every step has succeeded.
    SValue_SetReal(result, index);
}

FW_BUILTIN(F_VertexCreateBufferFromBuffer)
{
    FromBuffer(result, argc, args, false);
}

FW_BUILTIN(F_VertexCreateBufferFromBufferExt)
{
    FromBuffer(result, argc, args, true);
}

// Each row pairs the checked and unchecked handler for one builtin name.
struct SWriter {
    const char* name;
    BuiltinHandler checked;
    BuiltinHandler unchecked;
    int32_t argc;
};

const SWriter kWriters[] = {
    {"vertex_position", F_VertexPosition, F_VertexPositionFast, 3},
    {"vertex_position_3d", F_VertexPosition3D, F_VertexPosition3DFast, 4},
    {"vertex_colour", F_VertexColour, F_VertexColourFast, 3},
    {"vertex_argb", F_VertexArgb, F_VertexArgbFast, 2},
    {"vertex_texcoord", F_VertexTexcoord, F_VertexTexcoordFast, 3},
    {"vertex_normal", F_VertexNormal, F_VertexNormalFast, 4},
    {"vertex_float1", F_VertexFloat1, F_VertexFloat1Fast, 2},
    {"vertex_float2", F_VertexFloat2, F_VertexFloat2Fast, 3},
    {"vertex_float3", F_VertexFloat3, F_VertexFloat3Fast, 4},
    {"vertex_float4", F_VertexFloat4, F_VertexFloat4Fast, 5},
    {"vertex_ubyte4", F_VertexUByte4, F_VertexUByte4Fast, 5},
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast, 3},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast, 1},
};

} // namespace

void VertexBuffer_BindWriters(bool checked)
{
    // Only the names in kWriters are swapped. Create, delete, begin, end, the queries and the
    // from-buffer builtins keep the same handler in both modes.
    for (const SWriter& w : kWriters) Code_Function_Replace(w.name, checked ? w.checked : w.unchecked);
}

namespace {

// The writers are bound to their checked handlers; VertexBuffer_BindWriters
// swaps them.
const SBuiltinBinding kVertexBufferRows[] = {
    {"vertex_create_buffer", F_VertexCreateBuffer, 0},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
    {"vertex_begin", F_VertexBegin, 2},
    {"vertex_end", F_VertexEnd, 1},
    {"vertex_position", F_VertexPosition, 3},
    {"vertex_position_3d", F_VertexPosition3D, 4},
    {"vertex_colour", F_VertexColour, 3},
    {"vertex_argb", F_VertexArgb, 2},
    {"vertex_texcoord", F_VertexTexcoord, 3},
    {"vertex_normal", F_VertexNormal, 4},
    {"vertex_float1", F_VertexFloat1, 2},
    {"vertex_float2", F_VertexFloat2, 3},
    {"vertex_float3", F_VertexFloat3, 4},
    {"vertex_float4", F_VertexFloat4, 5},
    {"vertex_ubyte4", F_VertexUByte4, 5},
    {"vertex_submit", F_VertexSubmit, 3},
    {"vertex_freeze", F_VertexFreeze, 1},
    {"vertex_get_number", F_VertexGetNumber, 1},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
};

} // namespace

FW_BINDINGS(g_VertexBufferBindings, kVertexBufferRows);

// Registers the vertex-buffer rows as one group, with the writers starting out checked.
void InitVertexBufferFunctions() { Builtins_RegisterGroup(EBuiltinGroup::VertexBuffer, {&g_VertexBufferBindings}); }
