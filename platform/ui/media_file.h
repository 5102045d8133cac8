// The media-file command: stops a running movie recording, or asks for a graphics output
// driver and a file name and saves a screenshot (or starts a movie) of the main window's
// picture there. The driver chosen last is offered again.
#pragma once

void ui_media_file_dialog(void);
// The dialog's template id and its controls, for tests.
#define MEDIA_FILE_DIALOG 120
#define MEDIA_FILE_DRIVER 145
#define MEDIA_FILE_NAME 1150
