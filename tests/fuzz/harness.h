// The harness every fuzz target shares. A target is a record: its name, how the machine is
// booted for it, the seeds it writes of its own making, and the reader run on one input.
// The machine boots headless once per process with our own ROMs; the harness keeps the
// machine's state and settings as they were after the boot and puts them back after any
// input that may have changed them, so that no input sees what an earlier one left.
//
// Run with SORREL_FUZZ_WRITE_SEEDS=FOLDER, a target writes its seed corpus there and ends;
// with SORREL_FUZZ_LOG set, the program's log goes to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the boot sets up beyond the machine.
enum {
    FUZZ_BOOT_TRUE_DRIVE = 1,  // unit 8 a true 1541 with our own DOS ROM
};

// What an input may change, put back after it.
enum {
    FUZZ_RESTORE_MACHINE = 1,   // the machine's state (the snapshot taken after the boot)
    FUZZ_RESTORE_SETTINGS = 2,  // every setting
    FUZZ_RESTORE_SCRATCH = 4,   // the files below the scratch folder's "in"
};

struct fuzz_target_t {
    const char *name;
    unsigned int boot;     // FUZZ_BOOT_*
    unsigned int restore;  // FUZZ_RESTORE_*
    // Writes the seeds with fuzz_seed(); may be NULL.
    void (*seeds)(void);
    // Reads one input.
    void (*one)(const uint8_t *data, size_t size);
    // Set-up after the boot, before the baseline is taken; may be NULL.
    void (*init)(void);
};

// Each target file defines its record.
extern const fuzz_target_t fuzz_target;

// ---- For the targets -----------------------------------------------------------------------

// The process's scratch folder (also its working directory) and a path below it.
const std::string &fuzz_scratch(void);
std::string fuzz_path(const std::string &name);
// The folder "in" below the scratch folder, emptied between inputs with FUZZ_RESTORE_SCRATCH.
std::string fuzz_input_path(const std::string &name);
// Writes the bytes to the file (created or truncated).
void fuzz_write_file(const std::string &path, const uint8_t *data, size_t size);
void fuzz_write_file(const std::string &path, const std::vector<uint8_t> &data);
std::vector<uint8_t> fuzz_read_file(const std::string &path);
// A file in the build folder (our own ROMs).
std::string fuzz_built(const std::string &name);
// The snapshot taken after the boot.
const std::string &fuzz_baseline_snapshot(void);

// Adds a seed to the corpus being written (only while writing seeds).
void fuzz_seed(const std::string &name, const std::vector<uint8_t> &data);

// Runs the main CPU for about that many cycles (no more than a bounded number of
// instructions).
void fuzz_run_cycles(uint32_t cycles);
// Runs whole frames.
void fuzz_run_frames(int frames);

// Stops the run with a report (a finding of the harness's own checks) and the reproducer.
[[noreturn]] void fuzz_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- The serial bus as the KERNAL drives it ----------------------------------------------------

uint8_t fuzz_bus_open(unsigned int unit, unsigned int channel, const std::vector<uint8_t> &name);
uint8_t fuzz_bus_open(unsigned int unit, unsigned int channel, const std::string &name);
uint8_t fuzz_bus_close(unsigned int unit, unsigned int channel);
uint8_t fuzz_bus_write(unsigned int unit, unsigned int channel, const std::vector<uint8_t> &data);
// Reads until the status is not 0 or the limit is reached; the status in *status.
std::vector<uint8_t> fuzz_bus_read(unsigned int unit, unsigned int channel, size_t limit, uint8_t *status = nullptr);
// A whole file (or "$", the listing) read on channel 0, at most limit bytes.
std::vector<uint8_t> fuzz_load(unsigned int unit, const std::string &name, size_t limit);
// A file written on channel 1.
uint8_t fuzz_save(unsigned int unit, const std::string &name, const std::vector<uint8_t> &data);
std::string fuzz_error_channel(unsigned int unit);

// A snapshot file made of an input: an input that begins with the file's magic is a whole
// file; any other is a run of modules (as they lie in a file: name, versions, size, data),
// each taking the place of the baseline's module of its name or, with a new name, added
// behind them. So a mutation reaches a module's fields without going through the 2 MB of
// RAM the machine's file holds. The seeds are the whole file and each module alone.
std::vector<uint8_t> fuzz_snapshot_file(const uint8_t *data, size_t size);
void fuzz_snapshot_seeds(const std::string &prefix, const std::string &whole_file);
// The snapshot file of the input read into the machine, which runs two frames when it took it.
void fuzz_snapshot_read(const uint8_t *data, size_t size);

// ---- Shared readers --------------------------------------------------------------------------

// A disk image of the input (under the given extension) attached to unit 8, its listing
// read, then its first file loaded, and detached; also read for the file selector's
// preview. limit bounds every read.
void fuzz_disk_image(const uint8_t *data, size_t size, const char *extension, size_t limit);
// A tape image of the input under the file name: attached as unit 1, listed for the
// preview, and its first file read as the file-system device reads one.
void fuzz_tape(const uint8_t *data, size_t size, const char *file_name);
// Seeds for a disk image type: formatted by the drive's own code, with a few files saved.
std::vector<uint8_t> fuzz_formatted_image(unsigned int type, const char *extension, int files);
