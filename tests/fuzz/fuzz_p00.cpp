// A P00 file among the host's files: found by its header's name through the host-file
// layer and read, as the file-system device and autostart read one.
#include "harness.h"

#include "media/fileio/fileio.h"

namespace {

void seeds(void)
{
    const std::string folder = fuzz_input_path("");
    fileio_info_t *info = fileio_open("GAME", folder.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, 2);
    if (info != nullptr) {
        std::vector<uint8_t> program = { 0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x9e, '2', '0', '6', '1', 0, 0, 0 };
        fileio_write(info, program.data(), static_cast<unsigned int>(program.size()));
        fileio_close(info);
    }
    fuzz_seed("game.p00", fuzz_read_file(fuzz_input_path("GAME.P00")));
}

void one(const uint8_t *data, size_t size)
{
    const std::string folder = fuzz_input_path("");
    fuzz_write_file(fuzz_input_path("GAME.P00"), data, size);
    for (const char *name : { "*", "GAME" }) {
        fileio_info_t *info = fileio_open(name, folder.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_READ, 2);
        if (info == nullptr) {
            continue;
        }
        uint8_t buffer[4096];
        while (fileio_read(info, buffer, sizeof buffer) > 0) {
        }
        fileio_close(info);
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "p00", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
