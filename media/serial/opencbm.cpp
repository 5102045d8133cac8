// Loading the real-drive library with dlopen and looking up its thirteen entry points; a
// library that lacks one of them is not used.
#include "media/serial/opencbm.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "framework/log.h"

namespace {

// Resolves the library's functions into a table the caller owns, while one handle kept here says
// whether the library is loaded. A load opens the file, fills a local table by name and hands it
// over only when complete. An unload drops the handle but leaves the caller's table alone, so its
// pointers must not be called afterwards. A changed file name counts from the next load that finds
// no library loaded.
const char *const standard_file = "libopencbm.so.0";
std::string library_file = standard_file;
void *library;

struct entry_t {
    const char *name;
    size_t offset;  // of the slot in opencbm_t
};

#define ENTRY(n) { #n, offsetof(opencbm_t, n) }
const entry_t entries[] = {
    ENTRY(cbm_driver_open), ENTRY(cbm_driver_close), ENTRY(cbm_get_driver_name), ENTRY(cbm_listen),
    ENTRY(cbm_talk),        ENTRY(cbm_open),         ENTRY(cbm_close),           ENTRY(cbm_raw_read),
    ENTRY(cbm_raw_write),   ENTRY(cbm_unlisten),     ENTRY(cbm_untalk),          ENTRY(cbm_get_eoi),
    ENTRY(cbm_reset),
};

} // namespace

int opencbm_load_library(opencbm_t *table)
{
    // The table is not filled again here, so the caller must still hold the one from the first
    // load.
    if (library != nullptr) {
        return 0;
    }
    void *handle = dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        log_message(LOG_DEFAULT, "LoadLibrary %s failed!", library_file.c_str());
        return -1;
    }
    opencbm_t found = {};
    bool all = true;
    for (const entry_t &e : entries) {
        void *symbol = dlsym(handle, e.name);
        log_message(LOG_DEFAULT, "GetProcAddress %s %s!", e.name, symbol != nullptr ? "success" : "failed");
        if (symbol == nullptr) {
            // The loop goes on after a miss so that the log names every missing function.
            all = false;
            continue;
        }
        // The slots have different function types, so the address is copied bytewise to the slot's
        // offset.
        std::memcpy(reinterpret_cast<char *>(&found) + e.offset, &symbol, sizeof symbol);
    }
    if (!all) {
        dlclose(handle);
        return -1;
    }
    *table = found;
    library = handle;
    return 0;
}

void opencbm_unload_library(void)
{
    if (library == nullptr) {
        return;
    }
    if (dlclose(library) != 0) {
        log_message(LOG_DEFAULT, "FreeLibrary %s failed!", library_file.c_str());
    }
    library = nullptr;
}

int opencbm_is_available(void)
{
    return library != nullptr ? 1 : 0;
}

const char *opencbm_library_file(void)
{
    return library_file.c_str();
}

void opencbm_set_library_file(const char *file)
{
    library_file = file != nullptr ? file : standard_file;
}
