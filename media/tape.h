// The tape unit: attaching tape images.
#pragma once

int tape_image_attach(unsigned int unit, const char *name);
// A recorded or received attach (or, with an empty or NULL name, detach).
void tape_image_event_playback(unsigned int unit, const char *name);
// Creates an empty TAP file; 0 or -1.
int tape_image_create(const char *name);
void tape_shutdown(void);
