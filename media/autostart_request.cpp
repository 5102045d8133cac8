// Autostart's entry points: what a file is (a disk image, a snapshot or a program file, tried
// in this order) and how each kind is prepared before autostart resets the machine. Apart
// from the machine's side in autostart.cpp, so that a program that only runs the machine does
// not bring in the image readers.
#include "media/autostart.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "media/attach.h"
#include "media/cbmdos.h"
#include "media/fileio/fileio.h"
#include "media/fsdevice/fsdevice.h"
#include "media/image_contents.h"

namespace {

// A program name ends before its first shifted space ($A0).
std::string cut_at_shifted_space(const char *name)
{
    std::string s = name;
    const size_t end = s.find('\xa0');
    return end == std::string::npos ? s : s.substr(0, end);
}

} // namespace

int autostart_disk(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int run_mode)
{
    if (network_connected() || file_name == nullptr || !autostart_enabled()) {
        return -1;
    }
    std::string name;
    // An empty name is no name: the number, if any, names the file.
    if ((program_name == nullptr || *program_name == 0) && program_number > 0) {
        char *listed = image_contents_filename_by_number(IMAGE_CONTENTS_DISK, file_name, 0, program_number);
        if (listed == nullptr) {
            autostart_set_failed();
            return -1;
        }
        name = cut_at_shifted_space(listed);
        lib_free(listed);
    } else {
        name = cut_at_shifted_space(program_name != nullptr ? program_name : "*");
    }
    autostart_remember_settings(0);
    if (file_system_attach_disk(8, file_name) < 0) {
        autostart_set_failed();
        return -1;
    }
    log_message(autostart_get_log(), "Attached file `%s' as a disk image.", file_name);
    autostart_reset_and_arm(name.c_str(), autostart_wait_ready_load, run_mode);
    return 0;
}

int autostart_snapshot(const char *file_name, const char *)
{
    if (network_connected() || file_name == nullptr || !autostart_enabled()) {
        return -1;
    }
    uint8_t major = 0;
    uint8_t minor = 0;
    snapshot_t *snapshot = snapshot_open(file_name, &major, &minor, "C64DTV");
    if (snapshot == nullptr) {
        autostart_set_failed();
        return -1;
    }
    log_message(autostart_get_log(), "Loading snapshot file `%s'.", file_name);
    snapshot_close(snapshot);
    autostart_reset_and_arm(file_name, autostart_wait_ready_snapshot, AUTOSTART_MODE_RUN);
    return 0;
}

int autostart_prg(const char *file_name, unsigned int run_mode)
{
    if (network_connected() || file_name == nullptr || !autostart_enabled()) {
        return -1;
    }
    const log_t log = autostart_get_log();
    fileio_info_t *info = fileio_open(file_name, nullptr, FILEIO_FORMAT_RAW | FILEIO_FORMAT_P00,
                                      FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    if (info == nullptr) {
        log_error(log, "Cannot open `%s'.", file_name);
        return -1;
    }
    // The file-system device of unit 8 serves the program's folder, made absolute so that it
    // stays the same folder whatever the current one becomes.
    char *directory = nullptr;
    util_fname_split(file_name, &directory, nullptr);
    std::filesystem::path folder = directory != nullptr ? directory : "";
    lib_free(directory);
    if (folder.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error) {
            folder = folder.empty() ? current : (current / folder).lexically_normal();
        } else if (folder.empty()) {
            folder = ".";
        }
    }

    autostart_remember_settings(1);
    fsdevice_set_directory(folder.c_str(), 8);
    resources_set_int("DriveTrueEmulation", 0);
    resources_set_int("VirtualDevices", 1);
    resources_set_int("FSDevice8ConvertP00", 1);
    file_system_detach_disk(8);

    const std::string name = reinterpret_cast<const char *>(info->name);
    autostart_reset_and_arm(name.c_str(), autostart_wait_ready_load, run_mode);
    fileio_close(info);
    log_message(log, "Preparing to load PRG file `%s'.", file_name);
    return 0;
}

int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int run_mode)
{
    if (network_connected() || file_name == nullptr) {
        return -1;
    }
    const log_t log = autostart_get_log();
    if (!autostart_enabled()) {
        log_error(log, "Autostart is not available on this setup.");
        return -1;
    }
    log_message(log, "Autodetecting image type of `%s'.", file_name);
    if (autostart_disk(file_name, program_name, program_number, run_mode) == 0) {
        log_message(log, "`%s' recognized as disk image.", file_name);
        return 0;
    }
    if (autostart_snapshot(file_name, program_name) == 0) {
        log_message(log, "`%s' recognized as snapshot image.", file_name);
        return 0;
    }
    if (autostart_prg(file_name, run_mode) == 0) {
        log_message(log, "`%s' recognized as program/p00 file.", file_name);
        return 0;
    }
    log_error(log, "`%s' is not a valid file.", file_name);
    return -1;
}
