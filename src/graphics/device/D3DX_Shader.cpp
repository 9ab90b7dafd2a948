#include "graphics/device/D3DX_Shader.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include "base/MemoryManager.h"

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

ID3DXBuffer::~ID3DXBuffer() { MemoryManager_Free(m_Data); }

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

HRESULT Fail(ID3DXBuffer** messages, const std::string& text)
{
    if (messages != nullptr) *messages = ID3DXBuffer::Create(text.data(), (uint32_t)text.size());
    return D3DERR_INVALIDCALL;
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

    if (!s_GlslangStarted) {
        glslang::InitializeProcess();
        s_GlslangStarted = true;
    }
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    SCompiled out;
    std::string log;
    try {
        std::vector<uint32_t> spirv;
        {
            glslang::TShader shader(stage);
            const std::string text(source, length);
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
            log += shader.getInfoLog();
            glslang::TProgram program;
            if (ok) {
                program.addShader(&shader);
                ok = program.link(m);
                log += program.getInfoLog();
            }
            if (!ok) {
                if (log.empty()) log = "compilation failed\n";
                return Fail(messages, log);
            }
            glslang::SpvOptions options;
            options.disableOptimizer = true;
            glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
        }
        std::string error = Translate(std::move(spirv), vertex, out);
        if (!error.empty()) return Fail(messages, log + "ERROR: " + error + "\n");
    } catch (const std::exception& e) {
        return Fail(messages, log + "ERROR: " + e.what() + "\n");
    } catch (...) {
        return Fail(messages, log + "ERROR: internal compiler failure\n");
    }
    // Warnings of a successful compile still reach the caller.
    if (!log.empty() && messages != nullptr) *messages = ID3DXBuffer::Create(log.data(), (uint32_t)log.size());

    if (code != nullptr) {
        SD3DXCode head{D3DX_CODE_MAGIC, vertex ? 1u : 0u, (uint32_t)out.bindings.size(), (uint32_t)out.glsl.size()};
        std::vector<uint8_t> blob(sizeof head + out.bindings.size() * sizeof(SD3DXBinding) + out.glsl.size() + 1);
        std::memcpy(blob.data(), &head, sizeof head);
        if (!out.bindings.empty())
            std::memcpy(blob.data() + sizeof head, out.bindings.data(), out.bindings.size() * sizeof(SD3DXBinding));
        std::memcpy(blob.data() + sizeof head + out.bindings.size() * sizeof(SD3DXBinding), out.glsl.c_str(),
                    out.glsl.size() + 1);
        *code = ID3DXBuffer::Create(blob.data(), (uint32_t)blob.size());
    }
    if (table != nullptr) {
        ID3DXConstantTable* t = new ID3DXConstantTable();
        t->m_Count = (uint32_t)out.constants.size();
        t->m_Constants =
            static_cast<D3DXCONSTANT_DESC*>(MemoryManager_Alloc(sizeof(D3DXCONSTANT_DESC) * (t->m_Count + 1)));
        for (uint32_t i = 0; i < t->m_Count; ++i) {
            t->m_Constants[i] = out.constants[i];
            t->m_Constants[i].Name = MemStrDup(out.names[i].c_str());
        }
        *table = t;
    }
    return D3D_OK;
}
