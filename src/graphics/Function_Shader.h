// The shader built-ins: selecting a shader, finding its uniforms and
// samplers, and writing uniform values.
#pragma once

// Registers the shader built-ins.
void InitShaderFunctions();
