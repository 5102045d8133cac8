// Command-line options: one list of copies of every registered option record, in
// registration order, and the parser that matches arguments against it.
#include "framework/cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "system/sys.h"

namespace {

// The registry owns copies of the option texts and setting names.
struct option_copy_t {
    std::string name;
    std::string resource_name;
    // Tells a missing setting name from an empty one, so that relink can restore the null pointer.
    bool has_resource_name;
};

// Runs parallel to copies: entry i of one belongs to entry i of the other, so both must grow and
// be cleared together.
std::vector<cmdline_option_t> options;
std::vector<option_copy_t> copies;

constexpr size_t INITIAL_ROOM = 100;

// Points every record at its owned copies (they move when the vectors grow).
void relink(void)
{
    // Every record is redone, not just the new ones, because moving a std::string can also move
    // its characters when it stores short text inside itself.
    for (size_t i = 0; i < options.size(); i++) {
        options[i].name = copies[i].name.c_str();
        options[i].resource_name = copies[i].has_resource_name ? copies[i].resource_name.c_str() : nullptr;
    }
}

// Registration-order scan: an exact match ends it; a second prefix match before any
// exact match makes the argument ambiguous.
enum match_result_t { MATCH_NONE, MATCH_FOUND, MATCH_AMBIGUOUS };

// Sets *found only when it returns MATCH_FOUND. With just "-warp" and "-wide" registered, "-wa"
// finds the first, while "-w" is ambiguous.
match_result_t lookup(const char *arg, const cmdline_option_t **found)
{
    size_t len = std::strlen(arg);
    const cmdline_option_t *partial = nullptr;
    for (const cmdline_option_t &o : options) {
        if (std::strncmp(o.name, arg, len) != 0) {
            continue;
        }
        // The first len characters are equal, so a terminator at this position means that the
        // whole name was typed.
        if (o.name[len] == 0) {
            *found = &o;
            return MATCH_FOUND;
        }
        if (partial != nullptr) {
            return MATCH_AMBIGUOUS;
        }
        partial = &o;
    }
    if (partial != nullptr) {
        *found = partial;
        return MATCH_FOUND;
    }
    return MATCH_NONE;
}

// Appending a null pointer to a std::string is undefined, so a missing translation becomes empty
// text.
const char *text_or_empty(int id)
{
    const char *t = translate_text(id);
    return t != nullptr ? t : "";
}

} // namespace

int cmdline_init(void)
{
    options.clear();
    copies.clear();
    options.reserve(INITIAL_ROOM);
    copies.reserve(INITIAL_ROOM);
    return 0;
}

// Appends the table up to its null-named end record; a null table adds nothing. Names are not
// checked for duplicates, and lookup meets the earlier registration first.
int cmdline_register_options(const cmdline_option_t *c)
{
    for (; c != nullptr && c->name != nullptr; c++) {
        if (options.size() == options.capacity()) {
            size_t room = options.capacity() == 0 ? INITIAL_ROOM : options.capacity() * 2;
            options.reserve(room);
            copies.reserve(room);
        }
        // This record still points at the caller's strings until relink switches it to the owned
        // copies.
        options.push_back(*c);
        copies.push_back(option_copy_t{ c->name, c->resource_name != nullptr ? c->resource_name : "",
                                        c->resource_name != nullptr });
    }
    relink();
    return 0;
}

void cmdline_shutdown(void)
{
    // Swapping with an empty temporary releases the storage, which clear would keep. Pointers
    // obtained from cmdline_get_options are invalid afterwards.
    std::vector<cmdline_option_t>().swap(options);
    std::vector<option_copy_t>().swap(copies);
}

// Handles options from argv[1] on and stops at the first argument without a leading '-' or '+'. An
// error returns -1 with argc and argv untouched, but options already applied stay in effect.
int cmdline_parse(int *argc, char **argv)
{
    int i = 1;
    unsigned int j;

    while (i < *argc && argv[i] != nullptr) {
        const char *arg = argv[i];
        if (arg[0] != '-' && arg[0] != '+') {
            break;
        }
        if (arg[1] == 0) {
            sys_startup_error("Invalid option '%s'.\n", arg);
            return -1;
        }
        if (arg[1] == '-') {
            // "--" ends the options; it is dropped and everything after it is left over.
            i++;
            break;
        }
        const cmdline_option_t *o = nullptr;
        match_result_t m = lookup(arg, &o);
        if (m == MATCH_NONE) {
            sys_startup_error("Unknown option '%s'.\n", arg);
            return -1;
        }
        if (m == MATCH_AMBIGUOUS) {
            sys_startup_error("Option '%s' is ambiguous.\n", arg);
            return -1;
        }
        if (o->need_arg && i + 1 >= *argc) {
            sys_startup_error("Option '%s' requires a parameter.\n", o->name);
            return -1;
        }
        // The next argument is taken as it stands, even if it begins with '-', so a value can look
        // like an option.
        const char *value = o->need_arg ? argv[i + 1] : nullptr;
        int result;
        switch (o->type) {
            case SET_RESOURCE:
                // A typed value is passed on as a string, whereas an option without an argument
                // applies the fixed value from its record.
                if (o->need_arg) {
                    result = resources_set_value_string(o->resource_name, value);
                } else {
                    result = resources_set_value(o->resource_name, o->resource_value);
                }
                break;
            case CALL_FUNCTION:
                result = o->set_func(value, o->extra_param);
                break;
            default:
                sys_startup_error("Invalid type for option '%s'.\n", o->name);
                return -1;
        }
        if (result < 0) {
            if (o->need_arg) {
                sys_startup_error("Argument '%s' not valid for option `%s'.\n", value, o->name);
            } else {
                sys_startup_error("Option '%s' not valid.\n", o->name);
            }
            return -1;
        }
        i += o->need_arg ? 2 : 1;
    }

    // Move the leftovers down to argv[1...].
    for (j = 1; i < *argc; i++, j++) {
        // The target index never exceeds the source, so copying upwards in place loses nothing.
        // For "prog -warp a b", i starts at 2, a and b land in argv[1] and argv[2], and *argc
        // becomes 2, which leaves out the program name.
        argv[j] = argv[i];
    }
    *argc = static_cast<int>(j) - 1;
    return 0;
}

void cmdline_show_help(void *userparam)
{
    (void)userparam;
    sys_cmdline_show_help(static_cast<unsigned int>(options.size()), options.data());
}

char *cmdline_options_string(void)
{
    std::string text = "\n";
    for (const cmdline_option_t &o : options) {
        text += o.name;
        // The argument's name is shown only if the option takes one and has a text id for it.
        if (o.need_arg && o.param_name != 0) {
            text += " ";
            text += text_or_empty(o.param_name);
        }
        text += "\n\t";
        text += text_or_empty(o.description);
        text += "\n";
    }
    // The local string dies on return, so the caller gets a separate heap copy to free.
    return lib_strdup(text.c_str());
}

int cmdline_get_num_options(void)
{
    return static_cast<int>(options.size());
}

// The pointer holds only until a later registration or shutdown, since either can move or free the
// records.
const cmdline_option_t *cmdline_get_options(void)
{
    return options.data();
}
