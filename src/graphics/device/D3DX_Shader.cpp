#include "graphics/device/D3DX_Shader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include "base/Checksum.h"
#include "base/MemoryManager.h"

// Where a code buffer made out of a kept translation came from: enough to
// translate the shader afresh should the driver refuse the kept text.
struct SD3DXCacheOrigin {
    std::string path; // the kept file
    std::string source;
    std::string entry;
    bool vertex = false;
    std::vector<D3DXCONSTANT_DESC> constants; // as delivered; names in `names`
    std::vector<std::string> names;
};

namespace {

// The code buffers made out of kept translations that no device has taken
// yet, by the address of their bytes. Few at any time: the caller hands a
// code buffer to the device right after the compile.
std::vector<std::pair<const void*, SD3DXCacheOrigin*>> s_Origins;

SD3DXCacheOrigin* DetachOrigin(const void* code)
{
    for (size_t i = 0; i < s_Origins.size(); ++i)
        if (s_Origins[i].first == code) {
            SD3DXCacheOrigin* origin = s_Origins[i].second;
            s_Origins.erase(s_Origins.begin() + (ptrdiff_t)i);
            return origin;
        }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers and constant tables

ID3DXBuffer* ID3DXBuffer::Create(const void* data, uint32_t size)
{
    ID3DXBuffer* b = new ID3DXBuffer();
    b->m_Data = static_cast<uint8_t*>(MemoryManager_Alloc((size_t)size + 1));
    if (size != 0 && data != nullptr) std::memcpy(b->m_Data, data, size);
    b->m_Size = size;
    return b;
}

ID3DXBuffer::~ID3DXBuffer()
{
    if (!s_Origins.empty()) delete DetachOrigin(m_Data);
    MemoryManager_Free(m_Data);
}

uint32_t ID3DXBuffer::Release()
{
    uint32_t left = --m_RefCount;
    if (left == 0) delete this;
    return left;
}

ID3DXConstantTable::~ID3DXConstantTable()
{
    for (uint32_t i = 0; i < m_Count; ++i) MemoryManager_Free(const_cast<char*>(m_Constants[i].Name));
    MemoryManager_Free(m_Constants);
}

uint32_t ID3DXConstantTable::Release()
{
    uint32_t left = --m_RefCount;
    if (left == 0) delete this;
    return left;
}

// A handle is the address of the constant's description.
D3DXHANDLE ID3DXConstantTable::GetConstant(D3DXHANDLE parent, uint32_t index)
{
    if (parent != nullptr || index >= m_Count) return nullptr;
    return reinterpret_cast<D3DXHANDLE>(&m_Constants[index]);
}

D3DXHANDLE ID3DXConstantTable::GetConstantByName(D3DXHANDLE parent, const char* name)
{
    if (parent != nullptr || name == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_Count; ++i)
        if (std::strcmp(m_Constants[i].Name, name) == 0) return reinterpret_cast<D3DXHANDLE>(&m_Constants[i]);
    return nullptr;
}

HRESULT ID3DXConstantTable::GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, uint32_t* count)
{
    const auto* c = reinterpret_cast<const D3DXCONSTANT_DESC*>(constant);
    if (c == nullptr || c < m_Constants || c >= m_Constants + m_Count) return D3DERR_INVALIDCALL;
    if (desc != nullptr && (count == nullptr || *count >= 1)) *desc = *c;
    if (count != nullptr) *count = 1;
    return D3D_OK;
}

const char* D3DXGetVertexShaderProfile(IDirect3DDevice9*) { return "vs_3_0"; }
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9*) { return "ps_3_0"; }

int D3DX_AttributeSlot(int usage, int index)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? 1 : -1;
    case D3DDECLUSAGE_COLOR: return index == 0 ? 2 : index == 1 ? 11 : -1;
    case D3DDECLUSAGE_TEXCOORD: return index == 0 ? 3 : index <= 7 ? 3 + index : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? 12 : -1;
    case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? 13 : -1;
    case D3DDECLUSAGE_TANGENT: return index == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL: return index == 0 ? 15 : -1;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------
// Compilation

namespace {

struct SSemantic {
    std::string name; // upper case, without the index
    int index = 0;
};

SSemantic ParseSemantic(const std::string& text)
{
    SSemantic s;
    size_t end = text.size();
    while (end > 0 && std::isdigit((unsigned char)text[end - 1])) --end;
    for (size_t i = 0; i < end; ++i) s.name += (char)std::toupper((unsigned char)text[i]);
    if (end < text.size()) s.index = std::atoi(text.c_str() + end);
    if (s.name.rfind("SV_", 0) == 0 && s.name != "SV_POSITION" && s.name != "SV_TARGET") s.name.erase(0, 3);
    return s;
}

int UsageOf(const std::string& name)
{
    if (name == "POSITION" || name == "SV_POSITION") return D3DDECLUSAGE_POSITION;
    if (name == "POSITIONT") return D3DDECLUSAGE_POSITIONT;
    if (name == "NORMAL") return D3DDECLUSAGE_NORMAL;
    if (name == "COLOR") return D3DDECLUSAGE_COLOR;
    if (name == "TEXCOORD") return D3DDECLUSAGE_TEXCOORD;
    if (name == "BLENDWEIGHT") return D3DDECLUSAGE_BLENDWEIGHT;
    if (name == "BLENDINDICES") return D3DDECLUSAGE_BLENDINDICES;
    if (name == "TANGENT") return D3DDECLUSAGE_TANGENT;
    if (name == "BINORMAL") return D3DDECLUSAGE_BINORMAL;
    return -1;
}

bool s_GlslangStarted = false;

struct SCompiled {
    std::string glsl;
    std::vector<SD3DXBinding> bindings;
    std::vector<D3DXCONSTANT_DESC> constants; // names point into `names`
    std::vector<std::string> names;
};

// Where the GLSL text's main() ends: its closing brace is the text's last.
size_t EndOfMain(const std::string& text) { return text.rfind('}'); }

void InsertAfterVersion(std::string& text, const std::string& lines)
{
    size_t at = text.find('\n');
    if (at == std::string::npos) return;
    text.insert(at + 1, lines);
}

void AddBinding(SCompiled& out, const std::string& glName, const std::string& hlslName, D3DXREGISTER_SET set,
                uint32_t reg, uint32_t count, D3DXPARAMETER_CLASS cls, D3DXPARAMETER_TYPE type, uint32_t rows,
                uint32_t columns, uint32_t elements, uint32_t glColumns, uint32_t glRows, uint32_t baseType,
                uint32_t transposed)
{
    SD3DXBinding b{};
    std::strncpy(b.name, glName.c_str(), sizeof b.name - 1);
    b.registerSet = set;
    b.registerIndex = reg;
    b.registerCount = count;
    b.elements = elements;
    b.glColumns = glColumns;
    b.glRows = glRows;
    b.baseType = baseType;
    b.transposed = transposed;
    out.bindings.push_back(b);

    D3DXCONSTANT_DESC d{};
    out.names.push_back(hlslName);
    d.RegisterSet = set;
    d.RegisterIndex = reg;
    d.RegisterCount = count;
    d.Class = cls;
    d.Type = type;
    d.Rows = rows;
    d.Columns = columns;
    d.Elements = elements;
    d.Bytes = rows * columns * 4 * elements;
    out.constants.push_back(d);
}

// Reflects the constants into registers, names the interface by semantics
// and writes the GLSL text. Returns an error message, empty on success.
std::string Translate(std::vector<uint32_t>&& spirv, bool vertex, SCompiled& out)
{
    using namespace spirv_cross;
    CompilerGLSL c(std::move(spirv));
    ShaderResources res = c.get_shader_resources();

    uint32_t nextReg[3] = {0, 0, 0}; // bool, int4, float4
    const uint32_t limit[3] = {D3DX_BOOL_REGISTERS, D3DX_INT_REGISTERS,
                               vertex ? D3DX_VS_FLOAT_REGISTERS : D3DX_PS_FLOAT_REGISTERS};

    for (const Resource& ub : res.uniform_buffers) {
        // Each stage's constants under a name of their own: a uniform of one
        // name in both stages would have to be one and the same.
        const std::string block = vertex ? "fw_VSConstants" : "fw_PSConstants";
        c.set_name(ub.id, block);
        c.set_name(ub.base_type_id, block + "_Type");
        const SPIRType& t = c.get_type(ub.base_type_id);
        for (uint32_t i = 0; i < (uint32_t)t.member_types.size(); ++i) {
            const SPIRType& mt = c.get_type(t.member_types[i]);
            const std::string name = c.get_member_name(ub.base_type_id, i);
            uint32_t elements = 1;
            for (uint32_t n = 0; n < (uint32_t)mt.array.size(); ++n) elements *= mt.array[n] ? mt.array[n] : 1;
            const std::string glName = block + "." + name;
            if (mt.basetype == SPIRType::Struct) {
                // Structures are listed with their size in float registers;
                // their members are not fed (no register layout for them).
                const uint32_t bytes = (uint32_t)c.get_declared_struct_size(mt);
                const uint32_t count = (bytes + 15) / 16 * elements;
                AddBinding(out, glName, name, D3DXRS_FLOAT4, nextReg[2], count, D3DXPC_STRUCT, D3DXPT_VOID, 1, 1,
                           elements, 0, 0, 0xFF, 0);
                nextReg[2] += count;
                continue;
            }
            D3DXREGISTER_SET set;
            D3DXPARAMETER_TYPE type;
            uint32_t baseType;
            switch (mt.basetype) {
            case SPIRType::Float: set = D3DXRS_FLOAT4, type = D3DXPT_FLOAT, baseType = 0; break;
            case SPIRType::Int: set = D3DXRS_INT4, type = D3DXPT_INT, baseType = 1; break;
            case SPIRType::UInt:
            case SPIRType::Boolean: set = D3DXRS_BOOL, type = D3DXPT_BOOL, baseType = 2; break;
            default: return "unsupported type of constant '" + name + "'";
            }
            uint32_t perElement, rows, columns, glColumns = mt.columns, glRows = mt.vecsize, transposed = 0;
            D3DXPARAMETER_CLASS cls;
            if (mt.columns > 1) {
                // HLSL rows are the GLSL columns. column_major matrices (the
                // default) keep one HLSL column, a GLSL row, per register.
                rows = mt.columns;
                columns = mt.vecsize;
                const bool columnMajor = c.has_member_decoration(ub.base_type_id, i, spv::DecorationRowMajor);
                cls = columnMajor ? D3DXPC_MATRIX_COLUMNS : D3DXPC_MATRIX_ROWS;
                perElement = columnMajor ? columns : rows;
                transposed = columnMajor ? 1 : 0;
            } else {
                rows = 1;
                columns = mt.vecsize;
                cls = mt.vecsize == 1 ? D3DXPC_SCALAR : D3DXPC_VECTOR;
                perElement = 1;
            }
            const uint32_t count = perElement * elements;
            const int s = (int)set;
            if (nextReg[s] + count > limit[s]) return "too many constants: '" + name + "' does not fit the registers";
            AddBinding(out, glName, name, set, nextReg[s], count, cls, type, rows, columns, elements, glColumns,
                       glRows, baseType, transposed);
            nextReg[s] += count;
        }
    }

    // Samplers: explicit registers first, then the free ones in order.
    bool used[D3DX_SAMPLER_REGISTERS] = {};
    std::vector<std::pair<const Resource*, int>> samplers;
    for (const Resource& r : res.sampled_images) {
        int reg = -1;
        if (c.has_decoration(r.id, spv::DecorationBinding)) {
            uint32_t b = c.get_decoration(r.id, spv::DecorationBinding);
            if (b < D3DX_SAMPLER_REGISTERS && !used[b]) reg = (int)b, used[b] = true;
        }
        samplers.push_back({&r, reg});
    }
    for (auto& [r, reg] : samplers) {
        if (reg < 0) {
            for (uint32_t b = 0; b < D3DX_SAMPLER_REGISTERS; ++b)
                if (!used[b]) {
                    reg = (int)b, used[b] = true;
                    break;
                }
            if (reg < 0) return "too many samplers";
        }
        const SPIRType& st = c.get_type(r->type_id);
        const std::string name = c.get_name(r->id);
        const bool cube = st.image.dim == spv::DimCube;
        AddBinding(out, name, name, D3DXRS_SAMPLER, (uint32_t)reg, 1, D3DXPC_OBJECT,
                   cube ? D3DXPT_SAMPLERCUBE : D3DXPT_SAMPLER2D, 1, 1, 1, 1, 1, 3, 0);
    }

    // The interface: inputs of the vertex stage at the device's attribute
    // slots, values between the stages by semantic name, colours out at
    // their target number.
    bool positionOut = false;
    for (const Resource& r : res.stage_inputs) {
        SSemantic sem = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        if (vertex) {
            int slot = D3DX_AttributeSlot(UsageOf(sem.name), sem.index);
            if (slot < 0) return "unsupported vertex input semantic '" + sem.name + std::to_string(sem.index) + "'";
            c.set_decoration(r.id, spv::DecorationLocation, (uint32_t)slot);
        } else {
            c.unset_decoration(r.id, spv::DecorationLocation);
            c.set_name(r.id, "fw_v_" + sem.name + std::to_string(sem.index));
        }
    }
    for (const Resource& r : res.stage_outputs) {
        SSemantic sem = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        if (vertex) {
            c.unset_decoration(r.id, spv::DecorationLocation);
            if (sem.name == "POSITION" || sem.name == "SV_POSITION") {
                c.set_name(r.id, "fw_device_Position");
                positionOut = true;
            } else {
                c.set_name(r.id, "fw_v_" + sem.name + std::to_string(sem.index));
            }
        } else {
            if (sem.name != "COLOR" && sem.name != "SV_TARGET") return "unsupported output semantic '" + sem.name + "'";
            c.set_decoration(r.id, spv::DecorationLocation, (uint32_t)sem.index);
            c.set_name(r.id, "fw_device_Colour" + std::to_string(sem.index));
        }
    }

    CompilerGLSL::Options o;
    o.version = 330;
    o.es = false;
    o.emit_uniform_buffer_as_plain_uniforms = true;
    o.enable_420pack_extension = false;
    c.set_common_options(o);
    std::string text = c.compile();

    const size_t end = EndOfMain(text);
    if (end == std::string::npos) return "no main function";
    if (vertex) {
        // Direct3D clip space to OpenGL's, as the device's own programs do:
        // y flipped (targets are stored top-down), the half-pixel shift that
        // puts pixel centres on integers, depth from [0, 1] to [-1, 1].
        std::string tail;
        if (positionOut) tail += "    gl_Position = fw_device_Position;\n";
        tail += "    gl_Position = vec4(gl_Position.x + gl_Position.w * fw_device_PixelShift.x,\n"
                "                       -gl_Position.y + gl_Position.w * fw_device_PixelShift.y,\n"
                "                       2.0 * gl_Position.z - gl_Position.w, gl_Position.w);\n";
        text.insert(end, tail);
        InsertAfterVersion(text, "uniform vec2 fw_device_PixelShift;\n");
    } else {
        // The alpha test stays a fixed stage after the pixel shader.
        bool colour0 = text.find("fw_device_Colour0") != std::string::npos;
        if (colour0) {
            text.insert(end, "    if (fw_device_AlphaFunc != 0) {\n"
                             "        float a8 = floor(clamp(fw_device_Colour0.a, 0.0, 1.0) * 255.0 + 0.5);\n"
                             "        bool pass = fw_device_AlphaFunc == 8 || (fw_device_AlphaFunc == 2 && a8 < fw_device_AlphaRef)\n"
                             "            || (fw_device_AlphaFunc == 3 && a8 == fw_device_AlphaRef)\n"
                             "            || (fw_device_AlphaFunc == 4 && a8 <= fw_device_AlphaRef)\n"
                             "            || (fw_device_AlphaFunc == 5 && a8 > fw_device_AlphaRef)\n"
                             "            || (fw_device_AlphaFunc == 6 && a8 != fw_device_AlphaRef)\n"
                             "            || (fw_device_AlphaFunc == 7 && a8 >= fw_device_AlphaRef);\n"
                             "        if (!pass) discard;\n"
                             "    }\n");
            InsertAfterVersion(text, "uniform int fw_device_AlphaFunc;\nuniform float fw_device_AlphaRef;\n");
        }
    }
    out.glsl = std::move(text);
    return {};
}

// ---------------------------------------------------------------------------
// The translation cache
//
// Setting up the HLSL front end costs a process tens of milliseconds before
// its first shader (its table of built-in functions is parsed and copied
// once per process), while the translation of a given text never changes for
// a given build of this program. A successful translation without messages is
// therefore kept in a file of the user's cache folder
// ($XDG_CACHE_HOME/fablewick/shaders, else ~/.cache/fablewick/shaders), named
// by a hash of the program's build id, the stage, the entry point and the
// text. The file repeats all four in full and is used only when they match
// byte for byte, and it ends in the MD5 digest of everything before it, so a
// hash collision, a file of another build or of an older layout, and a file
// damaged anywhere (cut short, bytes changed inside the kept text) is never
// used: it is deleted, the shader is translated and the file written again.
// A kept text that the driver refuses (it does not compile, or its pair does
// not link) is dropped the same way by the device (D3DX_TranslateAfresh), so
// the cache can only make a start faster, never break one. Failures and
// compiles with warnings are never kept, so their messages come from the
// front end every time. Files are written under a temporary name and renamed
// into place, so a reader never sees half of one.

constexpr uint32_t kCacheMagic = 0x43535746u; // "FWSC"
constexpr uint32_t kCacheVersion = 2;
constexpr size_t kCacheDigestSize = 16; // MD5 of the bytes before it, at the end

int ReadBuildIdNote(struct dl_phdr_info* info, size_t, void* data)
{
    auto* id = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
        const uint8_t* end = at + ph.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const uint8_t* name = at + sizeof(ElfW(Nhdr));
            const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
            const uint8_t* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                id->assign(reinterpret_cast<const char*>(desc), note->n_descsz);
                return 1;
            }
            at = next;
        }
    }
    return 1; // the first object is the program itself: stop there
}

// The build id of the running program; empty (no cache) when it has none.
const std::string& ProgramBuildId()
{
    static const std::string id = [] {
        std::string found;
        dl_iterate_phdr(ReadBuildIdNote, &found);
        return found;
    }();
    return id;
}

// The cache folder, without a trailing "/"; empty when no home is known.
std::string CacheFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') base = xdg;
    else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.cache";
    }
    return base + "/fablewick/shaders";
}

void HashBytes(uint64_t* h, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) *h = (*h ^ p[i]) * 0x100000001b3ull;
}

// The file of one translation, or empty when there is no cache.
std::string CachePath(const std::string& source, const char* entry, bool vertex)
{
    const std::string& id = ProgramBuildId();
    if (id.empty()) return std::string();
    std::string folder = CacheFolder();
    if (folder.empty()) return std::string();
    uint64_t h = 0xcbf29ce484222325ull;
    HashBytes(&h, id.data(), id.size());
    const uint8_t stage = vertex ? 1 : 0;
    HashBytes(&h, &stage, 1);
    HashBytes(&h, entry, std::strlen(entry) + 1);
    HashBytes(&h, source.data(), source.size());
    char name[24];
    std::snprintf(name, sizeof name, "/%016llx", (unsigned long long)h);
    return folder + name;
}

// The fields of the file, in order, after the magic and version: the build
// id, the stage, the entry point, the source, the code blob, then the
// constants (ten numbers and a name each), then the digest.
void PutU32(std::string* out, uint32_t v) { out->append(reinterpret_cast<const char*>(&v), 4); }
void PutBytes(std::string* out, const void* data, size_t size)
{
    PutU32(out, (uint32_t)size);
    out->append(static_cast<const char*>(data), size);
}

class CCacheReader {
public:
    // Reads the first `size` bytes of `bytes`.
    CCacheReader(const std::string& bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
    bool U32(uint32_t* v)
    {
        if (m_Size - m_At < 4) return false;
        std::memcpy(v, m_Bytes.data() + m_At, 4);
        m_At += 4;
        return true;
    }
    bool Bytes(std::string* out)
    {
        uint32_t n;
        if (!U32(&n) || m_Size - m_At < n) return false;
        out->assign(m_Bytes, m_At, n);
        m_At += n;
        return true;
    }
    bool Done() const { return m_At == m_Size; }

private:
    const std::string& m_Bytes;
    size_t m_Size;
    size_t m_At = 0;
};

// A code blob as the device reads it: its header, bindings and
// NUL-terminated text fill it exactly.
bool CodeBlobValid(const std::string& blob, bool vertex)
{
    if (blob.size() < sizeof(SD3DXCode)) return false;
    SD3DXCode head;
    std::memcpy(&head, blob.data(), sizeof head);
    if (head.magic != D3DX_CODE_MAGIC || head.vertex != (vertex ? 1u : 0u)) return false;
    const uint64_t size = sizeof head + (uint64_t)head.bindingCount * sizeof(SD3DXBinding) + head.textLength + 1;
    return size == blob.size() && blob.back() == '\0';
}

bool ReadWholeFile(const std::string& path, std::string* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

struct SCacheEntry {
    std::string blob;
    std::vector<D3DXCONSTANT_DESC> constants; // names point into `names`
    std::vector<std::string> names;
};

// The MD5 digest of `size` bytes.
void Digest(const void* data, size_t size, uint8_t out[kCacheDigestSize])
{
    SMD5Context md5;
    MD5_Init(&md5);
    MD5_Update(&md5, data, (uint32_t)size);
    MD5_Final(&md5);
    std::memcpy(out, md5.digest, kCacheDigestSize);
}

bool CacheLoad(const std::string& path, const std::string& source, const char* entry, bool vertex, SCacheEntry* e)
{
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    // What the file holds must be what was written, before any of it is read.
    if (bytes.size() < 8 + kCacheDigestSize || bytes.size() > UINT32_MAX) return false;
    const size_t size = bytes.size() - kCacheDigestSize;
    uint8_t digest[kCacheDigestSize];
    Digest(bytes.data(), size, digest);
    if (std::memcmp(digest, bytes.data() + size, kCacheDigestSize) != 0) return false;
    CCacheReader r(bytes, size);
    uint32_t magic, version, stage, count;
    std::string id, entryName, text;
    if (!r.U32(&magic) || magic != kCacheMagic || !r.U32(&version) || version != kCacheVersion) return false;
    if (!r.Bytes(&id) || id != ProgramBuildId() || !r.U32(&stage) || stage != (vertex ? 1u : 0u)) return false;
    if (!r.Bytes(&entryName) || entryName != entry || !r.Bytes(&text) || text != source) return false;
    if (!r.Bytes(&e->blob) || !CodeBlobValid(e->blob, vertex) || !r.U32(&count) || count > 4096) return false;
    e->constants.resize(count);
    e->names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        D3DXCONSTANT_DESC& d = e->constants[i];
        d = D3DXCONSTANT_DESC{};
        uint32_t set, cls, type;
        if (!r.U32(&set) || !r.U32(&d.RegisterIndex) || !r.U32(&d.RegisterCount) || !r.U32(&cls) || !r.U32(&type) ||
            !r.U32(&d.Rows) || !r.U32(&d.Columns) || !r.U32(&d.Elements) || !r.U32(&d.StructMembers) ||
            !r.U32(&d.Bytes) || !r.Bytes(&e->names[i]))
            return false;
        d.RegisterSet = (D3DXREGISTER_SET)set;
        d.Class = (D3DXPARAMETER_CLASS)cls;
        d.Type = (D3DXPARAMETER_TYPE)type;
    }
    return r.Done();
}

void CacheStore(const std::string& path, const std::string& source, const char* entry, bool vertex,
                const std::vector<uint8_t>& blob, const SCompiled& out)
{
    std::string bytes;
    PutU32(&bytes, kCacheMagic);
    PutU32(&bytes, kCacheVersion);
    PutBytes(&bytes, ProgramBuildId().data(), ProgramBuildId().size());
    PutU32(&bytes, vertex ? 1u : 0u);
    PutBytes(&bytes, entry, std::strlen(entry));
    PutBytes(&bytes, source.data(), source.size());
    PutBytes(&bytes, blob.data(), blob.size());
    PutU32(&bytes, (uint32_t)out.constants.size());
    for (size_t i = 0; i < out.constants.size(); ++i) {
        const D3DXCONSTANT_DESC& d = out.constants[i];
        for (uint32_t v : {(uint32_t)d.RegisterSet, d.RegisterIndex, d.RegisterCount, (uint32_t)d.Class,
                           (uint32_t)d.Type, d.Rows, d.Columns, d.Elements, d.StructMembers, d.Bytes})
            PutU32(&bytes, v);
        PutBytes(&bytes, out.names[i].data(), out.names[i].size());
    }
    uint8_t digest[kCacheDigestSize];
    Digest(bytes.data(), bytes.size(), digest);
    bytes.append(reinterpret_cast<const char*>(digest), kCacheDigestSize);
    // The folders, one level at a time (they may not exist yet).
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    const std::string temporary = path + "." + std::to_string((long)::getpid()) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

// The compiler's results handed to the caller: the code buffer and the
// constant table.
void Deliver(const void* blob, size_t size, const std::vector<D3DXCONSTANT_DESC>& constants,
             const std::vector<std::string>& names, ID3DXBuffer** code, ID3DXConstantTable** table);

HRESULT Fail(ID3DXBuffer** messages, const std::string& text)
{
    if (messages != nullptr) *messages = ID3DXBuffer::Create(text.data(), (uint32_t)text.size());
    return D3DERR_INVALIDCALL;
}

// Translates HLSL text through the front end: the code blob and the
// constants in `out`. Returns false on a failure; `log` holds the front end's
// messages (the warnings of a success too).
bool TranslateSource(const std::string& text, const char* entry, bool vertex, SCompiled* out,
                     std::vector<uint8_t>* blob, std::string* log)
{
    if (!s_GlslangStarted) {
        glslang::InitializeProcess();
        s_GlslangStarted = true;
    }
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    try {
        std::vector<uint32_t> spirv;
        {
            glslang::TShader shader(stage);
            const char* strings[1] = {text.c_str()};
            const int lengths[1] = {(int)text.size()};
            shader.setStringsWithLengths(strings, lengths, 1);
            shader.setEntryPoint(entry);
            shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
            shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
            shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
            shader.setEnvTargetHlslFunctionality1();
            shader.setAutoMapLocations(true);
            const EShMessages m =
                (EShMessages)(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslDX9Compatible);
            bool ok = shader.parse(GetDefaultResources(), 100, false, m);
            *log += shader.getInfoLog();
            glslang::TProgram program;
            if (ok) {
                program.addShader(&shader);
                ok = program.link(m);
                *log += program.getInfoLog();
            }
            if (!ok) {
                if (log->empty()) *log = "compilation failed\n";
                return false;
            }
            glslang::SpvOptions options;
            options.disableOptimizer = true;
            glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
        }
        std::string error = Translate(std::move(spirv), vertex, *out);
        if (!error.empty()) {
            *log += "ERROR: " + error + "\n";
            return false;
        }
    } catch (const std::exception& e) {
        *log += std::string("ERROR: ") + e.what() + "\n";
        return false;
    } catch (...) {
        *log += "ERROR: internal compiler failure\n";
        return false;
    }

    SD3DXCode head{D3DX_CODE_MAGIC, vertex ? 1u : 0u, (uint32_t)out->bindings.size(), (uint32_t)out->glsl.size()};
    blob->assign(sizeof head + out->bindings.size() * sizeof(SD3DXBinding) + out->glsl.size() + 1, 0);
    std::memcpy(blob->data(), &head, sizeof head);
    if (!out->bindings.empty())
        std::memcpy(blob->data() + sizeof head, out->bindings.data(), out->bindings.size() * sizeof(SD3DXBinding));
    std::memcpy(blob->data() + sizeof head + out->bindings.size() * sizeof(SD3DXBinding), out->glsl.c_str(),
                out->glsl.size() + 1);
    return true;
}

// The same constants, described alike under the same names.
bool SameConstants(const std::vector<D3DXCONSTANT_DESC>& a, const std::vector<std::string>& aNames,
                   const std::vector<D3DXCONSTANT_DESC>& b, const std::vector<std::string>& bNames)
{
    if (a.size() != b.size() || aNames != bNames) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].RegisterSet != b[i].RegisterSet || a[i].RegisterIndex != b[i].RegisterIndex ||
            a[i].RegisterCount != b[i].RegisterCount || a[i].Class != b[i].Class || a[i].Type != b[i].Type ||
            a[i].Rows != b[i].Rows || a[i].Columns != b[i].Columns || a[i].Elements != b[i].Elements ||
            a[i].StructMembers != b[i].StructMembers || a[i].Bytes != b[i].Bytes)
            return false;
    return true;
}

} // namespace

HRESULT D3DXCompileShader(const char* source, uint32_t length, const void* defines, void* include, const char* entry,
                          const char* profile, uint32_t flags, ID3DXBuffer** code, ID3DXBuffer** messages,
                          ID3DXConstantTable** table)
{
    if (code) *code = nullptr;
    if (messages) *messages = nullptr;
    if (table) *table = nullptr;
    if (source == nullptr || entry == nullptr || profile == nullptr) return D3DERR_INVALIDCALL;
    if (defines != nullptr || include != nullptr) return Fail(messages, "defines and include handlers are not supported\n");
    bool vertex;
    if (std::strncmp(profile, "vs_", 3) == 0) vertex = true;
    else if (std::strncmp(profile, "ps_", 3) == 0) vertex = false;
    else return Fail(messages, std::string("unknown profile '") + profile + "'\n");

    const std::string text(source, length);
    const std::string cachePath = CachePath(text, entry, vertex);
    if (!cachePath.empty()) {
        SCacheEntry cached;
        if (CacheLoad(cachePath, text, entry, vertex, &cached)) {
            Deliver(cached.blob.data(), cached.blob.size(), cached.constants, cached.names, code, table);
            if (code != nullptr) {
                // The device translates afresh should the driver refuse the kept text.
                auto* origin = new SD3DXCacheOrigin{cachePath, text, entry, vertex, std::move(cached.constants),
                                                    std::move(cached.names)};
                s_Origins.emplace_back((*code)->GetBufferPointer(), origin);
            }
            return D3D_OK;
        }
        // A file there that does not check out is not kept (a folder in its
        // place is left alone).
        ::unlink(cachePath.c_str());
    }

    SCompiled out;
    std::vector<uint8_t> blob;
    std::string log;
    if (!TranslateSource(text, entry, vertex, &out, &blob, &log)) return Fail(messages, log);
    // Warnings of a successful compile still reach the caller.
    if (!log.empty() && messages != nullptr) *messages = ID3DXBuffer::Create(log.data(), (uint32_t)log.size());
    if (log.empty() && !cachePath.empty()) CacheStore(cachePath, text, entry, vertex, blob, out);
    Deliver(blob.data(), blob.size(), out.constants, out.names, code, table);
    return D3D_OK;
}

SD3DXCacheOrigin* D3DX_TakeCacheOrigin(const void* code) { return s_Origins.empty() ? nullptr : DetachOrigin(code); }

void D3DX_FreeCacheOrigin(SD3DXCacheOrigin* origin) { delete origin; }

ID3DXBuffer* D3DX_TranslateAfresh(const SD3DXCacheOrigin* origin)
{
    if (origin == nullptr) return nullptr;
    ::unlink(origin->path.c_str());
    SCompiled out;
    std::vector<uint8_t> blob;
    std::string log;
    const char* entry = origin->entry.c_str();
    // A kept translation had no messages; the caller's constant table came
    // from the kept file and must still describe the shader.
    if (!TranslateSource(origin->source, entry, origin->vertex, &out, &blob, &log) || !log.empty() ||
        !SameConstants(out.constants, out.names, origin->constants, origin->names))
        return nullptr;
    CacheStore(origin->path, origin->source, entry, origin->vertex, blob, out);
    return ID3DXBuffer::Create(blob.data(), (uint32_t)blob.size());
}

namespace {

void Deliver(const void* blob, size_t size, const std::vector<D3DXCONSTANT_DESC>& constants,
             const std::vector<std::string>& names, ID3DXBuffer** code, ID3DXConstantTable** table)
{
    if (code != nullptr) *code = ID3DXBuffer::Create(blob, (uint32_t)size);
    if (table != nullptr) {
        std::vector<const char*> pointers(names.size());
        for (size_t i = 0; i < names.size(); ++i) pointers[i] = names[i].c_str();
        *table = ID3DXConstantTable::Create(constants.data(), pointers.data(), (uint32_t)constants.size());
    }
}

} // namespace

ID3DXConstantTable* ID3DXConstantTable::Create(const D3DXCONSTANT_DESC* constants, const char* const* names,
                                               uint32_t count)
{
    ID3DXConstantTable* t = new ID3DXConstantTable();
    t->m_Count = count;
    t->m_Constants = static_cast<D3DXCONSTANT_DESC*>(MemoryManager_Alloc(sizeof(D3DXCONSTANT_DESC) * (count + 1)));
    for (uint32_t i = 0; i < count; ++i) {
        t->m_Constants[i] = constants[i];
        t->m_Constants[i].Name = MemStrDup(names[i]);
    }
    return t;
}
