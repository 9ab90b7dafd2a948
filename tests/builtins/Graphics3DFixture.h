// The texture fixture with the 3D, vertex-format and vertex-buffer built-ins
// registered, the error report captured, and helpers that call built-ins by
// name and read back what the 3D builder hands on.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "graphics/TextureFixture.h"
#include "builtins/BuiltinCall.h"
#include "common/CaptureConsole.h"
#include "graphics/primitives/VertexWriter.h"
#include "graphics/3d/Scene3D.h"
#include "graphics/state/Shader.h"
#include "builtins/Register.h"
#include "graphics/3d/Graphics_3D.h"
#include "graphics/3d/Model_3D.h"
#include "graphics/state/VertexFormat.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

class Graphics3DTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        m_Consoles.To(&m_Log);
        g_ErrorDialogSwitch = false;
        Init3DFunctions();
        // Every light off and a white ambient colour, whatever an earlier
        // test in the process defined.
        g_ShaderLights = {};
        g_AmbientColour = 0xFFFFFFFFu;
        for (bool& on : g_DeviceLightOn) on = false;
        InitVertexFormatFunctions();
        InitVertexBufferFunctions();
    }
    void TearDown() override
    {
        g_CurrentRecording = nullptr;
        Model3D_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        Code_Function_FreeAll();
        m_Consoles.Back();
        TextureDrawTest::TearDown();
    }

    TestValue Call(const char* name, std::vector<TestValue> args) { return CallBuiltin(name, std::move(args)); }
    double Real(const char* name, std::vector<TestValue> args) { return CallBuiltinReal(name, std::move(args)); }
    // The reals of a one-row array result.
    std::vector<double> Array(const char* name, std::vector<TestValue> args)
    {
        TestValue r = Call(name, std::move(args));
        std::vector<double> out;
        if (SValue_Kind(&r.v) != VALUE_ARRAY || r.v.arr == nullptr || r.v.arr->rowCount < 1) return out;
        for (int i = 0; i < r.v.arr->rows[0].length; ++i) out.push_back(r.v.arr->rows[0].values[i].val);
        return out;
    }
    static TestValue Row(const std::vector<double>& values)
    {
        TestValue holder;
        for (size_t i = 0; i < values.size(); ++i) SetElement(holder, TestValue(values[i]), (int32_t)i);
        return holder;
    }
    // Whether the log holds the message since the last look; clears it.
    bool Reported(const std::string& message)
    {
        const bool found = m_Log.text.find(message) != std::string::npos;
        m_Log.text.clear();
        g_ErrorAbort = false; // a fatal report silences every later one
        g_VMHaltAll = false;
        return found;
    }
    bool NothingReported()
    {
        const bool empty = m_Log.text.find("ERROR") == std::string::npos;
        m_Log.text.clear();
        g_ErrorAbort = false;
        g_VMHaltAll = false;
        return empty;
    }

    // A format made through the built-ins from a list of add built-in names.
    int Format(std::initializer_list<const char*> adds)
    {
        Real("vertex_format_begin", {});
        for (const char* add : adds) Real(add, {});
        return (int)Real("vertex_format_end", {});
    }

    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};

// Catches what the 3D builder draws: a recording set as the current one
// takes every finished primitive instead of the screen.
struct RecordingCatcher {
    CGraphicsRecording rec;
    RecordingCatcher() { g_CurrentRecording = &rec; }
    ~RecordingCatcher() { g_CurrentRecording = nullptr; }
    const SRecordedList& Triangles() const { return rec.m_Lists[RECORDED_TRIANGLES]; }
    const SRecordedList& Lines() const { return rec.m_Lists[RECORDED_LINES]; }
    const SRecordedList& Points() const { return rec.m_Lists[RECORDED_POINTS]; }
};
