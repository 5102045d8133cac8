// The settings registry: a table of every registered setting in registration order, with a
// hash index of 1024 buckets over the lower-cased names. The registry never writes a
// setting's variable; it calls the module's setter, after the netplay rules allow it.
#include "framework/resources.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "framework/util.h"
#include "system/sys.h"

namespace {

// Maps setting names to the variables and setters of the modules that own them, and routes
// changes, reads, saved text and netplay events through that table. Ordinary stores find the
// entry, pass the netplay check, call the setter and then run the change callbacks; loading from a
// file, restoring defaults and applying events take shorter paths of their own. Values travel in
// one pointer-sized type that carries either an integer or a text pointer, and the entry's type
// decides how it is read. resources_init must run before any registration, because it marks the
// hash buckets empty.
constexpr int HASH_SIZE = 1024;
constexpr size_t INITIAL_ROOM = 100;

// One link of a callback chain. The registry allocates and deletes the links; param is only handed
// back to func and is never freed here.
struct resource_callback_desc_t {
    resource_callback_func_t func;
    void *param;
    resource_callback_desc_t *next;
};

// A registered setting. The name is copied, but factory_value, strict_value and value_ptr keep the
// declaration's pointers, so the texts and variables behind them must outlive the registry. Only
// the setter matching type is filled in; the other stays null.
struct resource_entry_t {
    std::string name;
    resource_type_t type;
    resource_value_t factory_value;
    resource_event_relevance_t event_relevance;
    resource_value_t strict_value;
    void *value_ptr;
    resource_set_func_int_t set_func_int;
    resource_set_func_string_t set_func_string;
    void *param;
    resource_callback_desc_t *callbacks;
    // Index of the next entry in the same bucket, -1 at the end. An index survives the vector
    // moving its storage, which a pointer would not.
    int hash_next;
};

std::string machine_id;
std::vector<resource_entry_t> resources;
// Index of the newest entry in each bucket, or -1 for an empty one. Zero is a valid index, so the
// table needs explicit filling before use.
int hash_table[HASH_SIZE];
resource_callback_desc_t *callbacks_global = nullptr;

// Folds ASCII letters only, independent of the locale, so hashing and comparison agree everywhere.
int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool equal_nocase(const char *a, const char *b)
{
    while (*a != 0 && lower(static_cast<unsigned char>(*a)) == lower(static_cast<unsigned char>(*b))) {
        a++;
        b++;
    }
    // The loop stops at the first difference or at the end of a, so this last comparison holds
    // only when both texts ended together. A shorter b stops the loop too, as its NUL differs from
    // the character in a.
    return lower(static_cast<unsigned char>(*a)) == lower(static_cast<unsigned char>(*b));
}

// XOR of the lower-cased characters, the i-th rotated left by i mod 10 within 10 bits.
unsigned int resources_hash(const char *name)
{
    unsigned int h = 0;
    for (unsigned int i = 0; name[i] != 0; i++) {
        unsigned int c = static_cast<unsigned int>(lower(static_cast<unsigned char>(name[i])));
        unsigned int s = i % 10;
        // For "ab", 0x61 stays as it is and 0x62 rotated by one is 0xc4; their XOR is 0xa5, bucket
        // 165. Hashing must fold case just as equal_nocase does, or names differing in case would
        // land in different buckets.
        h ^= ((c << s) | (c >> (10 - s))) & 0x3ff;
    }
    return h & (HASH_SIZE - 1);
}

// Finds a setting regardless of letter case, or returns null without logging. The pointer goes
// into the vector, so it holds only until the next registration or shutdown.
resource_entry_t *lookup(const char *name)
{
    if (name == nullptr || resources.empty()) {
        return nullptr;
    }
    for (int i = hash_table[resources_hash(name)]; i >= 0; i = resources[static_cast<size_t>(i)].hash_next) {
        if (equal_nocase(resources[static_cast<size_t>(i)].name.c_str(), name)) {
            return &resources[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

// A declaration is taken when it is complete and its name is not taken yet; otherwise the
// start-up error is shown.
bool declaration_accepted(const char *name, bool complete)
{
    // Since lookup ignores case, two names that differ only in case count as a duplicate.
    if (!complete || lookup(name) != nullptr) {
        sys_startup_error("Inconsistent resource declaration '%s'.\n", name);
        return false;
    }
    return true;
}

// The setting a store or a read goes to; an unknown name is logged.
resource_entry_t *lookup_to_set(const char *name)
{
    resource_entry_t *r = lookup(name);
    if (r == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to assign value to unknown resource `%s'.", name);
    }
    return r;
}

resource_entry_t *lookup_to_read(const char *name)
{
    resource_entry_t *r = lookup(name);
    if (r == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to read value from unknown resource `%s'.", name);
    }
    return r;
}

resource_value_t int_to_value(int v)
{
    // The step through intptr_t keeps the sign, so -1 comes back from value_to_int as -1.
    return reinterpret_cast<resource_value_t>(static_cast<intptr_t>(v));
}

int value_to_int(resource_value_t v)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(v));
}

// Appends the entry and puts it at the head of its bucket. If the bucket held index 3 and the new
// entry becomes index 7, its hash_next is 3 and the bucket now holds 7.
void add_entry(resource_entry_t e)
{
    if (resources.size() == resources.capacity()) {
        // Room grows from 100 to 200, 400 and so on; each growth moves the entries and ends the
        // validity of pointers to them.
        resources.reserve(resources.capacity() == 0 ? INITIAL_ROOM : resources.capacity() * 2);
    }
    unsigned int h = resources_hash(e.name.c_str());
    e.hash_next = hash_table[h];
    e.callbacks = nullptr;
    resources.push_back(std::move(e));
    hash_table[h] = static_cast<int>(resources.size() - 1);
}

void run_callback_chain(resource_callback_desc_t *cb, const char *name)
{
    // The link is read again after the call, so a callback must not cause its own link to be
    // freed. One that adds a callback to this chain puts it at the head, where this pass no longer
    // reaches it.
    while (cb != nullptr) {
        cb->func(name, cb->param);
        cb = cb->next;
    }
}

void free_callback_chain(resource_callback_desc_t *cb)
{
    while (cb != nullptr) {
        // The next link must be fetched before the delete, as the current one is gone afterwards.
        resource_callback_desc_t *next = cb->next;
        delete cb;
        cb = next;
    }
}

// Runs after a setter called by name: the setting's own callbacks, then the global ones.
void issue_callbacks(resource_entry_t *r)
{
    run_callback_chain(r->callbacks, r->name.c_str());
    run_callback_chain(callbacks_global, r->name.c_str());
}

// Picks the setter by type. It applies no netplay rule and runs no callbacks; callers do that
// where they want it.
int call_setter(resource_entry_t *r, resource_value_t value)
{
    if (r->type == RESOURCE_TYPE_INT) {
        return r->set_func_int(value_to_int(value), r->param);
    }
    return r->set_func_string(static_cast<const char *>(value), r->param);
}

// Decimal number of a text: optional blanks and sign, then digits; no digits gives 0.
int text_to_int(const char *s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') {
        s++;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = (*s == '-');
        s++;
    }
    // Unsigned arithmetic makes overlong numbers wrap instead of overflowing a signed int. "-12x"
    // gathers 12, stops at the x and returns -12.
    unsigned int v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<unsigned int>(*s - '0');
        s++;
    }
    return negative ? static_cast<int>(0u - v) : static_cast<int>(v);
}

// Netplay rules, then the setter. Strict settings are refused while netplay is active;
// shared settings are handed to the peer as an event while it is connected. A setter's
// positive answer is a success like 0, and reported as 0.
int set_checked(resource_entry_t *r, resource_value_t value)
{
    // -2 tells a netplay refusal apart from the -1 used for an unknown name or a wrong type.
    if (r->event_relevance == RESOURCE_EVENT_STRICT && network_get_mode() != NETWORK_IDLE) {
        return -2;
    }
    // While connected, the change is only recorded: neither the setter nor the callbacks run here,
    // and 0 does not mean that the variable has changed. resources_apply_event_data is the
    // function that turns such data into a setter call.
    if (r->event_relevance == RESOURCE_EVENT_SHARED && network_connected()) {
        unsigned int size = 0;
        uint8_t *data = resources_event_data(r->name.c_str(), value, &size);
        network_event_record(EVENT_RESOURCE, data, size);
        lib_free(data);
        return 0;
    }
    int result = call_setter(r, value);
    // A refused value keeps the setter's own negative code and triggers no callbacks.
    if (result < 0) {
        return result;
    }
    issue_callbacks(r);
    return 0;
}

// Builds one settings line from the module's current variable: Name=5 for an integer, Name="text"
// for a text, and Name= without quotes for a null text, which keeps null distinct from empty. The
// result is allocated and the caller releases it with lib_free.
char *format_entry(const resource_entry_t &r, const char *delim)
{
    if (r.type == RESOURCE_TYPE_INT) {
        return string_format("%s=%d%s", r.name.c_str(), *static_cast<int *>(r.value_ptr), delim);
    }
    const char *v = *static_cast<char **>(r.value_ptr);
    if (v == nullptr) {
        return string_format("%s=%s", r.name.c_str(), delim);
    }
    return string_format("%s=\"%s\"%s", r.name.c_str(), v, delim);
}

} // namespace

int resources_init(const char *machine)
{
    // Clears an earlier registry first, so a second start does not inherit its settings or
    // callbacks.
    resources_shutdown();
    machine_id = machine != nullptr ? machine : "";
    resources.reserve(INITIAL_ROOM);
    for (int &h : hash_table) {
        h = -1;
    }
    return 0;
}

void resources_shutdown(void)
{
    for (resource_entry_t &r : resources) {
        // Entries hold plain pointers to their chains, so these must be freed before the vector is
        // dropped.
        free_callback_chain(r.callbacks);
    }
    free_callback_chain(callbacks_global);
    callbacks_global = nullptr;
    // Swapping with an empty vector gives the storage back; clear alone would keep the capacity.
    std::vector<resource_entry_t>().swap(resources);
    machine_id.clear();
    for (int &h : hash_table) {
        h = -1;
    }
}

const char *resources_machine_name(void)
{
    return machine_id.c_str();
}

// Registers a list that ends at a null name. A refused declaration stops the run with -1, and the
// entries before it stay registered. No setter is called, so the variables keep their values until
// someone sets them.
int resources_register_int(const resource_int_t *r)
{
    for (; r != nullptr && r->name != nullptr; r++) {
        if (!declaration_accepted(r->name, r->value_ptr != nullptr && r->set_func != nullptr)) {
            return -1;
        }
        // Value-initialising leaves the text setter null for an integer setting.
        resource_entry_t e{};
        e.name = r->name;
        e.type = RESOURCE_TYPE_INT;
        e.factory_value = int_to_value(r->factory_value);
        e.event_relevance = r->event_relevance;
        e.strict_value = int_to_value(r->strict_value);
        e.value_ptr = r->value_ptr;
        e.set_func_int = r->set_func;
        e.param = r->param;
        add_entry(std::move(e));
    }
    return 0;
}

// Works like the integer version, but also demands a non-null factory text. The strict text is not
// part of that test and may be null.
int resources_register_string(const resource_string_t *r)
{
    for (; r != nullptr && r->name != nullptr; r++) {
        if (!declaration_accepted(r->name, r->factory_value != nullptr && r->value_ptr != nullptr
                                               && r->set_func != nullptr)) {
            return -1;
        }
        resource_entry_t e{};
        e.name = r->name;
        e.type = RESOURCE_TYPE_STRING;
        // The casts only fit the text into the untyped value; call_setter hands it on as const
        // again.
        e.factory_value = const_cast<char *>(r->factory_value);
        e.event_relevance = r->event_relevance;
        e.strict_value = const_cast<char *>(r->strict_value);
        e.value_ptr = r->value_ptr;
        e.set_func_string = r->set_func;
        e.param = r->param;
        add_entry(std::move(e));
    }
    return 0;
}

int resources_set_int(const char *name, int value)
{
    resource_entry_t *r = lookup_to_set(name);
    if (r == nullptr) {
        return -1;
    }
    if (r->type != RESOURCE_TYPE_INT) {
        return -1;
    }
    return set_checked(r, int_to_value(value));
}

int resources_set_string(const char *name, const char *value)
{
    resource_entry_t *r = lookup_to_set(name);
    if (r == nullptr) {
        return -1;
    }
    if (r->type != RESOURCE_TYPE_STRING) {
        return -1;
    }
    return set_checked(r, const_cast<char *>(value));
}

// The value must already have the form of the setting's type, because an integer and a text
// pointer cannot be told apart here.
int resources_set_value(const char *name, resource_value_t value)
{
    resource_entry_t *r = lookup_to_set(name);
    if (r == nullptr) {
        return -1;
    }
    return set_checked(r, value);
}

// The value comes before the arguments of the name: format "Name%d" with value 5 and argument 2
// sets Name2 to 5.
int resources_set_int_sprintf(const char *fmt, int value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = string_vformat(fmt, args);
    va_end(args);
    int result = resources_set_int(name, value);
    lib_free(name);
    return result;
}

int resources_set_string_sprintf(const char *fmt, const char *value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = string_vformat(fmt, args);
    va_end(args);
    int result = resources_set_string(name, value);
    lib_free(name);
    return result;
}

int resources_set_value_string(const char *name, const char *value)
{
    resource_entry_t *r = lookup_to_set(name);
    if (r == nullptr) {
        return -1;
    }
    // Lets callers with only text set either type; for an integer setting a null text counts as 0.
    if (r->type == RESOURCE_TYPE_INT) {
        return set_checked(r, int_to_value(text_to_int(value != nullptr ? value : "")));
    }
    return set_checked(r, const_cast<char *>(value));
}

int resources_toggle(const char *name, int *new_value_return)
{
    resource_entry_t *r = lookup(name);
    if (r == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to toggle boolean value of unknown resource `%s'.", name);
        return -1;
    }
    if (r->type != RESOURCE_TYPE_INT) {
        return -1;
    }
    // Any nonzero value toggles to 0, and 0 toggles to 1.
    int value = (*static_cast<int *>(r->value_ptr) == 0) ? 1 : 0;
    // Tested here as well as in set_checked so that a refusal leaves the caller's result
    // untouched.
    if (r->event_relevance == RESOURCE_EVENT_STRICT && network_get_mode() != NETWORK_IDLE) {
        return -2;
    }
    // Stored before the setter runs, so it reports the requested value even if the setter refuses
    // or the change is only recorded for netplay.
    if (new_value_return != nullptr) {
        *new_value_return = value;
    }
    return set_checked(r, int_to_value(value));
}

// Sends the current value through the normal store again, so the setter's effects and the
// callbacks are repeated. A text setter then receives the very pointer its variable holds and must
// cope with that.
int resources_reapply(const char *name)
{
    resource_value_t value;
    if (resources_get_value(name, &value) < 0) {
        return -1;
    }
    return resources_set_value(name, value);
}

// Applies data in the layout built by resources_event_data. It calls the setter directly, because
// set_checked would record a new event during a connection instead of changing the setting.
int resources_apply_event_data(const char *data, unsigned int size)
{
    if (data == nullptr) {
        return -1;
    }
    // The name and its NUL, then exactly four bytes or a NUL-terminated text.
    const char *name_end = static_cast<const char *>(std::memchr(data, 0, size));
    if (name_end == nullptr) {
        log_warning(LOG_DEFAULT, "Setting event without a name refused.");
        return -1;
    }
    resource_entry_t *r = lookup(data);
    if (r == nullptr) {
        return -1;
    }
    // Only settings that are shared with playback and the peer may be changed this way.
    if (r->event_relevance != RESOURCE_EVENT_SHARED) {
        log_warning(LOG_DEFAULT, "Setting event for `%s' refused: the setting is not shared.", r->name.c_str());
        return -1;
    }
    const char *value = name_end + 1;
    // With the name "Ab" and a size of 7, the value starts at offset 3 and 4 bytes remain, as an
    // integer needs.
    const size_t value_size = size - static_cast<size_t>(value - data);
    int result;
    if (r->type == RESOURCE_TYPE_INT) {
        if (value_size != 4) {
            log_warning(LOG_DEFAULT, "Setting event for `%s' refused: bad size.", r->name.c_str());
            return -1;
        }
        result = r->set_func_int(util_le_buf4_to_int(reinterpret_cast<const uint8_t *>(value)),
                                 r->param);
    } else {
        // The closing NUL keeps the setter from reading past the event, and the test for zero
        // comes first so that the index cannot wrap below zero.
        if (value_size == 0 || value[value_size - 1] != 0) {
            log_warning(LOG_DEFAULT, "Setting event for `%s' refused: bad size.", r->name.c_str());
            return -1;
        }
        result = r->set_func_string(value, r->param);
    }
    if (result < 0) {
        return -1;
    }
    issue_callbacks(r);
    return 0;
}

// Reads the module's variable directly, as the registry keeps no copy of current values. On
// failure the caller's variable is left alone.
int resources_get_int(const char *name, int *value_return)
{
    resource_entry_t *r = lookup_to_read(name);
    if (r == nullptr) {
        return -1;
    }
    if (r->type != RESOURCE_TYPE_INT) {
        log_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    *value_return = *static_cast<int *>(r->value_ptr);
    return 0;
}

// Returns the module's own pointer, not a copy: the caller must not free it, and a later store may
// invalidate it.
int resources_get_string(const char *name, const char **value_return)
{
    resource_entry_t *r = lookup_to_read(name);
    if (r == nullptr) {
        return -1;
    }
    if (r->type != RESOURCE_TYPE_STRING) {
        log_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    *value_return = *static_cast<char **>(r->value_ptr);
    return 0;
}

int resources_get_value(const char *name, resource_value_t *value_return)
{
    resource_entry_t *r = lookup_to_read(name);
    if (r == nullptr) {
        return -1;
    }
    if (r->type == RESOURCE_TYPE_INT) {
        *value_return = int_to_value(*static_cast<int *>(r->value_ptr));
    } else {
        *value_return = *static_cast<char **>(r->value_ptr);
    }
    return 0;
}

int resources_get_int_sprintf(const char *fmt, int *value_return, ...)
{
    va_list args;
    va_start(args, value_return);
    char *name = string_vformat(fmt, args);
    va_end(args);
    int result = resources_get_int(name, value_return);
    lib_free(name);
    return result;
}

int resources_get_string_sprintf(const char *fmt, const char **value_return, ...)
{
    va_list args;
    va_start(args, value_return);
    char *name = string_vformat(fmt, args);
    va_end(args);
    int result = resources_get_string(name, value_return);
    lib_free(name);
    return result;
}

int resources_get_default_value(const char *name, resource_value_t *value_return)
{
    resource_entry_t *r = lookup_to_read(name);
    if (r == nullptr) {
        return -1;
    }
    *value_return = r->factory_value;
    return 0;
}

// Returns -1 for an unknown name without logging, which makes it usable as a test for existence.
int resources_query_type(const char *name)
{
    resource_entry_t *r = lookup(name);
    return r == nullptr ? -1 : static_cast<int>(r->type);
}

// Stores every factory value without the netplay rules. The first refusal ends the run with -1;
// earlier settings keep their new values and the global callbacks are skipped.
int resources_set_defaults(void)
{
    for (size_t i = 0; i < resources.size(); i++) {
        resource_entry_t &r = resources[i];
        if (call_setter(&r, r.factory_value) < 0) {
            return -1;
        }
        // Indexing again instead of using r stays valid even if the setter registered settings and
        // the vector moved.
        run_callback_chain(resources[i].callbacks, resources[i].name.c_str());
    }
    // Global callbacks run once for the whole batch, with a null name meaning no single setting.
    run_callback_chain(callbacks_global, nullptr);
    return 0;
}

// Gives only the strict settings their fixed values, with the same stop on refusal and the same
// single global call as resources_set_defaults.
int resources_apply_strict_values(void)
{
    for (size_t i = 0; i < resources.size(); i++) {
        resource_entry_t &r = resources[i];
        if (r.event_relevance != RESOURCE_EVENT_STRICT) {
            continue;
        }
        if (call_setter(&r, r.strict_value) < 0) {
            return -1;
        }
        run_callback_chain(resources[i].callbacks, resources[i].name.c_str());
    }
    run_callback_chain(callbacks_global, nullptr);
    return 0;
}

// Writes the current values of the shared settings as events in registration order, closed by an
// end marker. Each buffer is freed right after it is appended.
void resources_append_shared_events(event_list_state_t *list)
{
    for (size_t i = 0; i < resources.size(); i++) {
        const resource_entry_t &r = resources[i];
        if (r.event_relevance != RESOURCE_EVENT_SHARED) {
            continue;
        }
        resource_value_t value;
        if (r.type == RESOURCE_TYPE_INT) {
            value = int_to_value(*static_cast<int *>(r.value_ptr));
        } else {
            value = *static_cast<char **>(r.value_ptr);
        }
        unsigned int size = 0;
        uint8_t *data = resources_event_data(r.name.c_str(), value, &size);
        event_list_append(list, EVENT_RESOURCE, data, size);
        lib_free(data);
    }
    event_list_append(list, EVENT_LIST_END, nullptr, 0);
}

// A null name selects the global chain. New links go to the head, so the newest callback runs
// first, and adding the same one twice makes it run twice. A null function adds nothing but still
// returns 0 if the name is known.
int resources_add_change_callback(const char *name, resource_callback_func_t cb, void *param)
{
    resource_callback_desc_t **head = &callbacks_global;
    if (name != nullptr) {
        resource_entry_t *r = lookup(name);
        if (r == nullptr) {
            return -1;
        }
        head = &r->callbacks;
    }
    if (cb != nullptr) {
        *head = new resource_callback_desc_t{ cb, param, *head };
    }
    return 0;
}

// Runs one chain without storing anything. A named call leaves the global callbacks out, unlike a
// normal store.
void resources_run_callbacks(const char *name)
{
    if (name == nullptr) {
        run_callback_chain(callbacks_global, nullptr);
        return;
    }
    resource_entry_t *r = lookup(name);
    if (r != nullptr) {
        run_callback_chain(r->callbacks, r->name.c_str());
    }
}

// Packs the name, its NUL and the value into a buffer that the caller frees with lib_free. An
// unknown name is packed as an integer.
uint8_t *resources_event_data(const char *name, resource_value_t value, unsigned int *len_return)
{
    resource_entry_t *r = lookup(name);
    size_t name_len = std::strlen(name);
    uint8_t *data;
    size_t size;
    if (r != nullptr && r->type == RESOURCE_TYPE_STRING) {
        // A null text is sent as an empty one, so the receiving setter never sees null.
        const char *s = value != nullptr ? static_cast<const char *>(value) : "";
        size_t value_len = std::strlen(s);
        // The 2 covers both NULs: "Ab" with "xy" takes 6 bytes.
        size = name_len + value_len + 2;
        data = static_cast<uint8_t *>(lib_malloc(size));
        std::memcpy(data, name, name_len + 1);
        std::memcpy(data + name_len + 1, s, value_len + 1);
    } else {
        uint32_t v = static_cast<uint32_t>(value_to_int(value));
        // One NUL and four value bytes, so "Ab" with an integer takes 7.
        size = name_len + 5;
        data = static_cast<uint8_t *>(lib_malloc(size));
        std::memcpy(data, name, name_len + 1);
        util_u32_to_le_buf(data + name_len + 1, v);
    }
    if (len_return != nullptr) {
        *len_return = static_cast<unsigned int>(size);
    }
    return data;
}

int resources_count(void)
{
    return static_cast<int>(resources.size());
}

// Indexes follow registration order from 0 to resources_count() - 1; others give null. The caller
// frees the line.
char *resources_format_item(int index, const char *delim)
{
    if (index < 0 || static_cast<size_t>(index) >= resources.size()) {
        return nullptr;
    }
    return format_entry(resources[static_cast<size_t>(index)], delim != nullptr ? delim : "");
}

char *resources_item_to_string(const char *name, const char *delim)
{
    resource_entry_t *r = lookup(name);
    if (r == nullptr) {
        log_warning(LOG_DEFAULT, "Trying to save unknown resource '%s'", name);
        return nullptr;
    }
    return format_entry(*r, delim != nullptr ? delim : "");
}

// An unknown name writes nothing and returns -1.
int resources_write_item(FILE *f, const char *name)
{
    char *line = resources_item_to_string(name, "\n");
    if (line == nullptr) {
        return -1;
    }
    std::fputs(line, f);
    lib_free(line);
    return 0;
}

void resources_write_item_by_index(FILE *f, int index)
{
    char *line = resources_format_item(index, "\n");
    if (line != nullptr) {
        std::fputs(line, f);
        lib_free(line);
    }
}

// Hands a loaded value straight to the setter, with no netplay rule and no callbacks. An unknown
// name gives -100, distinct from the setter's result, which is returned unchanged. The text must
// not be null for an integer setting.
int resources_set_from_file_value(const char *name, const char *value)
{
    resource_entry_t *r = lookup(name);
    if (r == nullptr) {
        return -100;
    }
    if (r->type == RESOURCE_TYPE_INT) {
        return r->set_func_int(text_to_int(value), r->param);
    }
    return r->set_func_string(value, r->param);
}
