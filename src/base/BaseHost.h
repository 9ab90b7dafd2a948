// What the base layer needs of the layers above it: the interpreter's error
// paths, the name of the built-in being called, and the notice shown when
// memory runs out. The interpreter and the platform fill the table at
// start-up; while a member is null its front end below writes to standard
// error instead.
#pragma once

struct SBaseHost {
    // A run-time error of the running game code, as finished text.
    void (*runtimeError)(const char* message);
    // A run-time error that lets the game go on (not fatal), as finished text.
    void (*runtimeNotice)(const char* message);
    // The name of the built-in function being called.
    const char* (*currentFunctionName)();
    // The notice shown before the process ends for want of memory; it must
    // not allocate.
    void (*fatalMessage)(const char* text, const char* caption);
};
extern SBaseHost g_BaseHost;

// Formats the message (cut to 1024 bytes) and reports it as a run-time error
// of the running game code.
void Base_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports the message as a run-time error that is not fatal: the game goes on.
void Base_RuntimeNotice(const char* message);
// The built-in being called, for messages that name it; "" when unknown.
const char* Base_CurrentFunctionName();
// Shows the fatal notice; allocates nothing.
void Base_FatalMessage(const char* text, const char* caption);
// Writes "caption: text" and a line break to standard error (the caption part
// only when there is one) with plain writes, allocating nothing.
void Base_WriteToStderr(const char* caption, const char* text);
