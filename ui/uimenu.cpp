// The main menu of each interface language as data, built into the host's menu records,
// and the marks set when a menu opens. Only English and German have a menu of their own;
// the other languages show the English one. Only the English menu has the flash submenu.
#include "ui/uimenu.h"

#include <functional>
#include <memory>

#include "framework/resources.h"
#include "framework/translate.h"
#include "system/host.h"
#include "ui/fullscreen.h"
#include "ui/ui.h"

namespace {

// One line of a menu: its depth (0 the menu bar's menus, 1 their items, 2 a submenu's),
// its command id (0: a submenu whose items follow one level deeper; -1: a separator) and
// its label.
struct menu_line_t {
    int depth;
    int id;
    // A '&' comes before the label's mnemonic letter and a tab separates the label from its key
    // hint; uimenu_label removes both. It is null for a separator.
    const char *text;
};
// A separator at depth d. The id -1 keeps it apart from a submenu line, whose id is 0, and the
// null text marks it in the built record.
#define SEP(d) {d, -1, nullptr}

// The order and depth of the lines make the tree: a line with id 0 takes the deeper lines right
// after it as its submenu. "Attach &disk image" at depth 1 is followed by four lines at depth 2,
// so its submenu has four items. A new id also needs a row in the command tables or a machine
// handler that takes it, or else its item is disabled.
const menu_line_t menu_en[] = {
    {0, 0, "&File"},
    {1, 105, "&Autostart disk image..."},
    SEP(1),
    {1, 0, "Attach &disk image"},
    {2, 112, "Drive &8\tAlt+8"}, {2, 113, "Drive &9\tAlt+9"}, {2, 114, "Drive 1&0\tAlt+0"}, {2, 115, "Drive &11\tAlt+1"},
    {1, 0, "D&etach disk image"},
    {2, 119, "Drive &8"}, {2, 120, "Drive &9"}, {2, 121, "Drive 1&0"}, {2, 122, "Drive &11"}, SEP(2), {2, 123, "&All\tAlt+A"},
    {1, 0, "DTV flash &rom image"},
    {2, 124, "Attach &flash rom image"}, {2, 125, "&Detach flash rom image"}, {2, 126, "&Create new flash rom image"},
    {1, 0, "&Flip list"},
    {2, 224, "&Add current image\tAlt+I"}, {2, 225, "&Remove current image\tAlt+K"},
    {2, 226, "Attach &next image\tAlt+N"}, {2, 227, "Attach &previous image\tAlt+B"}, SEP(2),
    {2, 228, "&Load flip list"}, {2, 229, "&Save flip list"},
    SEP(1),
    {1, 103, "&Pause\tAlt+Pause"},
    {1, 212, "&Monitor\tAlt+M"},
    {1, 0, "&Reset"},
    {2, 106, "&Hard\tCtrl+Alt+R"}, {2, 107, "&Soft\tAlt+R"}, SEP(2),
    {2, 108, "Drive #&8"}, {2, 109, "Drive #&9"}, {2, 110, "Drive #1&0"}, {2, 111, "Drive #&11"},
    SEP(1),
    {1, 101, "E&xit\tAlt+X"},

    {0, 0, "Sna&pshot"},
    {1, 166, "Load snapshot &image..."}, {1, 167, "Save sna&pshot image..."},
    {1, 215, "&Load quicksnapshot image\tAlt+L"}, {1, 214, "&Save quicksnapshot image\tAlt+S"},
    SEP(1),
    {1, 170, "Start/Stop &Recording History"}, {1, 171, "Start/Stop Pl&ayback History"},
    {1, 176, "Set Recording Milestone\tAlt+G"}, {1, 177, "Return to Milestone\tAlt+H"},
    {1, 0, "Recording start mode"},
    {2, 172, "&Save new snapshot"}, {2, 173, "&Load existing snapshot"}, {2, 174, "Start with &reset"},
    {2, 175, "Overwrite &Playback"},
    {1, 169, "Select History files/directory"},
    SEP(1),
    {1, 168, "Save/stop media file...\tAlt+C"},
    SEP(1),
    {1, 333, "Record Sound..."}, {1, 334, "Stop Sound Recording"},
    SEP(1),
    {1, 178, "Netplay (experimental)..."},

    {0, 0, "&Options"},
    {1, 0, "&Refresh rate"},
    {2, 183, "&Auto"}, {2, 184, "1/&1"}, {2, 185, "1/&2"}, {2, 186, "1/&3"}, {2, 187, "1/&4"}, {2, 188, "1/&5"},
    {2, 189, "1/&6"}, {2, 190, "1/&7"}, {2, 191, "1/&8"}, {2, 192, "1/&9"}, {2, 193, "1/1&0"},
    {1, 0, "&Maximum Speed"},
    {2, 195, "&200%"}, {2, 196, "&100%"}, {2, 197, "&50%"}, {2, 198, "&20%"}, {2, 199, "1&0%"},
    {2, 200, "No &limit"}, SEP(2), {2, 201, "&Custom"},
    {1, 202, "&Warp mode\tAlt+W"},
    SEP(1),
    {1, 254, "Fullscreen\tAlt+D"}, {1, 255, "Always on Top"},
    SEP(1),
    {1, 132, "Video &cache"}, {1, 128, "&Double size"}, {1, 129, "Dou&ble scan"}, {1, 262, "PAL Emulation"},
    {1, 270, "Scale2x"},
    SEP(1),
    {1, 237, "Swap &Joystick\tAlt+J"},
    SEP(1),
    {1, 127, "&Sound playback"},
    SEP(1),
    {1, 130, "&True drive emulation"}, {1, 131, "&True flash filesystem"}, {1, 247, "&Virtual device traps"},
    SEP(1),
    {1, 0, "Vide&o standard"},
    {2, 206, "&PAL-G"}, {2, 207, "&NTSC-M"},
    SEP(1),
    {1, 238, "Emulator &Identification"}, {1, 241, "&PS/2 mouse emulation"}, {1, 240, "&Grab mouse events\tAlt+Q"},

    {0, 0, "S&ettings"},
    {1, 263, "&Video settings..."}, {1, 182, "&Peripheral settings..."}, {1, 133, "&Drive settings..."},
    {1, 203, "VIC-II settings..."}, {1, 209, "&Joystick settings..."}, {1, 282, "&Keyboard settings..."},
    {1, 210, "S&ound settings..."}, {1, 257, "S&ID settings..."}, {1, 277, "&ROM settings..."},
    {1, 265, "RA&M settings..."}, {1, 335, "&C64DTV settings..."},
    SEP(1),
    {1, 179, "&Save current settings"}, {1, 180, "&Load saved settings"}, {1, 181, "Set de&fault settings"},
    SEP(1),
    {1, 253, "Save settings on e&xit"}, {1, 256, "&Confirm on exit"},

    {0, 0, "&Language"},
    {1, 288, "&English"}, {1, 289, "&German"}, {1, 290, "&French"}, {1, 291, "&Hungarian"},
    {1, 292, "&Italian"}, {1, 293, "&Dutch"}, {1, 294, "&Polish"}, {1, 295, "&Swedish"},

    {0, 0, "&Help"},
    {1, 102, "&About..."},
    SEP(1),
    {1, 251, "Command line &options"},
    SEP(1),
    {1, 248, "&Contributors"}, {1, 249, "&License"}, {1, 250, "No &warranty"},
};

// The German menu: the same ids and structure without the flash submenu.
const menu_line_t menu_de[] = {
    {0, 0, "&Datei"},
    {1, 105, "&Autostart Diskimage..."},
    SEP(1),
    {1, 0, "&Diskimage einlegen"},
    {2, 112, "Laufwerk &8\tAlt+8"}, {2, 113, "Laufwerk &9\tAlt+9"}, {2, 114, "Laufwerk 1&0\tAlt+0"},
    {2, 115, "Laufwerk &11\tAlt+1"},
    {1, 0, "Diskimage &entfernen"},
    {2, 119, "Laufwerk &8"}, {2, 120, "Laufwerk &9"}, {2, 121, "Laufwerk 1&0"}, {2, 122, "Laufwerk &11"}, SEP(2),
    {2, 123, "&Alle\tAlt+A"},
    {1, 0, "&Fliplist"},
    {2, 224, "Aktuelles Image &hinzuf\xc3\xbcgen\tAlt+I"}, {2, 225, "Aktuelles Image &entfernen\tAlt+K"},
    {2, 226, "&N\xc3\xa4" "chstes Image einlegen\tAlt+N"}, {2, 227, "&Vorheriges Image einlegen\tAlt+B"}, SEP(2),
    {2, 228, "Fliplist &laden"}, {2, 229, "Fliplist &speichern"},
    SEP(1),
    {1, 103, "&Pause\tAlt+Pause"},
    {1, 212, "&Monitor\tAlt+M"},
    {1, 0, "&Reset"},
    {2, 106, "&Hart\tCtrl+Alt+R"}, {2, 107, "&Weich\tAlt+R"}, SEP(2),
    {2, 108, "Laufwerk #&8"}, {2, 109, "Laufwerk #&9"}, {2, 110, "Laufwerk #1&0"}, {2, 111, "Laufwerk #&11"},
    SEP(1),
    {1, 101, "&Beenden\tAlt+X"},

    {0, 0, "S&napshot"},
    {1, 166, "Snapshot &laden..."}, {1, 167, "Snapshot &speichern..."},
    {1, 215, "Schnellsnapshot l&aden\tAlt+L"}, {1, 214, "Schnellsnapshot s&peichern\tAlt+S"},
    SEP(1),
    {1, 170, "&Aufnahme starten/stoppen"}, {1, 171, "&Wiedergabe starten/stoppen"},
    {1, 176, "Meilenstein setzen\tAlt+G"}, {1, 177, "Zum Meilenstein zur\xc3\xbc" "ckkehren\tAlt+H"},
    {1, 0, "Aufnahme Startmodus"},
    {2, 172, "&Neuen Snapshot speichern"}, {2, 173, "&Existierenden Snapshot laden"},
    {2, 174, "Mit &Reset starten"}, {2, 175, "&Wiedergabe \xc3\xbc" "berschreiben"},
    {1, 169, "Verzeichnis der Aufnahme w\xc3\xa4hlen"},
    SEP(1),
    {1, 168, "Mediendatei speichern/stoppen...\tAlt+C"},
    SEP(1),
    {1, 333, "Tonaufnahme..."}, {1, 334, "Tonaufnahme stoppen"},
    SEP(1),
    {1, 178, "Netplay (experimentell)..."},

    {0, 0, "&Optionen"},
    {1, 0, "&Wiederholrate"},
    {2, 183, "&Automatisch"}, {2, 184, "1/&1"}, {2, 185, "1/&2"}, {2, 186, "1/&3"}, {2, 187, "1/&4"},
    {2, 188, "1/&5"}, {2, 189, "1/&6"}, {2, 190, "1/&7"}, {2, 191, "1/&8"}, {2, 192, "1/&9"}, {2, 193, "1/1&0"},
    {1, 0, "&Maximale Geschwindigkeit"},
    {2, 195, "&200%"}, {2, 196, "&100%"}, {2, 197, "&50%"}, {2, 198, "&20%"}, {2, 199, "1&0%"},
    {2, 200, "&Keine Grenze"}, SEP(2), {2, 201, "&Benutzerdefiniert"},
    {1, 202, "&Warp Modus\tAlt+W"},
    SEP(1),
    {1, 254, "Vollbild\tAlt+D"}, {1, 255, "Immer im Vordergrund"},
    SEP(1),
    {1, 132, "Video &Cache"}, {1, 128, "&Doppelte Gr\xc3\xb6\xc3\x9f" "e"}, {1, 129, "Doppelte &Zeilen"},
    {1, 262, "PAL Emulation"}, {1, 270, "Scale2x"},
    SEP(1),
    {1, 237, "&Joystick tauschen\tAlt+J"},
    SEP(1),
    {1, 127, "&Tonausgabe"},
    SEP(1),
    {1, 130, "&Pr\xc3\xa4zise Floppy Emulation"}, {1, 131, "Echtes &Flash Dateisystem"},
    {1, 247, "&Virtuelle Ger\xc3\xa4te Traps"},
    SEP(1),
    {1, 0, "Video &Standard"},
    {2, 206, "&PAL-G"}, {2, 207, "&NTSC-M"},
    SEP(1),
    {1, 238, "Emulator &Identifikation"}, {1, 241, "&PS/2 Maus Emulation"}, {1, 240, "&Mausereignisse abfangen\tAlt+Q"},

    // "Extras" where the English menu has "Settings": "Einstellungen" would leave no room for
    // "Hilfe" in the menu bar of a window as wide as the picture.
    {0, 0, "E&xtras"},
    {1, 263, "&Video Einstellungen..."}, {1, 182, "&Peripherie Einstellungen..."},
    {1, 133, "&Floppy Einstellungen..."}, {1, 203, "VIC-II Einstellungen..."},
    {1, 209, "&Joystick Einstellungen..."}, {1, 282, "&Tastatur Einstellungen..."},
    {1, 210, "&Sound Einstellungen..."}, {1, 257, "S&ID Einstellungen..."}, {1, 277, "&ROM Einstellungen..."},
    {1, 265, "RA&M Einstellungen..."}, {1, 335, "&C64DTV Einstellungen..."},
    SEP(1),
    {1, 179, "Einstellungen &speichern"}, {1, 180, "Einstellungen &laden"},
    {1, 181, "&Standard Einstellungen wiederherstellen"},
    SEP(1),
    {1, 253, "Einstellungen beim &Beenden speichern"}, {1, 256, "Beenden &best\xc3\xa4tigen"},

    {0, 0, "&Sprache"},
    {1, 288, "&Englisch"}, {1, 289, "&Deutsch"}, {1, 290, "&Franz\xc3\xb6sisch"}, {1, 291, "&Ungarisch"},
    {1, 292, "&Italienisch"}, {1, 293, "&Niederl\xc3\xa4ndisch"}, {1, 294, "&Polnisch"}, {1, 295, "&Schwedisch"},

    {0, 0, "&Hilfe"},
    {1, 102, "\xc3\x9c" "&ber..."},
    SEP(1),
    {1, 251, "&Kommandozeilen Optionen"},
    SEP(1),
    {1, 248, "&Mitwirkende"}, {1, 249, "&Lizenz"}, {1, 250, "&Keine Garantie"},
};

// The built menu: the records the host reads, with the storage behind them.
struct built_menu_t {
    // Each list sits in its own heap block. build holds a pointer to its list while nested calls
    // append more lists here, and that pointer must survive the growth of the outer vector.
    std::vector<std::unique_ptr<std::vector<host_menu_item_t>>> lists;
    // The submenu pointers in the items and the bar pointer point at these records, so they too
    // are allocated one by one and live as long as the whole built menu.
    std::vector<std::unique_ptr<host_menu_t>> menus;
    // Points at one of the records in menus, the one made by the outermost build call; it owns
    // nothing.
    host_menu_t *bar = nullptr;
};
// The menu in use, shared by all windows it is attached to. It is null before uimenu_init and
// after uimenu_shutdown. Replacing it frees the former records, so they must first be taken off
// the windows or kept alive elsewhere.
std::unique_ptr<built_menu_t> current;

// Builds the menu of the lines from `at` at `depth` until a line above that depth.
host_menu_t *build(built_menu_t &m, const menu_line_t *lines, size_t count, size_t &at, int depth)
{
    // The list is stored before the loop because the nested calls below add their own lists to the
    // same vector.
    m.lists.push_back(std::make_unique<std::vector<host_menu_item_t>>());
    std::vector<host_menu_item_t> *items = m.lists.back().get();
    std::vector<host_menu_t *> subs;
    while (at < count && lines[at].depth >= depth) {
        const menu_line_t &l = lines[at++];
        // A separator gets id 0 in the record instead of -1, so a test for id > 0 passes over
        // separators and submenu heads alike.
        host_menu_item_t item{l.id < 0 ? nullptr : l.text, l.id < 0 ? 0 : l.id, nullptr, 0, 1};
        // The test is on the line's id and not the record's, since a separator's record has id 0
        // as well and would otherwise swallow the lines that follow it.
        if (l.id == 0) {
            item.submenu = build(m, lines, count, at, depth + 1);
        }
        items->push_back(item);
    }
    m.menus.push_back(std::make_unique<host_menu_t>());
    host_menu_t *menu = m.menus.back().get();
    // The address of the array is taken after the last push_back, because a growing vector moves
    // its records. From here on the list must not change its length; its records may still be
    // changed in place, as the marks are.
    menu->items = items->data();
    menu->count = static_cast<int>(items->size());
    return menu;
}

// Visits the items depth first, a submenu's head before its items. The callback also gets
// separators (null text) and submenu heads (id 0), so it has to filter for itself. A null menu
// gives no calls, which lets callers pass uimenu_current() before a menu is built.
void walk(const host_menu_t *menu, const std::function<void(host_menu_item_t &)> &f)
{
    for (int i = 0; menu != nullptr && i < menu->count; i++) {
        // The menu record shows its items as const, but they lie in the non-const vectors filled
        // by build, so writing the marks through this cast is well defined.
        host_menu_item_t &item = const_cast<host_menu_item_t &>(menu->items[i]);
        f(item);
        if (item.submenu != nullptr) {
            walk(item.submenu, f);
        }
    }
}

} // namespace

// Can be called again to rebuild in another language. The new menu is complete before it replaces
// `current`, and that replacement frees the former one; ui_reload_menus therefore moves the old
// menu out first, while windows still have it.
void uimenu_init(void)
{
    const bool german = translate_language_index() == 1;
    const menu_line_t *lines = german ? menu_de : menu_en;
    // The counts are of lines, not bytes, and come from the arrays themselves, so lines can be
    // added to either menu without a change here.
    const size_t count = german ? sizeof menu_de / sizeof menu_de[0] : sizeof menu_en / sizeof menu_en[0];
    auto m = std::make_unique<built_menu_t>();
    size_t at = 0;
    // No line has a depth below 0, so this outermost call reads the table to its end and returns
    // the bar.
    m->bar = build(*m, lines, count, at, 0);
    current = std::move(m);
    // This has to come after the assignment above: the marks are written into the menu that
    // uimenu_current() returns.
    uimenu_set_marks();
}

// Takes the menu off all windows before the records are freed, so that no window is left with a
// pointer to freed items. A later uimenu_attach would build the menu again.
void uimenu_shutdown(void)
{
    for (int i = 0; i < ui_window_count(); i++) {
        host_window_set_menu(ui_window_at(i), nullptr);
    }
    current.reset();
}

// The old menu is moved into a local variable, so uimenu_init finds `current` empty and frees
// nothing. The old records go when this function returns, after the loop over the windows.
void ui_reload_menus(void)
{
    // The old menu stays until every window has the new one.
    std::unique_ptr<built_menu_t> old = std::move(current);
    uimenu_init();
    for (int i = 0; i < ui_window_count(); i++) {
        // In fullscreen the window has no menu; it gets the new one when it leaves.
        if (!fullscreen_is_active()) {
            uimenu_attach(ui_window_at(i));
        }
    }
}

// Builds the menu on first use, so a window may be given its menu before anyone has called
// uimenu_init. All windows get the same bar, and a mark set in it holds for all of them.
void uimenu_attach(host_window_t *window)
{
    if (current == nullptr) {
        uimenu_init();
    }
    host_window_set_menu(window, current->bar);
}

// The pointer is good until the next uimenu_init, ui_reload_menus or uimenu_shutdown; look it up
// again rather than keep it.
const host_menu_t *uimenu_current(void)
{
    return current != nullptr ? current->bar : nullptr;
}

// Takes the menu's id, without the 65536 of an accelerator. The result points into the built menu
// and is freed with it, so it must not be kept across a language change.
const host_menu_item_t *uimenu_find(int command)
{
    const host_menu_item_t *found = nullptr;
    // The walk cannot be stopped early, so the test for a null `found` is what makes the first
    // match in menu order win.
    walk(uimenu_current(), [&](host_menu_item_t &item) {
        if (found == nullptr && item.id == command && item.text != nullptr) {
            found = &item;
        }
    });
    return found;
}

// Gives the plain words of an item: "Drive &8\tAlt+8" becomes "Drive 8", and "1/1&0" becomes
// "1/10". A command without an item, such as 104, gives an empty string, for which the caller
// needs its own wording.
std::string uimenu_label(int command)
{
    const host_menu_item_t *item = uimenu_find(command);
    if (item == nullptr) {
        return "";
    }
    std::string label;
    for (const char *p = item->text; *p != '\0' && *p != '\t'; p++) {
        if (*p != '&') {
            label += *p;
        }
    }
    return label;
}

namespace {

// The marks of the tables and of pause and language; the rest keep their check marks.
void set_check(int command, int checked)
{
    // A command that has no item in the current menu is passed over without notice. The tables
    // rely on this, as they also name ids that no menu shows, such as 65738 and 208.
    walk(uimenu_current(), [&](host_menu_item_t &item) {
        if (item.id == command && item.submenu == nullptr) {
            item.checked = checked ? 1 : 0;
        }
    });
}

} // namespace

// Runs once after a build and again when a menu opens. Enabling and checking are separate passes:
// the first asks whether a command can act, the others read the present settings. An item may thus
// be disabled and still keep a check mark.
void uimenu_set_marks(void)
{
    walk(uimenu_current(), [](host_menu_item_t &item) {
        // Separators and submenu heads have id 0 and are left as build made them; asking for the
        // availability of id 0 would disable every submenu.
        if (item.submenu == nullptr && item.id > 0) {
            item.enabled = uimenu_command_available(item.id);
        }
    });
    uimenu_marks_of_tables(set_check);
    // Pause is a state of the user interface and has no row in the toggle tables, so its mark is
    // set here on its own.
    set_check(103, ui_is_paused());
}
