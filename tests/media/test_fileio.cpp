// Host files by their CBM names: the P00 host names and their numbering, finding a file by
// its header, reading and writing both formats, wildcards, rename and scratch, and names
// that would leave the directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/cbmdos.h"
#include "media/fileio/fileio.h"
#include "support/tempdir.h"
#include "support/p00file.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> file_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &p, const std::vector<uint8_t> &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> data_of(size_t n, uint8_t seed)
{
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; i++) {
        d[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return d;
}

std::vector<uint8_t> read_all(fileio_info_t *info)
{
    std::vector<uint8_t> out;
    uint8_t buf[100];
    for (unsigned int n; (n = fileio_read(info, buf, sizeof buf)) > 0;) {
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::string made_name(const std::string &cbm, unsigned int type, const fs::path &dir)
{
    char *name = p00_make_host_name(cbm.c_str(), type, dir.c_str());
    std::string s = name != nullptr ? name : "(none)";
    lib_free(name);
    return s;
}

std::set<std::string> names_in(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

} // namespace

// Host names of new P00 files: cut to 16 bytes, blanks and '-' as '_', lower case made upper,
// other bytes dropped, shortened to eight characters ('_', then vowels, then letters, then
// anything, each from the end), then the lowest free number.
TEST(P00, HostNamesAndTheirNumbering)
{
    temp_dir dir;
    const struct {
        const char *cbm;
        unsigned int type;
        const char *host;
    } cases[] = {
        { "HELLO WORLD", CBMDOS_FT_PRG, "HELLWRLD.P00" },
        { "A-B D", CBMDOS_FT_PRG, "A_B_D.P00" },
        { "game", CBMDOS_FT_SEQ, "GAME.S00" },
        { "\xc1\xc2!.", CBMDOS_FT_USR, "_.U00" },             // nothing kept
        { "ABCDEFGHIJKLMNOPQRSTU", CBMDOS_FT_REL, "BCDFGHJK.R00" },  // cut to 16, then to 8
        { "1234567890 A", CBMDOS_FT_DEL, "12345678.D00" },
        { "AEIOUAEIOU", CBMDOS_FT_PRG, "AEIOUAEI.P00" },
        { "BCD EFG HIJ KLM", CBMDOS_FT_PRG, "BCDFGHJK.P00" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(made_name(c.cbm, c.type, dir.path()), c.host) << c.cbm;
    }
    EXPECT_EQ(made_name("HELLO", 5, dir.path()), "(none)");

    write_file(dir / "A_B_D.P00", {});
    EXPECT_EQ(made_name("A-B D", CBMDOS_FT_PRG, dir.path()), "A_B_D.P01");
    write_file(dir / "A_B_D.P01", {});
    EXPECT_EQ(made_name("A B-D", CBMDOS_FT_PRG, dir.path()), "A_B_D.P02");
    EXPECT_EQ(made_name("A-B D", CBMDOS_FT_SEQ, dir.path()), "A_B_D.S00");
    for (int i = 0; i < 100; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "X.P%02d", i);
        write_file(dir / name, {});
    }
    EXPECT_EQ(made_name("X", CBMDOS_FT_PRG, dir.path()), "(none)");

    const struct {
        const char *host;
        int type;
    } types[] = {
        { "game.p00", CBMDOS_FT_PRG }, { "GAME.S01", CBMDOS_FT_SEQ }, { "a.b.u42", CBMDOS_FT_USR },
        { "x.R99", CBMDOS_FT_REL },    { "x.d07", CBMDOS_FT_DEL },    { "game.px0", -1 },
        { "game.p000", -1 },           { "game.q00", -1 },           { "game", -1 },
        { "game.p0", -1 },
    };
    for (const auto &t : types) {
        EXPECT_EQ(p00_type_from_name(t.host), t.type) << t.host;
    }
}

// Reading: a P00 file is found by its header's name before the plain file of the same name,
// and reads from offset 26; a header whose magic is wrong or that is too short is passed
// over for the plain file; a header name without its zero stops at 16 bytes.
TEST(P00, OpeningForReading)
{
    temp_dir dir;
    const std::vector<uint8_t> data = data_of(300, 5);
    write_file(dir / "GAME.P00", p00_file("GAME", data));
    write_file(dir / "game", data_of(10, 9));
    fileio_info_t *info = fileio_open("GAME", dir.str().c_str(), FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW,
                                      FILEIO_COMMAND_READ, CBMDOS_FT_SEQ);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, static_cast<unsigned int>(FILEIO_FORMAT_P00));
    EXPECT_STREQ(reinterpret_cast<char *>(info->name), "GAME");
    EXPECT_EQ(info->type, static_cast<unsigned int>(CBMDOS_FT_PRG));
    EXPECT_EQ(read_all(info), data);
    fileio_close(info);

    // Only the plain format: the plain file, with the type the caller gave.
    info = fileio_open("GAME", dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, CBMDOS_FT_SEQ);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, static_cast<unsigned int>(FILEIO_FORMAT_RAW));
    EXPECT_EQ(info->type, static_cast<unsigned int>(CBMDOS_FT_SEQ));
    EXPECT_EQ(read_all(info), data_of(10, 9));
    fileio_close(info);

    // A broken header and a short file are no P00 files: the plain file is next.
    std::vector<uint8_t> broken = p00_file("GAME", data);
    broken[7] = 'X';
    write_file(dir / "GAME.P00", broken);
    std::vector<uint8_t> short_file = p00_file("GAME", {});
    short_file.resize(20);
    write_file(dir / "GAME.P01", short_file);
    info = fileio_open("GAME", dir.str().c_str(), FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format, static_cast<unsigned int>(FILEIO_FORMAT_RAW));
    fileio_close(info);
    EXPECT_EQ(fileio_open("GAME", dir.str().c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, 0), nullptr);

    // 16 name bytes and no zero after them (the terminator's place holds a byte too).
    std::vector<uint8_t> full = p00_file("ABCDEFGHIJKLMNOP", data_of(3, 1));
    full[24] = 'Q';
    full[25] = 'R';
    write_file(dir / "LONG.U00", full);
    info = fileio_open("ABCDEFGHIJKLMNOP", dir.str().c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(info->name), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(info->length, 16u);
    EXPECT_EQ(info->type, static_cast<unsigned int>(CBMDOS_FT_USR));
    EXPECT_EQ(read_all(info), data_of(3, 1));
    fileio_close(info);

    // A lower-case extension is a P00 file too; wildcards search the header names.
    write_file(dir / "other.s05", p00_file("OTHER", data_of(4, 2)));
    info = fileio_open("OT*", dir.str().c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(info->name), "OTHER");
    EXPECT_EQ(info->type, static_cast<unsigned int>(CBMDOS_FT_SEQ));
    fileio_close(info);
}

// Plain files: the CBM name in ASCII; a wildcard opens the first file that matches in byte
// order, case counting, and passes over folders; a host name is taken as it is.
TEST(P00, PlainFilesAndWildcards)
{
    temp_dir dir;
    dir.make("aaa");
    write_file(dir / "Bcd", data_of(3, 1));
    write_file(dir / "bcd", data_of(3, 2));
    write_file(dir / "bce", data_of(3, 3));
    const struct {
        const char *name;  // PETSCII: $41-$5A are the letters a-z in ASCII
        std::vector<uint8_t> data;
    } cases[] = {
        { "*", data_of(3, 1) },
        { "BC*", data_of(3, 2) },
        { "BC?", data_of(3, 2) },
        { "\xc2" "CD", data_of(3, 1) },  // shifted B: an upper-case B
        { "BCE", data_of(3, 3) },
    };
    for (const auto &c : cases) {
        fileio_info_t *info = fileio_open(c.name, dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, 2);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_STREQ(reinterpret_cast<char *>(info->name), c.name);
        EXPECT_EQ(read_all(info), c.data) << c.name;
        fileio_close(info);
    }
    EXPECT_EQ(fileio_open("AAA", dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, 2), nullptr);
    EXPECT_EQ(fileio_open("X*", dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, 2), nullptr);

    const std::string host = (dir / "bce").string();
    fileio_info_t *info = fileio_open(host.c_str(), nullptr, FILEIO_FORMAT_RAW,
                                      FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, 2);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(info->name), "BCE");  // in PETSCII
    fileio_close(info);
}

// Writing and appending in both formats: a new P00 file is its header and the data.
TEST(P00, WritingAndAppending)
{
    temp_dir dir;
    fileio_info_t *info = fileio_open("NEW FILE", dir.str().c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(fileio_write(info, data_of(40, 1).data(), 40), 40u);
    fileio_close(info);
    EXPECT_EQ(file_bytes(dir / "NEW_FILE.S00"), p00_file("NEW FILE", data_of(40, 1)));

    info = fileio_open("NEW FILE", dir.str().c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_APPEND, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(fileio_write(info, data_of(5, 2).data(), 5), 5u);
    fileio_close(info);
    std::vector<uint8_t> both = data_of(40, 1);
    const std::vector<uint8_t> more = data_of(5, 2);
    both.insert(both.end(), more.begin(), more.end());
    EXPECT_EQ(file_bytes(dir / "NEW_FILE.S00"), p00_file("NEW FILE", both));

    info = fileio_open("PLAIN", dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_WRITE, 2);
    ASSERT_NE(info, nullptr);
    fileio_write(info, data_of(7, 3).data(), 7);
    fileio_close(info);
    EXPECT_EQ(file_bytes(dir / "plain"), data_of(7, 3));
    EXPECT_EQ(fileio_open("NONE", dir.str().c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_APPEND, 2), nullptr);
    EXPECT_EQ(fileio_open("PLAIN", dir.str().c_str(), FILEIO_FORMAT_RAW, 2, 2), nullptr);  // no update mode
}

// Renaming a P00 file keeps every data byte and gives it the host name of its new CBM name;
// a new name that another file has is refused and changes nothing; plain files are renamed
// without ever replacing one.
TEST(P00, RenameKeepsDataAndRefusesTakenNames)
{
    temp_dir dir;
    const std::vector<uint8_t> data = data_of(1000, 7);
    write_file(dir / "GAME.P00", p00_file("GAME", data));
    write_file(dir / "OTHER.P00", p00_file("OTHER", data_of(2, 1)));
    EXPECT_EQ(fileio_rename("GAME", "NEW NAME", dir.str().c_str(), FILEIO_FORMAT_P00), FILEIO_FILE_OK);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{ "NEW_NAME.P00", "OTHER.P00" }));
    EXPECT_EQ(file_bytes(dir / "NEW_NAME.P00"), p00_file("NEW NAME", data));

    const std::set<std::string> before = names_in(dir.path());
    EXPECT_EQ(fileio_rename("NEW NAME", "OTHER", dir.str().c_str(), FILEIO_FORMAT_P00), FILEIO_FILE_EXISTS);
    EXPECT_EQ(fileio_rename("MISSING", "ANY", dir.str().c_str(), FILEIO_FORMAT_P00), FILEIO_FILE_FAILED);
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(file_bytes(dir / "NEW_NAME.P00"), p00_file("NEW NAME", data));

    write_file(dir / "one", data_of(3, 1));
    write_file(dir / "two", data_of(3, 2));
    EXPECT_EQ(fileio_rename("ONE", "TWO", dir.str().c_str(), FILEIO_FORMAT_RAW), FILEIO_FILE_EXISTS);
    EXPECT_EQ(file_bytes(dir / "two"), data_of(3, 2));
    EXPECT_EQ(fileio_rename("ONE", "THREE", dir.str().c_str(), FILEIO_FORMAT_RAW), FILEIO_FILE_OK);
    EXPECT_EQ(file_bytes(dir / "three"), data_of(3, 1));
}

// Scratching: a pattern removes the first P00 file it matches; a plain file goes by its
// converted name only.
TEST(P00, ScratchWithAPattern)
{
    temp_dir dir;
    write_file(dir / "GAME1.P00", p00_file("GAME1", {}));
    write_file(dir / "GAME2.P00", p00_file("GAME2", {}));
    write_file(dir / "g*", {});
    EXPECT_EQ(fileio_scratch("G*", dir.str().c_str(), FILEIO_FORMAT_P00), FILEIO_FILE_SCRATCHED);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{ "GAME2.P00", "g*" }));
    EXPECT_EQ(fileio_scratch("X*", dir.str().c_str(), FILEIO_FORMAT_P00), FILEIO_FILE_FAILED);
    EXPECT_EQ(fileio_scratch("G*", dir.str().c_str(), FILEIO_FORMAT_RAW), FILEIO_FILE_SCRATCHED);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{ "GAME2.P00" });
    EXPECT_EQ(fileio_scratch("GAME2", dir.str().c_str(), FILEIO_FORMAT_RAW), FILEIO_FILE_FAILED);
}

// Names that would leave the directory open nothing outside it; a P00 name keeps only its
// letters and digits.
TEST(P00, NamesStayInTheirDirectory)
{
    temp_dir top;
    const fs::path dir = top.make("unit");
    write_file(top / "secret", data_of(4, 1));
    for (const char *name : { "../SECRET", "..", "/ETC/PASSWD", "A/B" }) {
        EXPECT_EQ(fileio_open(name, dir.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_READ, 2), nullptr) << name;
        EXPECT_EQ(fileio_open(name, dir.c_str(), FILEIO_FORMAT_RAW, FILEIO_COMMAND_WRITE, 2), nullptr) << name;
        EXPECT_EQ(fileio_scratch(name, dir.c_str(), FILEIO_FORMAT_RAW), FILEIO_FILE_FAILED) << name;
    }
    fileio_info_t *info = fileio_open("../X", dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, 2);
    ASSERT_NE(info, nullptr);
    fileio_close(info);
    EXPECT_EQ(names_in(dir), std::set<std::string>{ "X.P00" });
    EXPECT_EQ(names_in(top.path()), (std::set<std::string>{ "secret", "unit" }));
}
