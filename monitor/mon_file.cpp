// Labels, recording, playback, file, disk and help commands. Known gap: none of them is built
// yet; lookups find no label but ".PC", and each command says that it is not available.
#include "monitor/mon_file.h"

#include <cstring>

#include "framework/lib.h"
#include "monitor/mon_core.h"

const char *mon_symbol_table_lookup_name(int space, uint16_t location)
{
    (void)space;
    (void)location;
    return nullptr;
}

int mon_symbol_table_lookup_addr(int space, const char *name)
{
    if (name != nullptr && std::strcmp(name, ".PC") == 0) {
        if (space == e_default_space) {
            space = mon_state.default_space;
        }
        const monitor_cpu_type_t &cpu = mon_state.current_cpu;
        return cpu.register_get != nullptr ? static_cast<int>(cpu.register_get(space, e_PC)) : -1;
    }
    return -1;
}

void mon_add_name_to_symbol_table(mon_addr_t, char *name)
{
    lib_free(name);
    mon_command_not_available("add_label");
}

void mon_remove_name_from_symbol_table(int, char *name)
{
    lib_free(name);
    mon_command_not_available("delete_label");
}

void mon_print_symbol_table(int) { mon_command_not_available("show_labels"); }

void mon_save_symbols(int, const char *) { mon_command_not_available("save_labels"); }

void mon_record_line(const char *) {}

void mon_playback_run_pending(void) {}

void mon_record_commands(const char *) { mon_command_not_available("record"); }

void mon_end_recording(void) { mon_command_not_available("stop"); }

void mon_playback_request(const char *) { mon_command_not_available("playback"); }

void mon_file_load(const char *, int, mon_addr_t, bool raw) { mon_command_not_available(raw ? "bload" : "load"); }

void mon_file_save(const char *, int, mon_addr_t, mon_addr_t, bool raw)
{
    mon_command_not_available(raw ? "bsave" : "save");
}

void mon_drive_block_cmd(bool write, int, int, mon_addr_t)
{
    mon_command_not_available(write ? "block_write" : "block_read");
}

void mon_drive_execute_disk_cmd(const char *) { mon_command_not_available("@"); }

void mon_attach(const char *, int) { mon_command_not_available("attach"); }

void mon_detach(int) { mon_command_not_available("detach"); }

void mon_change_dir(const char *) { mon_command_not_available("cd"); }

void mon_print_help(const char *) { mon_command_not_available("help"); }
