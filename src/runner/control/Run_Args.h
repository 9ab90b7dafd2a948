// The arguments of the run as the game sees them: every token of the command
// line in order, and the text a launch link handed over. The command line
// (app/CommandLine.h) fills them; parameter_count, parameter_string and the
// launch-arguments built-in read them.
#pragma once

// At most this many tokens are kept in g_CommandArgs; later ones are still
// applied as options but not listed.
constexpr int COMMAND_MAX_ARGS = 100;

struct SCommandArgs {
    int count;
    char* args[COMMAND_MAX_ARGS];
};

// Every token read, in order. Each is an owned block.
extern SCommandArgs g_CommandArgs;
// The text behind "fwplayer:" or "fwplayer://" on the command line, or null.
// Owned block.
extern char* g_LaunchArgs;

// Appends a copy of token to g_CommandArgs; nothing once it is full.
void Run_AppendCommandArg(const char* token);
// Frees every token of g_CommandArgs and empties it.
void Run_ClearCommandArgs();
