// The buffer built-ins: scripts create, read, write, copy, save, load,
// digest and encode byte buffers by their id in the buffer table.
//
// Every built-in that takes a buffer id follows one shape: the result is
// preset to its error value, the argument count must be the registered one
// ("Illegal argument count"), every argument must be of its exact kind (a
// real for numbers, a string for file names and Base64 text; a 32- or 64-bit
// integer is refused too: "Illegal argument type"), and only then is the id
// truncated toward zero and looked up ("Illegal Buffer Index"). These
// reports are not fatal: the handler returns its preset result. Numbers
// (offsets, sizes, types, bases) are truncated toward zero through the
// checked conversion; every range check after that is the buffer's own.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Buffer.h"
#include "builtins/Register.h"

#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "graphics/primitives/VertexWriter.h"
#include "graphics/textures/Graphics_Surface.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Upper bound of the alignment argument for buffer_create and both vertex-buffer creators: 1
// through 1024 pass, and for example 4096 gets the "Illegal alignment size" report.
constexpr int MAX_ALIGNMENT = 1024;

// Every message of this file goes out through here, so the calling handler carries on to its own
// return and leaves its preset result in place.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The checks shared by the built-ins: argument count, then the kind of each
// argument as `kinds` lists them ('r' real, 's' string, '*' anything). A
// message names the built-in when `prefix` is given ("prefix: Illegal ...").
bool CheckArgs(int32_t argc, const SValue* args, const char* kinds, const char* prefix = nullptr)
{
    // The lambda gives both the count report and the type report the same prefix. The joined text
    // is built in a 256-byte stack array, so snprintf cuts off anything longer.
    auto report = [prefix](const char* text) {
        if (!prefix) {
            Report(text);
            return;
        }
        char message[256];
        std::snprintf(message, sizeof message, "%s%s", prefix, text);
        Report(message);
    };
    // The expected count is the length of `kinds`. For example "rsrr" demands exactly four
    // arguments. Each handler's string has as many letters as its entry in kBufferFunctions.
    if (argc != (int32_t)std::strlen(kinds)) {
        report("Illegal argument count");
        return false;
    }
    for (int32_t i = 0; i < argc; ++i) {
        uint32_t kind = SValue_Kind(&args[i]);
        // '*' matches no test, so that argument may be of any kind. Arguments are checked left to
        // right, and the first mismatch stops the scan.
        if ((kinds[i] == 'r' && kind != VALUE_REAL) || (kinds[i] == 's' && kind != VALUE_STRING)) {
            report("Illegal argument type");
            return false;
        }
    }
    return true;
}

// The buffer named by argument i (a real), or null after the index report.
IBuffer* BufferArg(const SValue* args, int32_t i, const char* message = "Illegal Buffer Index")
{
    // The argument's kind is not checked here: every caller runs CheckArgs first, so argument i is
    // a real by then.
    IBuffer* buffer = BufferTable_Get(Arg_Trunc(args, i));
    if (!buffer) Report(message);
    return buffer;
}

// ---- creation and deletion ---------------------------------------------------------------------

FW_BUILTIN(F_BufferCreate)
{
    // -1 is the error id that buffer_create returns when a check fails; a success overwrites it
    // with the new table id.
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "rrr", "buffer_create: ")) return;
    int32_t size = Arg_Trunc(args, 0);
    int32_t kind = Arg_Trunc(args, 1);
    int32_t alignment = Arg_Trunc(args, 2);
    // A size of zero is refused here, though CreateFromOutside builds its own zero-byte growing
    // buffer without this check.
    if (size < 1 || size > BUFFER_MAX_SIZE) {
        Report("buffer_create: Illegal size");
        return;
    }
    if (alignment < 1 || alignment > MAX_ALIGNMENT) {
        Report("buffer_create: Illegal alignment size");
        return;
    }
    // The kind is not checked here and goes to BufferTable_Create as given; the id it returns
    // becomes the result.
    SValue_SetReal(result, BufferTable_Create(size, kind, alignment));
}

// Deleting an id that names no buffer does nothing and returns 0. A buffer whose m_Spare is above
// zero is kept, and the in-use message is reported.
FW_BUILTIN(F_BufferDelete)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "r")) return;
    int32_t id = Arg_Trunc(args, 0);
    IBuffer* buffer = BufferTable_Get(id);
    if (!buffer) return; // nothing to delete: no report
    if (buffer->m_Spare > 0) {
        Report("Cannot delete buffer, it's in use");
        return;
    }
    BufferTable_Delete(id);
}

// A new growing buffer (no bytes yet, alignment 1) filled by `fill`; stored
// in the table when the fill succeeds.
template <typename Fill>
void CreateFromOutside(SValue* result, Fill fill)
{
    // Size 0 and eBuffer_Grow let Load or Base64Decode enlarge the buffer to whatever the source
    // holds.
    IBuffer* buffer = new Buffer_Standard(0, eBuffer_Grow, 1);
    // On failure the buffer never reached the table, so it is deleted here, and the caller's -1
    // stays as the result.
    if (!fill(buffer)) {
        delete buffer;
        Report("Cannot load buffer file");
        return;
    }
    // From here the table holds the buffer, and the id it hands back is the built-in's result.
    SValue_SetReal(result, BufferTable_Add(buffer));
}

// buffer_load reads the file with the same 0, -1 pair that buffer_load_ext passes; a zero return
// from Load counts as failure.
FW_BUILTIN(F_BufferLoad)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "s")) return;
    const char* name = args[0].str;
    CreateFromOutside(result, [name](IBuffer* b) { return b->Load(name, 0, -1, 0) != 0; });
}

// A failed decode gets the same "Cannot load buffer file" message as a failed load, because
// CreateFromOutside issues it for both.
FW_BUILTIN(F_BufferBase64Decode)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "s")) return;
    const char* text = args[0].str;
    CreateFromOutside(result, [text](IBuffer* b) { return b->Base64Decode(text, 0, -1) != 0; });
}

// ---- typed access --------------------------------------------------------------------------------

FW_BUILTIN(F_BufferWrite)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "rr*")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    int32_t type = Arg_Trunc(args, 1);
    uint32_t kind = SValue_Kind(&args[2]);
    // The value's kind must suit the type. eBuffer_String takes only a string, eBuffer_Text takes
    // a string or a real, and any other type number, even an unknown one, takes only a real. So
    // writing "abc" with a numeric type is refused before Write runs.
    bool fits = type == eBuffer_String ? kind == VALUE_STRING
              : type == eBuffer_Text   ? kind == VALUE_STRING || kind == VALUE_REAL
                                       : kind == VALUE_REAL;
    if (!fits) {
        Report("Wrong fwl type for buffer type");
        return;
    }
    SValue_SetReal(result, buffer->Write(type, &args[2]));
}

FW_BUILTIN(F_BufferRead)
{
    // Read stores its value straight into result, so the 0 survives only when a check fails first.
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Read(Arg_Trunc(args, 1), result);
}

FW_BUILTIN(F_BufferPoke)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rrrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // The value's 'r' in "rrrr" means a string passed to buffer_poke is refused as an illegal
    // argument type, unlike buffer_write's '*'.
    buffer->Poke(Arg_Trunc(args, 1), Arg_Trunc(args, 2), &args[3]);
}

FW_BUILTIN(F_BufferPeek)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Peek(Arg_Trunc(args, 1), Arg_Trunc(args, 2), result);
}

FW_BUILTIN(F_BufferSeek)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "rrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Whatever Seek returns replaces the -1.
    SValue_SetReal(result, buffer->Seek(Arg_Trunc(args, 1), Arg_Trunc(args, 2)));
}

// ---- files -----------------------------------------------------------------------------------------

FW_BUILTIN(F_BufferSave)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rs")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Save's return value is dropped, so buffer_save yields 0 whether or not the file was written.
    // The same holds for the save and load variants below.
    buffer->Save(args[1].str, 0, -1);
}

FW_BUILTIN(F_BufferSaveExt)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rsrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // The offset and size are passed through unchanged; any range check is Save's own.
    buffer->Save(args[1].str, Arg_Trunc(args, 2), Arg_Trunc(args, 3));
}

FW_BUILTIN(F_BufferLoadExt)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rsr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // The whole file (0, -1) goes into an existing buffer at the offset in argument 2.
    buffer->Load(args[1].str, 0, -1, Arg_Trunc(args, 2));
}

FW_BUILTIN(F_BufferLoadPartial)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rsrrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    buffer->Load(args[1].str, Arg_Trunc(args, 2), Arg_Trunc(args, 3), Arg_Trunc(args, 4));
}

// ---- bulk operations ---------------------------------------------------------------------------

FW_BUILTIN(F_BufferCopy)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rrrrr")) return;
    // Both ids are looked up without BufferArg, so one message is reported when either buffer is
    // missing.
    IBuffer* source = BufferTable_Get(Arg_Trunc(args, 0));
    IBuffer* target = BufferTable_Get(Arg_Trunc(args, 3));
    if (!source || !target) {
        Report("Illegal Source Buffer Index");
        return;
    }
    // The same id twice yields the same pointer, and that case is refused before Copy.
    if (source == target) {
        Report("Source and Destination buffers can't be the same");
        return;
    }
    // Script order is (source id, source offset, size, target id, target offset).
    source->Copy(Arg_Trunc(args, 1), Arg_Trunc(args, 2), target, Arg_Trunc(args, 4));
}

FW_BUILTIN(F_BufferFill)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rrrrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Script order (id, offset, type, value, size) maps onto Fill(offset, size, type, value, ...).
    // Arguments 4 and 2 trade places; -1 and true are passed as they stand.
    buffer->Fill(Arg_Trunc(args, 1), Arg_Trunc(args, 4), Arg_Trunc(args, 2), &args[3], -1, true);
}

FW_BUILTIN(F_BufferGetSize)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "r")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    SValue_SetReal(result, buffer->GetSize());
}

FW_BUILTIN(F_BufferTell)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "r")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    SValue_SetReal(result, buffer->GetPosition());
}

FW_BUILTIN(F_BufferResize)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Resize's outcome is not returned; result stays 0.
    buffer->Resize(Arg_Trunc(args, 1));
}

// ---- digests and Base64 ------------------------------------------------------------------------

// md5, sha1, base64: (id, offset, size) into a string result.
void Digest(SValue* result, int32_t argc, SValue* args, void (IBuffer::*method)(SValue*, int, int))
{
    // Digest does not preset the result; each caller does so first, and that value stays when a
    // check fails here.
    if (!CheckArgs(argc, args, "rrr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    (buffer->*method)(result, Arg_Trunc(args, 1), Arg_Trunc(args, 2));
}

FW_BUILTIN(F_BufferMD5)
{
    SValue_SetString(result, nullptr);
    Digest(result, argc, args, &IBuffer::MD5);
}

FW_BUILTIN(F_BufferSHA1)
{
    SValue_SetString(result, nullptr);
    Digest(result, argc, args, &IBuffer::SHA1);
}

FW_BUILTIN(F_BufferBase64Encode)
{
    // Unlike md5 and sha1, the error result preset here is a real -1, not a null string.
    SValue_SetReal(result, -1.0);
    Digest(result, argc, args, &IBuffer::Base64Encode);
}

FW_BUILTIN(F_BufferBase64DecodeExt)
{
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rsr")) return;
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Decodes into an existing buffer at the offset in argument 2, with size -1.
    buffer->Base64Decode(args[1].str, Arg_Trunc(args, 2), -1);
}

FW_BUILTIN(F_BufferSizeof)
{
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "r")) return;
    // The argument is a type number, not a buffer id, so no table lookup happens.
    SValue_SetReal(result, IBuffer_TypeSize(Arg_Trunc(args, 0)));
}

// The buffer's aligned data address as a pointer value, for extension
// functions that fill or read the bytes directly.
FW_BUILTIN(F_BufferGetAddress)
{
    SValue_SetPointer(result, 0);
    if (!CheckArgs(argc, args, "r", "buffer_get_address: ")) return;
    IBuffer* buffer = BufferArg(args, 0, "buffer_get_address: Illegal Buffer Index");
    if (!buffer) return;
    // The address is returned as a pointer value, not a real; pointer 0 stays when the id is
    // refused.
    SValue_SetPointer(result, (intptr_t)buffer->GetData());
}

// ---- surfaces ------------------------------------------------------------------------------------

// (id, surface, mode, offset, modulo): the buffer, after the checks, or null.
IBuffer* SurfaceArgs(int32_t argc, SValue* args, const char* prefix)
{
    // The prefix reaches the count and type reports too. The messages built below must fit the
    // 128-byte array.
    if (!CheckArgs(argc, args, "rrrrr", prefix)) return nullptr;
    char message[128];
    std::snprintf(message, sizeof message, "%sIllegal Buffer Index", prefix);
    IBuffer* buffer = BufferArg(args, 0, message);
    if (!buffer) return nullptr;
    // Only the surface's existence is checked; mode, offset and modulo go to the buffer unchecked.
    if (!Surface_Exists(Arg_Trunc(args, 1))) {
        std::snprintf(message, sizeof message, "%ssurface does not exist", prefix);
        Report(message);
        return nullptr;
    }
    return buffer;
}

FW_BUILTIN(F_BufferGetSurface)
{
    SValue_SetReal(result, -1.0);
    IBuffer* buffer = SurfaceArgs(argc, args, "Error in buffer_get_surface(): ");
    // GetSurface takes surface, mode, offset and modulo.
    if (buffer) buffer->GetSurface(Arg_Trunc(args, 1), Arg_Trunc(args, 2), Arg_Trunc(args, 3), Arg_Trunc(args, 4));
}

FW_BUILTIN(F_BufferSetSurface)
{
    SValue_SetReal(result, -1.0);
    IBuffer* buffer = SurfaceArgs(argc, args, "Error in buffer_set_surface(): ");
    // SetSurface takes the surface, offset and modulo; the mode in argument 2 is checked as a real
    // but not passed.
    if (buffer) buffer->SetSurface(Arg_Trunc(args, 1), Arg_Trunc(args, 3), Arg_Trunc(args, 4));
}

// ---- vertex buffers ------------------------------------------------------------------------------

// A vertex buffer that can be copied from: its bytes, vertex count and
// stride. Reports through `prefix` and gives false otherwise.
bool VertexSource(int32_t id, const char* prefix, const char* missing, const char* verb, SVertexBufferBytes* out)
{
    char message[160];
    // A false from VertexBuffer_GetBytes means no such vertex buffer, and the caller's `missing`
    // text is reported.
    if (!VertexBuffer_GetBytes(id, out)) {
        std::snprintf(message, sizeof message, "%s%s", prefix, missing);
        Report(message);
        return false;
    }
    if (out->frozen) {
        std::snprintf(message, sizeof message, "%sCan't %s frozen vertex buffer.", prefix, verb);
        Report(message);
        return false;
    }
    // Empty here means no vertices, a stride below 1, or no data pointer; any one of these refuses
    // the copy.
    if (out->vertexCount < 1 || out->stride < 1 || !out->data) {
        std::snprintf(message, sizeof message, "%sCan't %s empty vertex buffer.", prefix, verb);
        Report(message);
        return false;
    }
    return true;
}

// The vertices first .. first + count - 1 (count cut to what the buffer
// holds); false after the report when the range names none.
bool VertexRange(const SVertexBufferBytes& vb, int32_t first, int32_t* count, const char* prefix)
{
    char message[160];
    // Count is checked before start. For example, with 10 vertices, first 8 and count 5, count is
    // cut to 2; first 10 is out of range.
    if (*count <= 0) {
        std::snprintf(message, sizeof message, "%sSpecified number of verts invalid.", prefix);
        Report(message);
        return false;
    }
    if (first < 0 || first >= vb.vertexCount) {
        std::snprintf(message, sizeof message, "%sSpecified start vertex out of range.", prefix);
        Report(message);
        return false;
    }
    if (*count > vb.vertexCount - first) *count = vb.vertexCount - first;
    return true;
}

// A new buffer of (kind, alignment) holding `count` vertices from `first`.
void CreateFromVertices(SValue* result, const SVertexBufferBytes& vb, int32_t kind, int32_t alignment,
                        int32_t first, int32_t count)
{
    // The product is taken in 64 bits so that sizes past INT32_MAX are caught. For example, 100000
    // vertices of stride 40000 give 4,000,000,000 bytes, which is refused.
    int64_t bytes = (int64_t)count * vb.stride;
    if (bytes > INT32_MAX) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    // The result is set to the new id before the lookup, so the id remains the result even when
    // the lookup then fails.
    int id = BufferTable_Create((int)bytes, kind, alignment);
    SValue_SetReal(result, id);
    // Once found, the new buffer gets the vertex bytes from byte first * stride of the vertex
    // data, written at its offset 0.
    IBuffer* buffer = BufferTable_Get(id);
    if (!buffer) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    IBuffer_CopyFromMemory(buffer, vb.data + (int64_t)first * vb.stride, (int)bytes, 0, (int)bytes, 0, false, false,
                           false);
}

FW_BUILTIN(F_BufferCreateFromVertexBuffer)
{
    const char* prefix = "buffer_create_from_vertex_buffer: ";
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "rrr", prefix)) return;
    // Zero-initialised, so the fields hold no stale values when VertexBuffer_GetBytes fails.
    SVertexBufferBytes vb{};
    if (!VertexSource(Arg_Trunc(args, 0), prefix, "Specified vertex buffer doesn't exist.", "create buffer from", &vb))
        return;
    // The alignment is checked only after the vertex buffer has passed.
    int32_t alignment = Arg_Trunc(args, 2);
    if (alignment < 1 || alignment > MAX_ALIGNMENT) {
        Report("buffer_create_from_vertex_buffer: Illegal alignment size");
        return;
    }
    // The plain form copies every vertex: from 0, vertexCount of them.
    CreateFromVertices(result, vb, Arg_Trunc(args, 1), alignment, 0, vb.vertexCount);
}

FW_BUILTIN(F_BufferCreateFromVertexBufferExt)
{
    const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
    SValue_SetReal(result, -1.0);
    if (!CheckArgs(argc, args, "rrrrr", prefix)) return;
    SVertexBufferBytes vb{};
    if (!VertexSource(Arg_Trunc(args, 0), prefix, "Specified vertex buffer doesn't exist.", "create buffer from", &vb))
        return;
    int32_t alignment = Arg_Trunc(args, 2);
    if (alignment < 1 || alignment > MAX_ALIGNMENT) {
        Report("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
        return;
    }
    // VertexRange may shrink count to the vertices left after first.
    int32_t first = Arg_Trunc(args, 3), count = Arg_Trunc(args, 4);
    if (!VertexRange(vb, first, &count, prefix)) return;
    CreateFromVertices(result, vb, Arg_Trunc(args, 1), alignment, first, count);
}

FW_BUILTIN(F_BufferCopyFromVertexBuffer)
{
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    SValue_SetReal(result, 0.0);
    if (!CheckArgs(argc, args, "rrrrr", prefix)) return;
    SVertexBufferBytes vb{};
    // This built-in reports a missing vertex buffer with its own message, not the "doesn't exist"
    // text of the creators.
    if (!VertexSource(Arg_Trunc(args, 0), prefix, "Illegal Vertex Buffer Index", "copy from", &vb)) return;
    int32_t first = Arg_Trunc(args, 1), count = Arg_Trunc(args, 2);
    if (!VertexRange(vb, first, &count, prefix)) return;
    // The destination is looked up only after every vertex check has passed.
    IBuffer* target = BufferArg(args, 3, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    if (!target) return;
    int64_t bytes = (int64_t)count * vb.stride;
    // An oversized copy returns with no report, leaving result at 0.
    if (bytes > INT32_MAX) return;
    // The bytes are written at the offset in argument 4. The first flag is true for a growing
    // buffer or one of size 0, the second for a wrapping buffer.
    IBuffer_CopyFromMemory(target, vb.data + (int64_t)first * vb.stride, (int)bytes, 0, (int)bytes, Arg_Trunc(args, 4),
                           target->GetKind() == eBuffer_Grow || target->GetSize() == 0,
                           target->GetKind() == eBuffer_Wrap, false);
}

// Each entry pairs the script name with its handler and argument count. The five async entries
// have their handlers in Function_BufferAsync.cpp.
const SBuiltinBinding kBufferFunctions[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};

} // namespace

FW_BINDINGS(g_BufferBindings, kBufferFunctions);

// Registers the whole binding table under the Buffer group in one call.
void InitBufferFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Buffer, {&g_BufferBindings});
}
