// The media-file command: stops a running movie recording, or asks for a file name with a
// graphics output driver (and, for the movie recorder, its format, codecs and bit rates) and
// saves a screenshot (or starts a movie) of the main window's picture there. The driver
// chosen last is offered again.
#pragma once

void ui_media_file_dialog(void);
// The selector's hook and its controls, for tests (the name is the selector's UILIB_NAME).
#define MEDIA_FILE_DIALOG 120
#define MEDIA_FILE_DRIVER 145
#define MEDIA_FILE_FORMAT 146
#define MEDIA_FILE_AUDIO_CODEC 147
#define MEDIA_FILE_VIDEO_CODEC 148
#define MEDIA_FILE_AUDIO_BITRATE 149
#define MEDIA_FILE_VIDEO_BITRATE 150
