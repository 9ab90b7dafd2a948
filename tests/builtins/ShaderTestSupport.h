// Shaders and surfaces under test: the texture fixture with the shader and
// surface tables taken down before the device, the run-time error report
// captured, and built-ins called by name as scripts call them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/PassVertexShader.h"
#include "graphics/TextureFixture.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "base/MemoryManager.h"
#include "builtins/Register.h"
#include "script/VM_Error.h"
#include "common/CaptureConsole.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/state/Shader.h"
#include "graphics/state/ShaderM.h"
#include "script/Code_Function.h"
#include "script/ScriptHost.h"
#include "base/Value.h"


class ShaderTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        m_Consoles.To(&m_Log);
        g_ErrorDialogSwitch = false;
        // The error report names the shader that failed, as the game
        // world's script host does.
        g_ScriptHost.shaderErrorName = Shader_ErrorName;
        g_ScriptHost.shaderErrorIsFragment = Shader_ErrorIsFragment;
        InitShaderFunctions();
        InitSurfaceFunctions();
    }
    void TearDown() override
    {
        if (getenv("FW_SHADER_LOG")) fprintf(stderr, "%s\n", m_Log.text.c_str());
        Shader_FreeAll();
        Surface_FreeAll();
        Code_Function_FreeAll();
        g_ScriptHost.shaderErrorName = nullptr;
        g_ScriptHost.shaderErrorIsFragment = nullptr;
        // A fatal report leaves the game ending; the next case starts anew.
        Code_Error_ResetState();
        m_Consoles.Back();
        TextureDrawTest::TearDown();
    }

    // A shader added to the table and compiled from HLSL texts.
    SShader* AddShader(const char* name, const char* vertex, const char* fragment, int kind = 1)
    {
        const char* texts[8] = {nullptr, nullptr, nullptr, nullptr, vertex, fragment, nullptr, nullptr};
        SShader* s = Shader_Add(name, kind, texts, nullptr, nullptr, 0, nullptr);
        if (!ShaderM_Compile(s) && s->errorText == nullptr) s->errorText = MemStrDup("Invalid shader");
        return s;
    }

    // Calls a built-in with real, string or array arguments.
    SValue Call(const char* name, std::vector<SValue> args)
    {
        SValue result{};
        std::memset(&result, 0, sizeof result);
        SValue_SetReal(&result, 0.0);
        const int32_t id = Code_Function_Find(name);
        EXPECT_GE(id, 0) << name;
        if (id >= 0)
            g_BuiltinFunctions.records[id].handler(&result, nullptr, nullptr, (int32_t)args.size(), args.data());
        for (SValue& a : args) SValue_Free(&a);
        return result;
    }
    double Real(const char* name, std::vector<SValue> args)
    {
        SValue r = Call(name, std::move(args));
        double d = SValue_Kind(&r) == VALUE_REAL ? r.val : (double)r.ptr;
        SValue_Free(&r);
        return d;
    }
    static SValue R(double d)
    {
        SValue v{};
        std::memset(&v, 0, sizeof v);
        SValue_SetReal(&v, d);
        return v;
    }
    static SValue S(const char* s)
    {
        SValue v{};
        std::memset(&v, 0, sizeof v);
        SValue_SetString(&v, s);
        return v;
    }
    // A one-row array of reals.
    static SValue A(const std::vector<double>& values)
    {
        SValue v{};
        std::memset(&v, 0, sizeof v);
        v.kind = VALUE_ARRAY;
        v.arr = nullptr;
        for (size_t i = 0; i < values.size(); ++i) {
            SValue e = R(values[i]);
            SValueArray_SetElement(&v, &e, (int32_t)i);
        }
        return v;
    }
    // Whether the log holds the text; the log is cleared.
    bool Logged(const char* text)
    {
        const bool found = m_Log.text.find(text) != std::string::npos;
        m_Log.text.clear();
        return found;
    }

    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};
