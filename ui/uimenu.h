// The main menu and its commands: the menu of each interface language as data, the
// accelerators, the tables that bind a command to a boolean setting (toggles) or to one value
// of a setting (value lists), the check and enable marks set when a menu opens, and the
// dispatch of a command id (from the menu as the id, from an accelerator as 65536 + id):
// first the machine's handler, then the fixed set of generic commands, then the tables.
//
// A command whose module is not built yet is disabled in the menu, and reports so on the
// status line when its accelerator is pressed; it never does nothing in silence. What is
// built is one table of modules (uimenu_commands.cpp): a module's landing switches its row on.
#pragma once

#include <string>
#include <vector>

struct host_window_t;
struct host_menu_t;
struct host_menu_item_t;

#define UIMENU_ACCELERATOR 65536

// A toggle row: a boolean setting and its command.
struct ui_menu_toggle_t {
    const char *name;
    int command;
};

// The machine's handler: 1 when it took the command (nothing else acts on it then), 0 when
// it is none of its business. available: 1 when it can act on the command now, 0 when the
// command is its own but not built yet, -1 when not its own.
struct ui_machine_commands_t {
    int (*command)(int command, host_window_t *window);
    int (*available)(int command);
};

// ---- The menus (uimenu.cpp) --------------------------------------------------------------
void uimenu_init(void);                           // the menus of the current language
void uimenu_shutdown(void);
void ui_reload_menus(void);                       // after a language change: every window
void uimenu_attach(host_window_t *window);        // the current menu on the window
const host_menu_t *uimenu_current(void);
// The item with the command id in the current menu (NULL when the menu has none).
const host_menu_item_t *uimenu_find(int command);
// The label of a command as the current menu shows it ("" when it has none).
std::string uimenu_label(int command);
// The check and enable marks of every item (what a menu shows when it opens).
void uimenu_set_marks(void);

// ---- The commands (uimenu_commands.cpp) -----------------------------------------------------
// Calls set_check for every item the toggle tables, value lists and language table mark.
void uimenu_marks_of_tables(void (*set_check)(int command, int checked));
// ---- (the rest of uimenu_commands.cpp) -----------------------------------------------------
void ui_register_machine_command_handler(const ui_machine_commands_t *handler); // kept; NULL: none
void ui_register_machine_toggles(const ui_menu_toggle_t *table);  // ended by a NULL name
// Dispatches a command (the menu's id or 65536 + id from an accelerator).
void uimenu_command(int command, host_window_t *window);
// Tells on the status line that the command cannot act in this build.
void uimenu_unavailable(int command);
// 1 when the command can act now (its item is enabled), 0 otherwise.
int uimenu_command_available(int command);
// A key pressed with Alt (and maybe Ctrl, Shift): the accelerator's command, or 0.
int uimenu_accelerator(int keynum, int alt, int ctrl, int shift);
// The menu opened: marks, no speed evaluation for the time it is open, mouse released.
void uimenu_enter_menu_loop(host_window_t *window);

// The accelerator table, for tests and the menu's key hints.
struct ui_accelerator_t {
    int keynum;
    int ctrl;
    int command;
};
const std::vector<ui_accelerator_t> &uimenu_accelerators(void);
