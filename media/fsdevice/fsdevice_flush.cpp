// The commands of the file-system device, run when a transfer to channel 15 ends: memory
// read, the folder commands CD (CD← goes up), MD and RD and their '/' forms, UI, I, rename
// and scratch. Each reports its own result on the error channel. The unit's current folder
// changes only inside the unit's own folder; the process's working directory never does.
#include <cerrno>
#include <string>

#include "framework/hostfs.h"
#include "framework/util.h"
#include "media/cbmdos.h"
#include "media/charset.h"
#include "media/fsdevice/fsdevice.h"
#include "media/fsdevice/fsdevice_internal.h"
#include "media/vdrive/vdrive.h"

namespace {

// Compared with the raw command byte, before any conversion to ASCII.
constexpr uint8_t left_arrow = 0x5f;

// Converts character by character over the full length, so a NUL byte does not end the conversion
// early.
std::string ascii_of(const std::string &petscii)
{
    std::string s;
    for (char c : petscii) {
        s += static_cast<char>(charset_petscii_to_ascii_char(static_cast<uint8_t>(c), 0));
    }
    return s;
}

// Changes A to Z alone, whatever the locale; used for the second spelling change_folder tries.
std::string lower(std::string s)
{
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Reads the error the last host call left, so it has to be asked before another host call can
// change it.
bool permission_error(void)
{
    return hostfs_errno_is(HOSTFS_ERRNO_ACCES) || hostfs_errno_is(HOSTFS_ERRNO_PERM);
}

// A name of a command without its drive part ("0:").
std::string without_drive(const std::string &name)
{
    // "0:NAME" gives "NAME" and "NAME" stays as it is. "0:" gives an empty name, which the callers
    // answer with a syntax error.
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Works on a local folder list and assigns it to the unit after the last check, so a CD that fails
// leaves the current folder as it was.
int change_folder(unsigned int unit, fsdevice_unit_t *u, const std::string &argument)
{
    if (argument.empty()) {
        return CBMDOS_IPE_SYNTAX;  // no folder without a name
    }
    std::vector<std::string> folder;
    if (!fsdevice_resolve(u, argument, &folder)) {
        return CBMDOS_IPE_BAD_NAME;
    }
    uint32_t size = 0;
    unsigned int is_folder = 0;
    std::string path = fsdevice_host_path(unit, folder);
    // The lower-case spelling is tried when the name as given does not exist. If that does not
    // resolve, path keeps the first spelling and the check below reports it.
    if (hostfs_stat(path.c_str(), &size, &is_folder) != 0 && fsdevice_resolve(u, lower(argument), &folder)) {
        path = fsdevice_host_path(unit, folder);
    }
    // A path that exists but is no folder fails below without a host error. An old errno would
    // then turn "not found" into "permission".
    errno = 0;
    if (hostfs_stat(path.c_str(), &size, &is_folder) != 0 || !is_folder) {
        return permission_error() ? CBMDOS_IPE_PERMISSION : CBMDOS_IPE_NOT_FOUND;
    }
    // Mode 1 is X_OK in POSIX, for a folder the right to enter it.
    if (hostfs_access(path.c_str(), 1) != 0) {
        return CBMDOS_IPE_PERMISSION;
    }
    u->folder = folder;
    return CBMDOS_IPE_OK;
}

int make_folder(unsigned int unit, const std::string &argument)
{
    if (argument.empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (!fsdevice_name_is_safe(argument)) {
        return CBMDOS_IPE_BAD_NAME;
    }
    // The tests below tell the causes apart by the error this call leaves, so no other host call
    // may come between.
    if (hostfs_mkdir(util_join_path(fsdevice_current_path(unit), argument).c_str()) == 0) {
        return CBMDOS_IPE_OK;
    }
    if (hostfs_errno_is(HOSTFS_ERRNO_NOENT)) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    if (permission_error()) {
        return CBMDOS_IPE_PERMISSION;
    }
    if (hostfs_errno_is(HOSTFS_ERRNO_EXIST)) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    return CBMDOS_IPE_INVAL;
}

int remove_folder(unsigned int unit, const std::string &argument)
{
    if (argument.empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (!fsdevice_name_is_safe(argument)) {
        return CBMDOS_IPE_BAD_NAME;
    }
    if (hostfs_remove(util_join_path(fsdevice_current_path(unit), argument).c_str()) == 0) {
        return CBMDOS_IPE_OK;
    }
    if (permission_error()) {
        return CBMDOS_IPE_PERMISSION;
    }
    // Whatever is neither a permission problem nor a missing name is reported as a folder that is
    // not empty.
    return hostfs_errno_is(HOSTFS_ERRNO_NOENT) ? CBMDOS_IPE_NOT_FOUND : CBMDOS_IPE_NOT_EMPTY;
}

// "/:folder" changes to it; "/:name,xxxx,C" makes it.
int partition(unsigned int unit, fsdevice_unit_t *u, bool has_argument, const std::string &argument)
{
    if (!has_argument) {
        return CBMDOS_IPE_SYNTAX;
    }
    const size_t comma = argument.find(',');
    if (comma == std::string::npos) {
        return change_folder(unit, u, argument);
    }
    // After the name come a comma, four bytes that are not looked at, a comma and C in either
    // case, seven characters in all. In "new,abcd,c" the comma is at 3 and the size is 10, with
    // ',' at 8 and 'c' at 9. The size is tested first, which keeps both indexes in range.
    if (argument.size() == comma + 7 && argument[comma + 5] == ',' && (argument[comma + 6] | 0x20) == 'c') {
        return make_folder(unit, argument.substr(0, comma));
    }
    return CBMDOS_IPE_SYNTAX;
}

// R:new=old, both in PETSCII.
int rename_file(unsigned int unit, const std::string &argument)
{
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        return CBMDOS_IPE_SYNTAX;
    }
    // Each side may have its own drive part: "0:new=0:old" gives "new" and "old".
    const std::string new_name = without_drive(argument.substr(0, equals));
    const std::string old_name = without_drive(argument.substr(equals + 1));
    if (new_name.empty() || old_name.empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    // The check looks at the ASCII forms, while the host-file layer below is given the PETSCII
    // names.
    if (!fsdevice_name_is_safe(ascii_of(new_name)) || !fsdevice_name_is_safe(ascii_of(old_name))) {
        return CBMDOS_IPE_BAD_NAME;
    }
    // The old name goes first here, the reverse of the command's order.
    switch (fileio_rename(old_name.c_str(), new_name.c_str(), fsdevice_current_path(unit).c_str(),
                          fsdevice_read_formats(unit))) {
        case FILEIO_FILE_OK: return CBMDOS_IPE_OK;
        case FILEIO_FILE_EXISTS: return CBMDOS_IPE_FILE_EXISTS;
        case FILEIO_FILE_PERMISSION: return CBMDOS_IPE_PERMISSION;
        default: return CBMDOS_IPE_NOT_FOUND;
    }
}

int scratch_file(unsigned int unit, const std::string &argument)
{
    const std::string name = without_drive(argument);
    if (name.empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (!fsdevice_name_is_safe(ascii_of(name))) {
        return CBMDOS_IPE_BAD_NAME;
    }
    errno = 0;
    if (fileio_scratch(name.c_str(), fsdevice_current_path(unit).c_str(), fsdevice_read_formats(unit))
        == FILEIO_FILE_SCRATCHED) {
        // Success has a code of its own, not CBMDOS_IPE_OK, so the error channel confirms the
        // scratch.
        return CBMDOS_IPE_DELETED;
    }
    return permission_error() ? CBMDOS_IPE_PERMISSION : CBMDOS_IPE_NOT_FOUND;
}

// Finds the command by its word before the colon and returns the code for the error channel. The
// order of the tests matters: whole words come before the one-letter forms, or "rd:name" would be
// taken for a rename.
int run_command(vdrive_t *vdrive, fsdevice_unit_t *u, const std::string &raw)
{
    const unsigned int unit = vdrive->unit;
    // Tested on the raw bytes, as the address and count are binary and must not be converted. The
    // bytes 0x00, 0xC0, 0x02 after "M-R" read 2 bytes at 0xC000; missing ones count as address 0
    // and length 1.
    if (raw.compare(0, 3, "M-R") == 0) {
        const unsigned int low = raw.size() > 3 ? static_cast<uint8_t>(raw[3]) : 0;
        const unsigned int high = raw.size() > 4 ? static_cast<uint8_t>(raw[4]) : 0;
        const unsigned int count = raw.size() > 5 ? static_cast<uint8_t>(raw[5]) : 1;
        return vdrive_command_memory_read(vdrive, static_cast<uint16_t>(low | high << 8), count);
    }
    std::string ascii = ascii_of(raw);
    // Drops leading blanks. Text of nothing but blanks becomes empty and ends as a syntax error.
    ascii.erase(0, ascii.find_first_not_of(' ') == std::string::npos ? ascii.size() : ascii.find_first_not_of(' '));
    const size_t colon = ascii.find(':');
    const bool has_argument = colon != std::string::npos;
    const std::string word = ascii.substr(0, colon);
    const std::string argument = has_argument ? ascii.substr(colon + 1) : std::string();
    const size_t raw_colon = raw.find(':');
    // Rename and scratch need the name in PETSCII for the host-file layer; the folder commands use
    // the ASCII argument.
    const std::string raw_argument = raw_colon != std::string::npos ? raw.substr(raw_colon + 1) : std::string();
    // A NUL byte would become '.' in the converted name but end the name the host is given:
    // a name holding one is refused by every command that takes a name.
    const bool bad_name = raw_argument.find('\0') != std::string::npos;

    // Unshifted PETSCII letters convert to lower-case ASCII, so a command typed as CD arrives here
    // as "cd".
    if (word == "cd") {
        if (bad_name) {
            return CBMDOS_IPE_BAD_NAME;
        }
        return has_argument ? change_folder(unit, u, argument) : CBMDOS_IPE_SYNTAX;
    }
    // This form has no colon, so its word includes the arrow and does not match "cd" above.
    if (raw.size() == 3 && raw[0] == 'C' && raw[1] == 'D' && static_cast<uint8_t>(raw[2]) == left_arrow) {
        return change_folder(unit, u, "..");
    }
    if (bad_name && ((!word.empty() && word[0] == '/') || word == "md" || word == "rd")) {
        return CBMDOS_IPE_BAD_NAME;
    }
    if (!word.empty() && word[0] == '/') {
        return partition(unit, u, has_argument, argument);
    }
    if (word == "md") {
        return make_folder(unit, argument);
    }
    if (word == "rd") {
        return remove_folder(unit, argument);
    }
    if (word == "ui") {
        return CBMDOS_IPE_DOS_VERSION;
    }
    // Any other word beginning with i is accepted and does nothing.
    if (!word.empty() && word[0] == 'i') {
        return CBMDOS_IPE_OK;
    }
    // The first letter decides, so "r0:new=old" and "rename:new=old" work as well as "r:new=old".
    if (!word.empty() && word[0] == 'r' && has_argument) {
        return bad_name ? CBMDOS_IPE_BAD_NAME : rename_file(unit, raw_argument);
    }
    if (!word.empty() && word[0] == 's' && has_argument) {
        return bad_name ? CBMDOS_IPE_BAD_NAME : scratch_file(unit, raw_argument);
    }
    return CBMDOS_IPE_SYNTAX;
}

} // namespace

void fsdevice_flush(vdrive_t *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr || (secondary & 0x0fu) != 15) {
        return;
    }
    if (u->command_too_long) {
        u->command.clear();  // its error 32 stands
        u->command_too_long = false;
        return;
    }
    if (u->command.empty()) {
        return;
    }
    std::string raw(u->command.begin(), u->command.end());
    // Emptied before the command runs, so the next transfer starts a new one whatever the result.
    u->command.clear();
    while (!raw.empty() && raw.back() == '\r') {
        raw.pop_back();
    }
    // Nothing but carriage returns runs no command and leaves the error text unread as it was.
    if (raw.empty()) {
        return;
    }
    fsdevice_set_error(vdrive, CBMDOS_IPE_OK);  // a command reports its own result
    fsdevice_set_error(vdrive, static_cast<unsigned int>(run_command(vdrive, u, raw)));
}
