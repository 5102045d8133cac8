// The HardSID driver. The library is looked up once it is asked for and stays loaded; all six
// entry points must be there, and it must report at least one card.
#include "sound/sid/hardsid.h"

#include <dlfcn.h>

#include <string>

#include "framework/log.h"

namespace {

// The symbols are cast to these types without a check, so each signature has to match what the
// library exports.
typedef uint8_t (*count_func_t)(void);
typedef void (*void_func_t)(void);
typedef void (*flag_func_t)(int flag);
typedef uint8_t (*read_func_t)(uint8_t device, uint8_t reg);
typedef void (*write_func_t)(uint8_t device, uint8_t reg, uint8_t data);

// A null handle means that no library is loaded. After load_library succeeds all six pointers are
// set, so the other functions test the handle alone.
struct library_t {
    void *handle = nullptr;
    count_func_t get_count = nullptr;      // GetHardSIDCount
    void_func_t init_mapper = nullptr;     // InitHardSID_Mapper
    flag_func_t mute_line = nullptr;       // MuteHardSID_Line
    read_func_t read = nullptr;            // ReadFromHardSID
    flag_func_t set_debug = nullptr;       // SetDebug
    write_func_t write = nullptr;          // WriteToHardSID
};

library_t lib;
std::string library_name = "libhardsid.so";
// Card number for each of the two chips. It is separate from lib, so it survives unloading and can
// be set before any library is loaded.
unsigned int device_of_chip[2] = { 0, 1 };

void *symbol(const char *name, std::string &missing)
{
    void *p = dlsym(lib.handle, name);
    if (p == nullptr) {
        // Names are gathered and not reported one by one, so a single log line can say
        // "ReadFromHardSID, SetDebug".
        missing += missing.empty() ? name : std::string(", ") + name;
    }
    return p;
}

void unload(void)
{
    if (lib.handle != nullptr) {
        dlclose(lib.handle);
    }
    // Clears the entry points together with the handle, since they point into code that may now be
    // unmapped.
    lib = library_t{};
}

// 0 with the library and its entry points, -1 (logged) otherwise.
int load_library(void)
{
    // Makes repeated calls cheap: hardsid_open and hardsid_available both come through here.
    if (lib.handle != nullptr) {
        return 0;
    }
    // RTLD_NOW makes unresolved functions fail here and not at a later call. RTLD_LOCAL keeps the
    // library's symbols from serving libraries loaded afterwards.
    lib.handle = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        log_message(LOG_DEFAULT, "HardSID: library %s not found (%s)", library_name.c_str(), dlerror());
        return -1;
    }
    std::string missing;
    lib.get_count = reinterpret_cast<count_func_t>(symbol("GetHardSIDCount", missing));
    lib.init_mapper = reinterpret_cast<void_func_t>(symbol("InitHardSID_Mapper", missing));
    lib.mute_line = reinterpret_cast<flag_func_t>(symbol("MuteHardSID_Line", missing));
    lib.read = reinterpret_cast<read_func_t>(symbol("ReadFromHardSID", missing));
    lib.set_debug = reinterpret_cast<flag_func_t>(symbol("SetDebug", missing));
    lib.write = reinterpret_cast<write_func_t>(symbol("WriteToHardSID", missing));
    if (!missing.empty()) {
        log_error(LOG_DEFAULT, "HardSID: library %s lacks %s; not used", library_name.c_str(), missing.c_str());
        // Without this the handle would stay set, and the next call would take the incomplete
        // library for a usable one.
        unload();
        return -1;
    }
    return 0;
}

} // namespace

int hardsid_open(void)
{
    if (load_library() < 0) {
        return -1;
    }
    if (lib.get_count() == 0) {
        log_error(LOG_DEFAULT, "HardSID: library %s reports no card; not used", library_name.c_str());
        // Dropped as well, so that the read and store hooks find no handle and do nothing. A later
        // open loads the library afresh and counts again.
        unload();
        return -1;
    }
    return 0;
}

int hardsid_read(uint16_t addr, int chipno)
{
    if (lib.handle == nullptr) {
        return 0;
    }
    // Only the lowest bit of chipno counts, so chip 2 is chip 0 again; the register number wraps
    // at 32 in the same way.
    return lib.read(static_cast<uint8_t>(device_of_chip[chipno & 1]), static_cast<uint8_t>(addr & 0x1f));
}

void hardsid_store(uint16_t addr, uint8_t val, int chipno)
{
    if (lib.handle != nullptr) {
        lib.write(static_cast<uint8_t>(device_of_chip[chipno & 1]), static_cast<uint8_t>(addr & 0x1f), val);
    }
}

void hardsid_reset(void)
{
    if (lib.handle == nullptr) {
        return;
    }
    // Goes through hardsid_store, so the zeros reach whichever cards the two chips are assigned
    // to. The library stays loaded.
    for (int chip = 0; chip < 2; chip++) {
        for (uint16_t reg = 0; reg < 24; reg++) {
            hardsid_store(reg, 0, chip);
        }
    }
}

int hardsid_available(void)
{
    // Asking for the count may load the library, and it then stays loaded even if the count is 0.
    if (load_library() < 0) {
        return 0;
    }
    return lib.get_count() & 0xff;
}

void hardsid_set_device(unsigned int chipno, unsigned int device)
{
    // Other chip numbers are ignored. The new card is used from the next access on.
    if (chipno < 2) {
        device_of_chip[chipno] = device;
    }
}

// The rate is not used; sid_set_machine_parameter tells both hardware drivers alike.
void hardsid_set_machine_parameter(long)
{
}

void hardsid_set_library_name(const char *name)
{
    // The old library has to go first, because load_library keeps any loaded one without looking
    // at the name.
    unload();
    library_name = name != nullptr ? name : "libhardsid.so";
}
