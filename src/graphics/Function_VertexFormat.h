// The vertex-format built-ins: begin a format, add its elements, end it.
#pragma once

// Registers the vertex-format built-ins.
void InitVertexFormatFunctions();
