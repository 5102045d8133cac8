// Labels: names for locations, one table per memory space. Each label sits in the space's
// name list (newest first) and in the bucket of its location (location modulo 255, newest
// first), so that a name finds its newest binding and a location its newest label. A name is
// bound to one location at a time; a location may carry several names. Label files are
// monitor command files of "al" lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "monitor/mon_core.h"
#include "monitor/mon_file.h"

namespace {

enum { BUCKETS = 256, BUCKET_MODULUS = 255 };

struct label_t {
    uint16_t location;
    std::string name;  // with its leading dot
};

// Newest at the back of each vector.
struct label_table_t {
    std::vector<label_t> names;
    std::vector<label_t> buckets[BUCKETS];
};
label_table_t tables[MONITOR_NUM_SPACES];

int resolve_space(int space)
{
    return space == e_default_space ? mon_state.default_space : space;
}

label_table_t *table_of(int space)
{
    space = resolve_space(space);
    return space >= e_comp_space && space < e_invalid_space ? &tables[space] : nullptr;
}

std::vector<label_t> &bucket_of(label_table_t *t, uint16_t location)
{
    return t->buckets[location % BUCKET_MODULUS];
}

// The newest binding of a name; end() when it has none.
std::vector<label_t>::iterator newest_named(std::vector<label_t> &list, const char *name)
{
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->name == name) {
            return it;
        }
    }
    return list.end();
}

// Takes the newest binding of the name out of both lists; false when there is none.
bool remove_label(label_table_t *t, const char *name)
{
    auto it = newest_named(t->names, name);
    if (it == t->names.end()) {
        return false;
    }
    std::vector<label_t> &bucket = bucket_of(t, it->location);
    auto in_bucket = newest_named(bucket, name);
    if (in_bucket != bucket.end()) {
        bucket.erase(in_bucket);
    }
    t->names.erase(it);
    return true;
}

}  // namespace

void mon_labels_clear(void)
{
    for (label_table_t &t : tables) {
        t.names.clear();
        for (std::vector<label_t> &bucket : t.buckets) {
            bucket.clear();
        }
    }
}

const char *mon_symbol_table_lookup_name(int space, uint16_t location)
{
    label_table_t *t = table_of(space);
    if (t == nullptr) {
        return nullptr;
    }
    std::vector<label_t> &bucket = bucket_of(t, location);
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
        if (it->location == location) {
            return it->name.c_str();
        }
    }
    return nullptr;
}

int mon_symbol_table_lookup_addr(int space, const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    space = resolve_space(space);
    if (std::strcmp(name, ".PC") == 0) {
        const monitor_cpu_type_t &cpu = mon_state.current_cpu;
        return cpu.register_get != nullptr ? static_cast<int>(cpu.register_get(space, e_PC) & 0xffff) : -1;
    }
    label_table_t *t = table_of(space);
    if (t == nullptr) {
        return -1;
    }
    auto it = newest_named(t->names, name);
    return it != t->names.end() ? it->location : -1;
}

void mon_add_name_to_symbol_table(mon_addr_t address, char *name)
{
    if (name == nullptr) {
        return;
    }
    if (std::strcmp(name, ".PC") == 0) {
        mon_out("Error: .PC is a reserved label.\n");
        lib_free(name);
        return;
    }
    const int space = resolve_space(mon_addr_space(address));
    label_table_t *t = table_of(space);
    if (t == nullptr) {
        lib_free(name);
        return;
    }
    const uint16_t location = mon_addr_location(address);
    const int bound = mon_symbol_table_lookup_addr(space, name);
    if (bound == location) {
        lib_free(name);  // already so: a second copy would only be listed and saved twice
        return;
    }
    if (mon_symbol_table_lookup_name(space, location) != nullptr) {
        mon_out("Warning: label(s) for address $%04x already exist.\n", location);
    }
    if (bound >= 0) {
        mon_out("Changing address of label %s from $%04x to $%04x\n", name, static_cast<unsigned int>(bound),
                location);
        remove_label(t, name);
    }
    t->names.push_back(label_t{location, name});
    bucket_of(t, location).push_back(label_t{location, name});
    lib_free(name);
}

void mon_remove_name_from_symbol_table(int space, char *name)
{
    label_table_t *t = table_of(space);
    if (t == nullptr) {
        lib_free(name);
        return;
    }
    if (name == nullptr) {
        t->names.clear();
        for (std::vector<label_t> &bucket : t->buckets) {
            bucket.clear();
        }
        return;
    }
    if (!remove_label(t, name)) {
        mon_out("Symbol %s not found.\n", name);
    }
    lib_free(name);
}

void mon_print_symbol_table(int space)
{
    label_table_t *t = table_of(space);
    if (t == nullptr) {
        return;
    }
    for (auto it = t->names.rbegin(); it != t->names.rend() && !mon_abort_flag; ++it) {
        mon_out("$%04x %s\n", it->location, it->name.c_str());
    }
}

void mon_save_symbols(int space, const char *filename)
{
    space = resolve_space(space);
    label_table_t *t = table_of(space);
    FILE *f = filename != nullptr ? std::fopen(filename, "w") : nullptr;
    if (f == nullptr || t == nullptr) {
        if (f != nullptr) {
            std::fclose(f);
        }
        mon_out("Saving for `%s' failed.\n", filename != nullptr ? filename : "");
        return;
    }
    mon_out("Saving symbol table to `%s'...\n", filename);
    bool ok = true;
    for (auto it = t->names.rbegin(); it != t->names.rend(); ++it) {
        if (std::fprintf(f, "al %s:%04x %s\n", mon_memspace_prefix(space), it->location, it->name.c_str()) < 0) {
            ok = false;
        }
    }
    if (std::fclose(f) != 0 || !ok) {
        mon_out("Saving for `%s' failed.\n", filename);
    }
}
