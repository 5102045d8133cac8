// Fliplists: the four rings of disk image names, their file format, and the setting
// FliplistName that loads a fliplist file into all rings.
#include "media/fliplist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/attach.h"
#include "system/sys.h"

namespace {

// Keeps a ring of image names for each disk unit and steps through it to change disks. The unit
// and name of the last attached image are remembered, and a separate call turns them into a ring
// entry; stepping moves a ring's head and attaches the entry it then points at. ring_of checks a
// unit before its ring is used, while log_ring leaves that check to its caller. Loading replaces
// the rings, on request or through the FliplistName setting, whose setter reads the file at once.
constexpr int first_unit = 8;
constexpr int num_units = 4;
constexpr char file_header[] = "# Kelp fliplist file";
constexpr size_t line_size = 1024;  // a line is read up to 1023 characters

struct entry_t {
    std::string name;
    int unit;
};

// A ring in order from the current entry (index head) following the next entries: the
// entry after index i is i + 1, the one before it i - 1, both wrapping round.
struct ring_t {
    std::vector<entry_t> entries;
    // Is 0 whenever the ring is empty. An insert leaves the index alone and puts the new entry at
    // it: A, B, C with head 1 becomes A, X, B, C, so X is current, with B next and A before it.
    size_t head = 0;

    bool empty() const { return entries.empty(); }
    // Both steps divide by the size, so the ring must not be empty. prev adds the size first
    // because the index is unsigned: with 3 entries, 0 gives (0 + 3 - 1) % 3 = 2.
    size_t next(size_t i) const { return (i + 1) % entries.size(); }
    size_t prev(size_t i) const { return (i + entries.size() - 1) % entries.size(); }
    // The new entry goes in between the current one and the one before it, and becomes
    // the current one.
    void insert(entry_t e) { entries.insert(entries.begin() + static_cast<long>(head), std::move(e)); }
    void clear()
    {
        entries.clear();
        head = 0;
    }
};

ring_t rings[num_units];
char *last_attached_name = nullptr;
int last_attached_unit = -1;  // -1: no unit
char *fliplist_file_name = nullptr;
char *default_name = nullptr;

bool valid_unit(int unit)
{
    return unit >= first_unit && unit < first_unit + num_units;
}

// The ring of a unit 8-11; NULL (with a log line naming the operation) for any other.
ring_t *ring_of(int unit, const char *what)
{
    if (!valid_unit(unit)) {
        log_error(LOG_DEFAULT, "Fliplist: %s: unit %d is not a disk unit 8-11.", what, unit);
        return nullptr;
    }
    return &rings[unit - first_unit];
}

// The unit must be valid already, since the index is not checked here. The loop tests its
// condition last, so a ring of one entry is listed once, with itself as both neighbours.
void log_ring(int unit)
{
    const ring_t &ring = rings[unit - first_unit];
    log_message(LOG_DEFAULT, "Fliplist[%d] contains:", unit);
    if (ring.empty()) {
        log_message(LOG_DEFAULT, "\tnothing");
        return;
    }
    size_t i = ring.head;
    do {
        const entry_t &e = ring.entries[i];
        log_message(LOG_DEFAULT, "\tUnit %d %s (n: %s, p:%s)", e.unit, e.name.c_str(),
                    ring.entries[ring.next(i)].name.c_str(), ring.entries[ring.prev(i)].name.c_str());
        i = ring.next(i);
    } while (i != ring.head);
}

// The line without its line end and trailing blanks.
void strip_trailing_space(char *line)
{
    size_t n = std::strlen(line);
    while (n > 0 && std::isspace(static_cast<unsigned char>(line[n - 1]))) {
        n--;
    }
    line[n] = 0;
}

int set_fliplist_file_name(const char *value, void *)
{
    // The file is read only when util_string_set gives 0. The result of the load is ignored, so
    // the setting is accepted even if the file is missing or is no fliplist.
    if (util_string_set(&fliplist_file_name, value != nullptr ? value : "") == 0) {
        fliplist_load_list(FLIPLIST_ALL_UNITS, fliplist_file_name, 0);
    }
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    { "-flipname", SET_RESOURCE, 1, nullptr, nullptr, "FliplistName", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_THE_FLIP_LIST_FILE_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

int fliplist_resources_init(void)
{
    lib_free(default_name);
    // The name outlives this call because the table points at it; fliplist_shutdown or the next
    // init releases it.
    default_name = sys_default_fliplist_name();
    const resource_string_t resources[] = {
        { "FliplistName", default_name != nullptr ? default_name : "", RESOURCE_EVENT_NONE, nullptr,
          &fliplist_file_name, set_fliplist_file_name, nullptr },
        RESOURCE_STRING_LIST_END
    };
    return resources_register_string(resources);
}

int fliplist_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void fliplist_shutdown(void)
{
    for (ring_t &ring : rings) {
        ring.clear();
    }
    // The name of the last attached image is not released here but by fliplist_free_last_attached.
    lib_free(fliplist_file_name);
    fliplist_file_name = nullptr;
    lib_free(default_name);
    default_name = nullptr;
}

void fliplist_set_last_attached(unsigned int unit, const char *filename)
{
    last_attached_unit = static_cast<int>(unit);
    util_string_set(&last_attached_name, filename);
}

void fliplist_free_last_attached(void)
{
    lib_free(last_attached_name);
    last_attached_name = nullptr;
}

void fliplist_add_last_attached(void)
{
    if (last_attached_name == nullptr || *last_attached_name == 0) {
        return;
    }
    ring_t *ring = ring_of(last_attached_unit, "add");
    if (ring == nullptr) {
        return;
    }
    log_message(LOG_DEFAULT, "Adding `%s' to fliplist[%d]", last_attached_name, last_attached_unit);
    ring->insert({ last_attached_name, last_attached_unit });
    log_ring(last_attached_unit);
}

void fliplist_remove(int unit, const char *)
{
    ring_t *ring = ring_of(unit, "remove");
    if (ring == nullptr || ring->empty()) {
        return;
    }
    const std::string name = ring->entries[ring->head].name;
    ring->entries.erase(ring->entries.begin() + static_cast<long>(ring->head));
    // After the erase the head index already names the following entry. Only when the last one
    // went must it wrap: A, B, C with head 2 leaves A, B and head 0.
    if (ring->head >= ring->entries.size()) {
        ring->head = 0;
    }
    log_message(LOG_DEFAULT, "Removing `%s' from fliplist[%d]", name.c_str(), unit);
    log_ring(unit);
}

void fliplist_attach_head(int unit, int direction)
{
    ring_t *ring = ring_of(unit, "attach");
    if (ring == nullptr || ring->empty()) {
        return;
    }
    // The head moves before the attach, so the next call goes on from the new entry. In a ring of
    // one entry both directions attach that same entry again.
    ring->head = direction ? ring->next(ring->head) : ring->prev(ring->head);
    const entry_t &e = ring->entries[ring->head];
    file_system_attach_disk(static_cast<unsigned int>(e.unit), e.name.c_str());
}

void fliplist_log_contents(int unit)
{
    if (ring_of(unit, "contents") != nullptr) {
        log_ring(unit);
    }
}

int fliplist_save_list(int unit, const char *filename)
{
    if (filename == nullptr || *filename == 0) {
        return -1;
    }
    int from = first_unit;
    int to = first_unit + num_units - 1;
    if (unit != FLIPLIST_ALL_UNITS) {
        if (ring_of(unit, "save") == nullptr) {
            return -1;
        }
        from = to = unit;
    }
    std::string text;
    for (int u = from; u <= to; u++) {
        const ring_t &ring = rings[u - first_unit];
        if (ring.empty()) {
            continue;
        }
        if (text.empty()) {
            text = std::string(file_header) + "\n\n";
        }
        text += "UNIT " + std::to_string(u) + "\n";
        size_t i = ring.head;
        do {
            text += ring.entries[i].name + "\n";
            i = ring.next(i);
        } while (i != ring.head);
    }
    // With nothing to save, an existing file of that name is left as it is.
    if (text.empty()) {
        return 0;
    }
    return hostfs_write_replacing(filename, text.data(), text.size()) == 0 ? 0 : -1;
}

int fliplist_load_list(int unit, const char *filename, int attach)
{
    if (filename == nullptr || *filename == 0) {
        return -1;
    }
    if (unit != FLIPLIST_ALL_UNITS && ring_of(unit, "load") == nullptr) {
        return -1;
    }
    FILE *f = std::fopen(filename, "r");
    if (f == nullptr) {
        return -1;
    }
    char line[line_size];
    // Compares the header's own characters without its closing zero, so any line end may follow.
    // The rings are cleared only after this test, so a refused file leaves them untouched.
    if (std::fgets(line, sizeof line, f) == nullptr
        || std::strncmp(line, file_header, sizeof file_header - 1) != 0) {
        log_message(LOG_DEFAULT, "File %s is not a fliplist file", filename);
        std::fclose(f);
        return -1;
    }

    const bool all = unit == FLIPLIST_ALL_UNITS;
    if (all) {
        for (ring_t &ring : rings) {
            ring.clear();
        }
    } else {
        rings[unit - first_unit].clear();
    }

    int current = all ? -1 : unit;
    bool skipping = false;  // after a "UNIT" line of no disk unit, until the next one
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "UNIT ", 5) == 0) {
            // Loading into one unit ignores the sections: the entries of every unit in the file
            // land in that one ring.
            if (!all) {
                continue;
            }
            // Text that is no number gives 0 and is skipped like any other unit outside 8-11.
            // Meanwhile current keeps the last good unit.
            const long n = std::strtol(line + 5, nullptr, 10);
            skipping = n < first_unit || n >= first_unit + num_units;
            if (skipping) {
                log_error(LOG_DEFAULT, "Fliplist file %s: unit %ld is not a disk unit 8-11, its entries are skipped.",
                          filename, n);
            } else {
                current = static_cast<int>(n);
            }
            continue;
        }
        strip_trailing_space(line);
        if (line[0] == 0 || line[0] == '#' || skipping) {
            continue;
        }
        if (current < 0) {
            log_message(LOG_DEFAULT, "Fliplist has inconsistent view for unit, assuming 8.\n");
            current = first_unit;
        }
        // Each line becomes the current entry in turn, so the last one read ends up current: lines
        // A, B, C give the ring C, B, A.
        rings[current - first_unit].insert({ line, current });
    }
    std::fclose(f);

    // This is still -1 when all rings were asked for and the file gave neither a disk unit nor an
    // entry to place, hence the check before the attach.
    last_attached_unit = current;
    if (all) {
        for (int u = first_unit; u < first_unit + num_units; u++) {
            log_ring(u);
        }
    } else {
        log_ring(unit);
    }
    if (attach && valid_unit(current)) {
        fliplist_attach_head(current, 1);
    }
    return 0;
}
