// Palettes and the text palette files (*.kpl): lines of four hexadecimal numbers (red,
// green, blue, dither), '#' comments and blank lines.
#include "video/palette.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/sysfile.h"
#include "framework/util.h"

// Builds colour palettes in memory and moves them to and from text files. A load parses into a
// scratch palette of the target's size and copies the colours over only once the whole file has
// been accepted, so a bad file leaves the target as it was. A save writes the entry names as '#'
// lines, which the loader skips, so the names in the target survive a load. Parse errors go to
// palette_log, which holds LOG_ERR until palette_init has run, so that call belongs before the
// first load.
static log_t palette_log = LOG_ERR;

void palette_init(void)
{
    palette_log = log_open("Palette");
}

palette_t *palette_create(unsigned int num_entries, const char *const *entry_names)
{
    // The caller owns the result and releases it with palette_free, which also frees the name
    // copies made below.
    auto *p = static_cast<palette_t *>(lib_malloc(sizeof(palette_t)));
    p->num_entries = num_entries;
    // At least one record is allocated, so entries is a real array even with zero entries. The
    // zeroing also leaves the names null when entry_names is null; otherwise palette_free would
    // free garbage.
    p->entries = static_cast<palette_entry_t *>(
        lib_calloc(num_entries > 0 ? num_entries : 1, sizeof(palette_entry_t)));
    if (entry_names != nullptr) {
        for (unsigned int i = 0; i < num_entries; i++) {
            p->entries[i].name = entry_names[i] != nullptr ? lib_strdup(entry_names[i]) : nullptr;
        }
    }
    return p;
}

void palette_free(palette_t *p)
{
    if (p == nullptr) {
        return;
    }
    // The names go first, as they can only be reached through the entries array.
    for (unsigned int i = 0; i < p->num_entries; i++) {
        lib_free(p->entries[i].name);
    }
    lib_free(p->entries);
    lib_free(p);
}

int palette_set_entry(palette_t *p, unsigned int number, uint8_t red, uint8_t green,
                      uint8_t blue, uint8_t dither)
{
    // Valid numbers run from 0 to num_entries - 1. The dither value is stored as given; the loader
    // checks its range beforehand.
    if (p == nullptr || number >= p->num_entries) {
        return -1;
    }
    p->entries[number].red = red;
    p->entries[number].green = green;
    p->entries[number].blue = blue;
    p->entries[number].dither = dither;
    return 0;
}

static const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t') {
        p++;
    }
    return p;
}

// Reads the file into a palette of the target's size; 0 or -1 (the messages are logged).
static int palette_load_core(FILE *f, const char *file_name, palette_t *tmp_palette)
{
    char buf[1024];
    int line_num = 0;
    unsigned int entry_num = 0;
    int read_any = 0;

    for (;;) {
        // A negative length ends the loop. Comments and blank lines still count in line_num, so
        // the messages name the line an editor would show.
        const int len = util_get_line(buf, sizeof(buf), f);
        if (len < 0) {
            break;
        }
        read_any = 1;
        line_num++;
        // Only a '#' in the first column makes a comment; an indented one goes on to the number
        // parser.
        if (buf[0] == '#') {
            continue;
        }
        const char *p = skip_blanks(buf);
        if (*p == '\0') {
            continue;
        }
        long values[4];
        for (int i = 0; i < 4; i++) {
            p = skip_blanks(p);
            const char *end = nullptr;
            // The end of the line is tested first, so a line with three numbers is reported here.
            // After each number p moves to its end: "FF 80 00 F" gives 255, 128, 0 and 15.
            if (*p == '\0' || util_string_to_long(p, &end, 16, &values[i]) < 0) {
                log_error(palette_log, "%s, %d: number expected.", file_name, line_num);
                return -1;
            }
            // Colours go up to ff but the dither only to f: in "10 10 10 10" the first three pass
            // and the fourth, 16, is refused. This is also why the casts to uint8_t below lose
            // nothing.
            if (values[i] < 0 || (i < 3 && values[i] > 0xff) || (i == 3 && values[i] > 0xf)) {
                log_error(palette_log, "%s, %d: invalid value %lx.", file_name, line_num,
                          static_cast<unsigned long>(static_cast<uint32_t>(values[i])));
                return -1;
            }
            p = end;
        }
        if (*skip_blanks(p) != '\0') {
            log_error(palette_log, "%s, %d: garbage at end of line.", file_name, line_num);
            return -1;
        }
        if (entry_num >= tmp_palette->num_entries) {
            log_error(palette_log, "%s: too many entries, %d expected.", file_name,
                      static_cast<int>(tmp_palette->num_entries));
            return -1;
        }
        if (palette_set_entry(tmp_palette, entry_num, static_cast<uint8_t>(values[0]),
                              static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]),
                              static_cast<uint8_t>(values[3]))
            < 0) {
            log_error(palette_log, "Failed to set palette entry.");
            return -1;
        }
        entry_num++;
    }

    // Without this test an empty file would pass for a palette of zero entries.
    if (!read_any) {
        log_error(palette_log, "Could not read from palette file.");
        return -1;
    }
    if (entry_num < tmp_palette->num_entries) {
        log_error(palette_log, "%s: too few entries, %d found, %d expected.", file_name,
                  static_cast<int>(entry_num), static_cast<int>(tmp_palette->num_entries));
        return -1;
    }
    return 0;
}

int palette_load(const char *file_name, palette_t *palette_return)
{
    if (file_name == nullptr || palette_return == nullptr) {
        return -1;
    }
    char *complete_path = nullptr;
    FILE *f = sysfile_open(file_name, &complete_path, "rt");
    // The name is tried as given before the extension is added, on a copy because file_name
    // belongs to the caller.
    if (f == nullptr) {
        char *tmp = lib_strdup(file_name);
        util_add_extension(&tmp, "kpl");
        f = sysfile_open(tmp, &complete_path, "rt");
        lib_free(tmp);
        if (f == nullptr) {
            return -1;
        }
    }
    log_message(palette_log, "Loading palette `%s'.", complete_path);
    lib_free(complete_path);

    palette_t *tmp_palette = palette_create(palette_return->num_entries, nullptr);
    const int rc = palette_load_core(f, file_name, tmp_palette);
    std::fclose(f);
    if (rc < 0) {
        palette_free(tmp_palette);
        return -1;
    }
    // Copied field by field, because a whole-record copy would replace the target's own name
    // pointer with the scratch palette's null.
    for (unsigned int i = 0; i < tmp_palette->num_entries; i++) {
        palette_entry_t *d = &palette_return->entries[i];
        const palette_entry_t *s = &tmp_palette->entries[i];
        d->red = s->red;
        d->green = s->green;
        d->blue = s->blue;
        d->dither = s->dither;
    }
    palette_free(tmp_palette);
    return 0;
}

int palette_save(const char *file_name, const palette_t *palette)
{
    FILE *f = std::fopen(file_name, "w");
    if (f == nullptr) {
        return -1;
    }
    std::fprintf(f, "#\n# Kelp Palette file\n#\n");
    std::fprintf(f, "# Syntax:\n# Red Green Blue Dither\n#\n\n");
    for (unsigned int i = 0; i < palette->num_entries; i++) {
        const palette_entry_t *e = &palette->entries[i];
        // The widths match the loader's limits: 255, 128, 0 and 15 become "FF 80 00 F".
        std::fprintf(f, "# %s\n%02X %02X %02X %01X\n\n", e->name != nullptr ? e->name : "",
                     e->red, e->green, e->blue, e->dither);
    }
    // A failed write is reported like a failed close, so nothing is lost unnoticed.
    const int write_error = std::ferror(f);
    const int rc = std::fclose(f);
    return write_error ? -1 : rc;
}
