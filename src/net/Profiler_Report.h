// The profiler's text report: the recorder (base/Profiler.h) started with a
// dump file, and the report of what it recorded, with the names of the
// scripts and built-ins behind the samples.
#pragma once

#include <string>

// Starts the recorder with `dumpFileName` (see CProfiler::Init) and lets it
// write the report every `intervalSeconds` seconds.
void Profiler_Init(const char* dumpFileName, int intervalSeconds);

// Writes the report of g_Profiler to its dump file, making its missing
// folders. False, with the reason in *error when it is given, when the file
// could not be written; true when it was, or when there is no dump file.
bool Profiler_Dump(std::string* error = nullptr);
