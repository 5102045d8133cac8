// The file selector's styles, the filter table and the ring of the filters chosen last: a
// style gives the selector its folder setting, a file name (its own setting or the name
// chosen last in the style), its preview and its hook; the offered filters come from a mask
// of the table's bits, the highest bit at the top, and the one preselected is the newest in
// the ring that the mask offers.
#include "ui/uilib.h"

#include <string>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "media/diskimage/diskformat.h"
#include "media/image_contents.h"

namespace {

// Contents readers: the listing in its upper-case form, or NULL when the file is no readable
// image of the kind.
char *read_tape(const char *path)
{
    return image_contents_read_string(IMAGE_CONTENTS_TAPE, path, 0, 0);
}

char *read_disk(const char *path)
{
    return image_contents_read_string(IMAGE_CONTENTS_DISK, path, 0, 0);
}

char *read_any(const char *path)
{
    return image_contents_read_string(IMAGE_CONTENTS_AUTO, path, 0, 0);
}

struct style_t {
    char *(*reader)(const char *path);
    const ui_file_hook_t *hook;
    const char *folder_setting;
    const char *file_setting;
};

const style_t styles[UILIB_SELECTOR_STYLES] = {
    {nullptr, nullptr, "InitialDefaultDir", nullptr},
    {read_tape, &uilib_tape_hook, "InitialTapeDir", nullptr},
    {read_disk, &uilib_disk_hook, "InitialDiskDir", nullptr},
    {read_any, &uilib_disk_hook, "InitialAutostartDir", nullptr},
    {nullptr, nullptr, "InitialCartDir", nullptr},
    {nullptr, nullptr, "InitialSnapshotDir", nullptr},
    {nullptr, nullptr, "EventSnapshotDir", "EventStartSnapshot"},
    {nullptr, nullptr, "EventSnapshotDir", "EventEndSnapshot"},
};

// The names chosen last in each style (empty: none).
std::string remembered[UILIB_SELECTOR_STYLES];

// The filters chosen last: eight bits, written at the position, which then moves on.
const int RING_SIZE = 8;
unsigned int ring[RING_SIZE];
int ring_position;

std::string setting_text(const char *name)
{
    const char *value = nullptr;
    if (name == nullptr || resources_get_string(name, &value) < 0 || value == nullptr) {
        return std::string();
    }
    return value;
}

// The list position (1 the top) of the newest filter in the ring that the list offers.
int preselected(const std::vector<ui_filter_t> &filters)
{
    for (int k = 1; k <= RING_SIZE; k++) {
        const unsigned int bit = ring[(ring_position - k + RING_SIZE) % RING_SIZE];
        for (size_t i = 0; bit != 0 && i < filters.size(); i++) {
            if (filters[i].bit == bit) {
                return static_cast<int>(i) + 1;
            }
        }
    }
    return 1;
}

// The disk filter's patterns: every extension of the formats the selector offers.
const char *disk_patterns(void)
{
    static const std::string patterns = [] {
        std::string list;
        for (const diskformat_t &f : diskformat_all()) {
            for (const char *extension : f.extensions) {
                if (f.offered && extension != nullptr) {
                    list += (list.empty() ? "*." : ";*.") + std::string(extension);
                }
            }
        }
        return list;
    }();
    return patterns.c_str();
}

} // namespace

const std::vector<ui_filter_t> &uilib_filters(void)
{
    static const std::vector<ui_filter_t> table = {
        {UILIB_FILTER_ALL, 997, "All files (*.*)", "*.*"},
        {UILIB_FILTER_ZIP, 1037, "Zipped files (*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z)",
         "*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z"},
        {UILIB_FILTER_PALETTE, 1005, "KELP palette files (*.kpl)", "*.kpl"},
        {UILIB_FILTER_SNAPSHOT, 1013, "KELP snapshot files (*.ksf)", "*.ksf"},
        {UILIB_FILTER_DISK, 1021, "Disk image files (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)",
         disk_patterns()},
        {UILIB_FILTER_TAPE, 1029, "Tape image files (*.t64;*.tap)", "*.t64;*.tap"},
        {UILIB_FILTER_CRT, 1045, "CRT cartridge image files (*.crt)", "*.crt"},
        {UILIB_FILTER_BIN, 1053, "Raw cartridge image files (*.bin)", "*.bin"},
        {UILIB_FILTER_FLIPLIST, 1061, "KELP flip list files (*.kfl)", "*.kfl"},
        {UILIB_FILTER_ROMSET_FILE, 1069, "KELP romset files (*.krs)", "*.krs"},
        {UILIB_FILTER_ROMSET_ARCHIVE, 1077, "KELP romset archives (*.kra)", "*.kra"},
        {UILIB_FILTER_KEYMAP, 1085, "KELP keymap files (*.kkm)", "*.kkm"},
        {UILIB_FILTER_PRGP00, 1389, "Commodore emulator files (*.prg;*.p00)", "*.prg;*.p00"},
    };
    return table;
}

char *ui_select_file(host_window_t *owner, const char *title, unsigned int filter_mask, int mode, int style,
                     int *image_index, const char *readonly_setting)
{
    if (style < 0 || style >= UILIB_SELECTOR_STYLES) {
        style = UILIB_SELECTOR_STYLE_DEFAULT;
    }
    const style_t &st = styles[style];
    ui_file_request_t request;
    request.owner = owner;
    request.title = title != nullptr ? title : "";
    request.mode = mode;
    request.folder = uilib_style_folder(style);
    request.name = st.file_setting != nullptr ? setting_text(st.file_setting) : remembered[style];
    // The offered filters, the highest bit at the top.
    for (const ui_filter_t &f : uilib_filters()) {
        if ((filter_mask & f.bit) != 0) {
            request.filters.insert(request.filters.begin(), f);
        }
    }
    request.filter_position = preselected(request.filters);
    request.reader = st.reader;
    request.hook = st.hook;
    request.image_index = image_index;
    request.readonly_setting = readonly_setting;

    const int chosen = ui_file_request_run(&request);

    // The filter shown last goes into the ring, chosen or cancelled.
    const size_t position = static_cast<size_t>(request.filter_position - 1);
    ring[ring_position] = position < request.filters.size() ? request.filters[position].bit : 0;
    ring_position = (ring_position + 1) % RING_SIZE;
    if (!chosen) {
        return nullptr;
    }
    char *name = nullptr;
    util_fname_split(request.path.c_str(), nullptr, &name);
    if (st.file_setting != nullptr) {
        resources_set_string(st.file_setting, name != nullptr ? name : "");
    }
    remembered[style] = name != nullptr ? name : "";
    lib_free(name);
    uilib_style_folder_chosen(style, request.path.c_str());
    return lib_strdup(request.path.c_str());
}

std::string uilib_style_folder(int style)
{
    return style >= 0 && style < UILIB_SELECTOR_STYLES ? setting_text(styles[style].folder_setting) : std::string();
}

void uilib_style_folder_chosen(int style, const char *path)
{
    if (style < 0 || style >= UILIB_SELECTOR_STYLES || path == nullptr) {
        return;
    }
    char *directory = nullptr;
    util_fname_split(path, &directory, nullptr);
    resources_set_string(styles[style].folder_setting, directory != nullptr ? directory : "");
    lib_free(directory);
}

char *ui_select_file_plain(host_window_t *owner, const char *title, unsigned int filter_mask, int mode, int style)
{
    return ui_select_file(owner, title, filter_mask, mode, style, nullptr, nullptr);
}

void ui_browse_into_item(dialog_t *dialog, const char *title, unsigned int filter_mask, int mode, int control)
{
    char *path = ui_select_file_plain(nullptr, title, filter_mask, mode, UILIB_SELECTOR_STYLE_DEFAULT);
    if (path != nullptr) {
        dialog_set_text(dialog, control, path);
        lib_free(path);
    }
}

void uilib_shutdown(void)
{
    for (std::string &name : remembered) {
        name.clear();
        name.shrink_to_fit();
    }
    for (unsigned int &bit : ring) {
        bit = 0;
    }
    ring_position = 0;
}

std::vector<unsigned int> uilib_filter_ring(void)
{
    std::vector<unsigned int> bits;
    for (int k = 1; k <= RING_SIZE; k++) {
        bits.push_back(ring[(ring_position - k + RING_SIZE) % RING_SIZE]);
    }
    return bits;
}

const char *uilib_remembered_name(int style)
{
    return style >= 0 && style < UILIB_SELECTOR_STYLES ? remembered[style].c_str() : "";
}
