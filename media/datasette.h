// The datasette's transport commands as events.
#pragma once

#include <cstdint>

// Applies a 4-byte recorded or received datasette command.
void datasette_event_playback(uint32_t offset, void *data);

// Commands played so far, for tests.
int datasette_event_playback_count(void);
