// The About box and the help texts of the Help menu: the contributors, the licence, the
// warranty and the command-line options.
#include "ui/uisettings.h"

#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "ui/lang.h"
#include "ui/uilib.h"

namespace {

// Shows the About box and four plain-text help windows. The box is described by a static template
// whose handler fills in the product and version labels once, when the dialog opens; the other
// labels carry their text in the control table. The help windows need no template: a menu command
// number selects a title, a heading and a body, which go to one text viewer. Nothing here changes
// a setting or keeps state between calls.
const char *const VERSION = "1.22";
const char *const REVISION = "472";

const char contributors_text[] =
    "Sorrel, an emulator of the C64 Direct-to-TV, was written by its team:\n"
    "\n"
    "  Emulation framework, machine and video ......... the Sorrel team, 2026\n"
    "  Sound and SID engines .......................... the Sorrel team, 2026\n"
    "  Disk drives, media and peripherals ............. the Sorrel team, 2026\n"
    "  Monitor and user interface ..................... the Sorrel team, 2026\n"
    "\n"
    "It follows the design of the KELP family of emulators.\n";

const char license_text[] =
    "Sorrel may be used, copied and shared under the terms that its authors publish\n"
    "with its source code.\n"
    "\n"
    "It comes without any warranty: see \"No warranty\" in this menu.\n";

const char warranty_text[] =
    "This program is distributed in the hope that it will be useful, but WITHOUT\n"
    "ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS\n"
    "FOR A PARTICULAR PURPOSE.\n";

int about_handler(dialog_t *d, const dialog_event_t *e)
{
    if (e->kind == DIALOG_EVENT_INIT) {
        dialog_set_text(d, UIABOUT_PRODUCT, "Sorrel");
        // The helper is given only VERSION, so a "%s" still left in the text is filled here with
        // REVISION. From "Version %s rev %s" this makes "Version 1.22 rev 472". A text without a
        // second "%s" is shown as it is.
        std::string version = uilib_text_with(821, "Version %s rev %s", VERSION);
        const size_t at = version.find("%s");
        if (at != std::string::npos) {
            version.replace(at, 2, REVISION);
        }
        dialog_set_text(d, UIABOUT_VERSION, version.c_str());
        dialog_set_text(d, UIABOUT_BASED_ON, (std::string(lang_text("Based on KELP")) + " " + VERSION).c_str());
    }
    return 0;
}

// The three labels with an id start empty because about_handler sets them; rows with id 0 are
// never addressed from code.
const dialog_control_t about_controls[] = {
    {UIABOUT_PRODUCT, DIALOG_LABEL, 0, "", 10, 10, 380, 16, 0, 0},
    {UIABOUT_VERSION, DIALOG_LABEL, 0, "", 10, 30, 380, 14, 0, 0},
    {UIABOUT_BASED_ON, DIALOG_LABEL, 0, "", 10, 48, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "An emulator of the C64 Direct-to-TV", 10, 72, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Copyright (C) 2026 the Sorrel team", 10, 96, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Machine, video and sound: the Sorrel team, 2026", 10, 114, 380, 14, 0, 0},
    {0, DIALOG_LABEL, 0, "Drives, media and user interface: the Sorrel team, 2026", 10, 132, 380, 14, 0, 0},
};

const dialog_template_t about_dialog = {
    UIABOUT_DIALOG, 0, "About Sorrel", 400, 150, about_controls,
    static_cast<int>(sizeof about_controls / sizeof about_controls[0]), about_handler,
};

} // namespace

void uiabout_dialog(host_window_t *owner)
{
    uisettings_run(owner, &about_dialog, nullptr);
}

// The case numbers are the menu's command ids and must stay in step with it. A command not listed
// here does nothing.
void uiabout_help_text(host_window_t *owner, int command)
{
    switch (command) {
    case 248:
        ui_show_text(owner, uilib_text(837, "Sorrel contributors").c_str(), uilib_text(845, "Who made what?").c_str(),
                     lang_text(contributors_text));
        break;
    case 249:
        ui_show_text(owner, uilib_text(853, "License").c_str(), uilib_text(853, "License").c_str(), lang_text(license_text));
        break;
    case 250:
        ui_show_text(owner, uilib_text(861, "No warranty!").c_str(),
                     uilib_text(869, "KELP is distributed WITHOUT ANY WARRANTY!").c_str(), lang_text(warranty_text));
        break;
    case 251: {
        // The options text is built anew for this call and belongs to it, so it is released once
        // the viewer returns. A null result is shown as an empty text.
        char *options = cmdline_options_string();
        ui_show_text(owner, uilib_text(381, "Command line options").c_str(),
                     uilib_text(389, "Which command line options are available?").c_str(),
                     options != nullptr ? options : "");
        lib_free(options);
        break;
    }
    default:
        break;
    }
}
