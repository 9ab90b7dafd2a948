// The start-up and shutdown steps that the entry function runs around the
// main loop, and the run globals' set-up and release.
#pragma once

// Fills the host tables of the layers below that the app itself serves (the
// loader's chunk readers and the orientations it reports). Main_InitRunner
// calls it first.
void App_InstallHosts();
// True when every host table that start-up fills has all its members; prints
// "start-up: the <table> host has no <member>" for each empty one.
bool App_CheckHosts();
// One-time initialisation before the game is loaded; true on success.
bool Main_InitRunner();
// Loads the game, opens the window, prepares the game and starts the run
// (g_Running becomes 1). A start-up that stops early leaves g_Running at 0.
void Main_Start();
// Fills the window's host table: the input layer's handlers, and the pause
// event of the platform built-ins when the window loses the focus.
void App_InstallWindowHost();
// Opens the main window at the game's size, with its display name as the
// caption and its start-up flags (the general chunk's settings).
void Main_CreateWindow();
// Frees every subsystem's tables, the window and the interpreter.
void Main_FreeAll();
// The process-exit teardown of the global tables, the last safety net after
// the runs' own shutdown: each table is emptied and its memory freed, in the
// reverse of the order in which the tables are set up (the physics joints
// first, the declared globals last). Copes with tables that are empty or
// were never made, and may run more than once.
void Main_ExitTeardown();
// Fills the debugger link's host table (g_DebugLinkHost): picking instances
// with the mouse, the game structure, the dumps, breakpoint places, restart.
void Main_InstallDebugLinkHost();
// Fills the frame's host table (g_FrameHost) with the built-ins' per-step
// ticks and the first steps of the asynchronous stage.
void Main_InstallFrameHost();
