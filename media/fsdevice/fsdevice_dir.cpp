// The listing of a host folder as LOAD"$" returns it: a BASIC program with a header line of
// the folder's name, one line per file (its CBM name and type as the host-file layer sees
// them, its size in blocks of 254 bytes) or folder (DIR), and "0 BLOCKS FREE.". Every line
// fits the 259 bytes of a host path: a longer name is cut.
#include <cstring>
#include <string>
#include <vector>

#include "framework/hostfs.h"
#include "framework/util.h"
#include "media/cbmdos.h"
#include "media/charset.h"
#include "media/fsdevice/fsdevice.h"
#include "media/fsdevice/fsdevice_internal.h"

namespace {

constexpr size_t line_buffer = 259;            // the longest host path
constexpr size_t header_bytes = 2 + 2 + 2 + 1 + 1 + 1 + 1 + 4 + 1 + 1;  // all but the name
constexpr size_t file_line_bytes = 2 + 2 + 3 + 1 + 1 + 1 + 3 + 1 + 1;   // all but the name
constexpr unsigned int line_length = 31;       // from the link to the end of the text

struct line_t {
    std::vector<uint8_t> *out;
    size_t start;

    void byte(uint8_t b) { out->push_back(b); }
    void text(const std::string &s)
    {
        for (char c : s) {
            byte(static_cast<uint8_t>(c));
        }
    }
    void blanks(size_t n)
    {
        while (n-- > 0) {
            byte(' ');
        }
    }
    void link_and_number(unsigned int number)
    {
        start = out->size();
        byte(1);
        byte(1);
        byte(static_cast<uint8_t>(number & 0xff));
        byte(static_cast<uint8_t>(number >> 8));
    }
    void pad_and_end()
    {
        while (out->size() - start < line_length) {
            byte(' ');
        }
        byte(0);
    }
};

std::string petscii_of(const std::string &ascii)
{
    std::string s = ascii;
    charset_convert_string(s.data(), CONVERT_TO_PETSCII);
    return s;
}

// What a host entry is in the listing: its CBM name, type and blocks; false for an entry
// that is not shown.
struct entry_t {
    std::string name;  // PETSCII
    bool folder;
    unsigned int type;
    unsigned int blocks;
    bool writable;
};

bool describe(unsigned int unit, const std::string &path, const char *host_name, entry_t *e)
{
    if (std::strcmp(host_name, ".") == 0 || std::strcmp(host_name, "..") == 0) {
        return false;
    }
    const std::string full = util_join_path(path, host_name);
    uint32_t size = 0;
    unsigned int is_folder = 0;
    const bool known = hostfs_stat(full.c_str(), &size, &is_folder) == 0;
    e->folder = known && is_folder != 0;
    e->writable = hostfs_access(full.c_str(), 2) == 0;
    if (e->folder) {
        if (fsdevice_hide_cbm_files(unit)) {
            return false;
        }
        e->name = petscii_of(host_name);
        e->type = 0;
        e->blocks = 0;
        return true;
    }
    fileio_info_t *info = fileio_open(host_name, path.c_str(), fsdevice_read_formats(unit),
                                      FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    if (info == nullptr) {
        return false;
    }
    e->name.assign(reinterpret_cast<const char *>(info->name), info->length);
    e->type = info->type;
    fileio_close(info);
    const unsigned int blocks = known ? (size + 253u) / 254u : 0;
    e->blocks = blocks > 65535 ? 65535 : blocks;
    return true;
}

void file_line(std::vector<uint8_t> *out, const entry_t &e)
{
    line_t l{ out, 0 };
    l.link_and_number(e.blocks);
    l.blanks((e.blocks < 1000) + (e.blocks < 100) + (e.blocks < 10));
    l.byte('"');
    const std::string name = e.name.substr(0, line_buffer - file_line_bytes);
    l.text(name);
    l.byte('"');
    if (name.size() < 16) {
        l.blanks(16 - name.size());
    }
    if (e.folder) {
        l.text(" DIR");
    } else {
        l.byte(e.blocks == 0 ? '*' : ' ');
        const char *type = cbmdos_filetype_get(e.type);
        l.text(type != nullptr ? type : "???");
    }
    if (!e.writable) {
        l.byte('<');
    }
    l.pad_and_end();
}

} // namespace

bool fsdevice_match(const std::string &pattern, const std::string &name)
{
    size_t p = 0, n = 0;
    while (p < pattern.size()) {
        const char c = pattern[p];
        if (c == '*') {
            if (p + 1 == pattern.size()) {
                return true;
            }
            const size_t next = name.find(pattern[p + 1], n);
            if (next == std::string::npos) {
                return false;
            }
            n = next;
            p++;
            continue;
        }
        if (n >= name.size() || (c != '?' && c != name[n])) {
            return false;
        }
        p++;
        n++;
    }
    return n == name.size();
}

std::vector<uint8_t> fsdevice_listing(unsigned int unit, const std::string &host_path, const std::string &shown_name,
                                      const std::string &pattern)
{
    std::vector<uint8_t> out = { 0x01, 0x04 };
    line_t header{ &out, 0 };
    header.link_and_number(0);
    header.byte(0x12);
    header.byte('"');
    // The end of a long path tells the most.
    std::string name = petscii_of(shown_name);
    if (name.size() > line_buffer - header_bytes) {
        name = name.substr(name.size() - (line_buffer - header_bytes));
    }
    header.text(name);
    if (name.size() < 16) {
        header.blanks(16 - name.size());
    }
    header.byte('"');
    header.text(" KELP ");
    header.byte(0);

    hostfs_dir_t *dir = hostfs_opendir(host_path.c_str());
    if (dir != nullptr) {
        for (const char *host_name; (host_name = hostfs_readdir(dir)) != nullptr;) {
            entry_t e{};
            if (!describe(unit, host_path, host_name, &e)) {
                continue;
            }
            if (!pattern.empty() && !fsdevice_match(pattern, e.name)) {
                continue;
            }
            file_line(&out, e);
        }
        hostfs_closedir(dir);
    }

    line_t last{ &out, 0 };
    last.link_and_number(0);
    last.text("BLOCKS FREE.");
    last.blanks(13);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    return out;
}
