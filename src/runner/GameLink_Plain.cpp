// The plain runner carries no game: its link record stays empty. A carried
// game's executable links its own GameLink_FillRecord, which takes the place
// of this one.
#include "runner/GameLink.h"

__attribute__((weak)) void GameLink_FillRecord(SGameLinkRecord*) {}
