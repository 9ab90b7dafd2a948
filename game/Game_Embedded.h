// The carried game's data file, written at build time and compiled into the
// executable as constant data.
#pragma once

#include <cstdint>

extern const uint8_t g_GameEmbeddedData[];
extern const uint32_t g_GameEmbeddedSize;

struct SGameLinkRecord;
// The carried game's link record: its embedded data file, compiled scripts
// and the references they need resolved (Game_Link.cpp).
void GameLink_FillRecord(SGameLinkRecord* record);
