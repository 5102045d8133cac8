// The settings registry: registration, lookup by name in any letter case, typed reads and
// writes, factory reset, text forms, and the netplay rules for strict and shared settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/event.h"
#include "framework/lib.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "support/logcapture.h"

// Netplay stand-in: the mode is set by the tests, recorded events are kept. The netplay
// module has no way to be put into a connected mode without a peer, so its calls are
// replaced here (weak: should the real module be linked in, it takes their place).
namespace {
// Tests assign this directly to choose the netplay state, and SetUp puts it back to idle.
int fake_mode = NETWORK_IDLE;
// One event as the registry handed it over, with its own copy of the payload.
struct recorded_event {
    unsigned int type;
    std::vector<uint8_t> data;
};
std::vector<recorded_event> net_events;
} // namespace

extern "C++" {
__attribute__((weak)) int network_get_mode(void) { return fake_mode; }
// A server that is only listening (NETWORK_SERVER) does not count as connected, although its mode
// is not idle. Strict settings are refused in that state, while shared ones are still applied at
// once.
__attribute__((weak)) int network_connected(void)
{
    return fake_mode == NETWORK_SERVER_CONNECTED || fake_mode == NETWORK_CLIENT;
}
__attribute__((weak)) void network_event_record(unsigned int type, void *data, unsigned int size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The bytes are copied, so a test can compare or replay them after the caller's buffer is
    // gone.
    net_events.push_back({ type, std::vector<uint8_t>(p, p + size) });
}
__attribute__((weak)) int network_start_server(void) { return -1; }
__attribute__((weak)) int network_connect_client(void) { return -1; }
__attribute__((weak)) void network_disconnect(void) {}
__attribute__((weak)) void network_record_attach_image(unsigned int, const char *) {}
__attribute__((weak)) void network_send_suspend(void) {}
__attribute__((weak)) void network_frame(void) {}
__attribute__((weak)) int network_resources_init(void) { return 0; }
__attribute__((weak)) void network_shutdown(void) {}
__attribute__((weak)) void network_set_state_digest(network_state_digest_t) {}
}

namespace {

// Storage behind the integer settings. Tests also write to it directly, which bypasses setters,
// callbacks and netplay rules.
int speed, warp, volume, limit;
// Owned by this code: set_name replaces it and TearDown frees it.
char *name_value;
// Stays null because set_null stores nothing, which gives the tests a string setting without a
// value.
char *null_value;
// Counts calls of set_plain and set_limited; the string setters do not touch it.
int setter_calls;

// The table passes the address of the variable as param, so one setter serves several settings.
int set_plain(int v, void *param)
{
    setter_calls++;
    *static_cast<int *>(param) = v;
    return 0;
}

// Refuses negative values.
int set_limited(int v, void *param)
{
    // Counted before the range check, so refused values count as well.
    setter_calls++;
    if (v < 0) {
        return -1;
    }
    *static_cast<int *>(param) = v;
    return 0;
}

int set_name(const char *v, void *param)
{
    (void)param;
    util_string_set(&name_value, v);
    return 0;
}

int set_null(const char *v, void *param)
{
    (void)v;
    (void)param;
    return 0;
}

// The number after the name is the factory value, and the one after the netplay rule is the strict
// value: Limit starts at 7 and is forced to 3. Order matters, because index 0 is expected to be
// Speed and factory reset follows registration order.
const resource_int_t int_table[] = {
    { "Speed", 100, RESOURCE_EVENT_SHARED, 0, &speed, set_plain, &speed },
    { "WarpMode", 0, RESOURCE_EVENT_STRICT, 0, &warp, set_plain, &warp },
    { "Volume", 50, RESOURCE_EVENT_NONE, 0, &volume, set_limited, &volume },
    { "Limit", 7, RESOURCE_EVENT_STRICT, 3, &limit, set_limited, &limit },
    RESOURCE_INT_LIST_END
};

// An empty factory string is valid, whereas a null one is refused at registration. The setters
// ignore param, so it is null here.
const resource_string_t string_table[] = {
    { "MachineName", "dtv", RESOURCE_EVENT_SHARED, nullptr, &name_value, set_name, nullptr },
    { "Empty", "", RESOURCE_EVENT_NONE, nullptr, &null_value, set_null, nullptr },
    RESOURCE_STRING_LIST_END
};

// Every test starts with a fresh registry holding the two tables at their factory values, an idle
// netplay mode, and empty log and event lists. Tests may register more records, because TearDown
// drops the whole registry.
class Resources : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    void SetUp() override
    {
        ui_install_contract();
        headless_box_reset();
        headless_box_set_quiet(1);
        log_lines.clear();
        net_events.clear();
        fake_mode = NETWORK_IDLE;
        // The earlier hook is kept so that TearDown can restore it; until then log lines go to
        // log_capture, where logged() finds them.
        old_hook = sys_set_debug_hook(log_capture);
        resources_init("C64DTV");
        ASSERT_EQ(resources_register_int(int_table), 0);
        ASSERT_EQ(resources_register_string(string_table), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // The factory reset has just run the setters, so the count restarts here and covers only
        // the test's own calls.
        setter_calls = 0;
    }
    void TearDown() override
    {
        // The registry holds the address of name_value, so it is shut down before the string is
        // freed. Clearing the pointer keeps the next test from starting with a freed string.
        resources_shutdown();
        lib_free(name_value);
        name_value = nullptr;
        sys_set_debug_hook(old_hook);
        headless_box_set_quiet(0);
    }
};

TEST_F(Resources, NamesInAnyLetterCaseAddressTheSameSetting)
{
    EXPECT_EQ(resources_set_int("sPEED", 42), 0);
    int v = 0;
    EXPECT_EQ(resources_get_int("SPEED", &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(resources_query_type("speed"), RESOURCE_TYPE_INT);
    EXPECT_EQ(resources_query_type("machinename"), RESOURCE_TYPE_STRING);
    int nv = -1;
    EXPECT_EQ(resources_toggle("warpmode", &nv), 0);
    EXPECT_EQ(nv, 1);
    EXPECT_EQ(warp, 1);
    EXPECT_EQ(resources_set_string("MACHINENAME", "x"), 0);
    const char *s = nullptr;
    EXPECT_EQ(resources_get_string("machineName", &s), 0);
    // Compares addresses, not text: reading a string setting hands out the stored pointer without
    // a copy, so the caller must not free it.
    EXPECT_EQ(s, name_value); // the module's own string
    EXPECT_STREQ(s, "x");
}

TEST_F(Resources, UnknownNamesAndWrongTypes)
{
    EXPECT_EQ(resources_set_int("NoSuch", 1), -1);
    // The message is accepted with or without the warning prefix.
    EXPECT_TRUE(logged("Warning - Trying to assign value to unknown resource `NoSuch'.")
                || logged("Trying to assign value to unknown resource `NoSuch'."));
    EXPECT_EQ(resources_query_type("NoSuch"), -1);
    EXPECT_EQ(resources_toggle("NoSuch", nullptr), -1);
    EXPECT_TRUE(logged("Trying to toggle boolean value of unknown resource `NoSuch'."));
    int v = 12345;
    EXPECT_EQ(resources_get_int("NoSuch", &v), -1);
    EXPECT_TRUE(logged("Trying to read value from unknown resource `NoSuch'."));
    EXPECT_EQ(resources_get_int("MachineName", &v), -1);
    EXPECT_TRUE(logged("Unknown resource type for `MachineName'"));
    // Neither the unknown name nor the wrong type wrote to the output variable, so callers keep
    // their earlier value after a failed read.
    EXPECT_EQ(v, 12345);
    const char *s = "untouched";
    EXPECT_EQ(resources_get_string("Speed", &s), -1);
    EXPECT_STREQ(s, "untouched");
    // A typed set on the other type fails without calling the setter.
    EXPECT_EQ(resources_set_int("MachineName", 1), -1);
    EXPECT_EQ(resources_set_string("Speed", "1"), -1);
    EXPECT_EQ(resources_toggle("MachineName", nullptr), -1);
    EXPECT_EQ(setter_calls, 0);
    EXPECT_EQ(resources_item_to_string("NoSuch", "\n"), nullptr);
    EXPECT_TRUE(logged("Trying to save unknown resource 'NoSuch'"));
}

// Records are taken one by one until the first bad one. The call then fails, but records already
// taken are not rolled back.
TEST_F(Resources, RegistrationRefusesInconsistentRecordsAndDuplicateNames)
{
    int x = 0;
    const resource_int_t no_setter[] = {
        { "Good", 1, RESOURCE_EVENT_NONE, 0, &x, set_plain, &x },
        { "NoSetter", 1, RESOURCE_EVENT_NONE, 0, &x, nullptr, nullptr },
        { "After", 1, RESOURCE_EVENT_NONE, 0, &x, set_plain, &x },
        RESOURCE_INT_LIST_END
    };
    EXPECT_EQ(resources_register_int(no_setter), -1);
    EXPECT_EQ(resources_query_type("Good"), RESOURCE_TYPE_INT); // records before it stay
    EXPECT_EQ(resources_query_type("After"), -1);
    ASSERT_FALSE(headless_boxes().empty());
    // A refused record is also reported to the user in a message box, and the latest box is the
    // last in the list.
    EXPECT_EQ(headless_boxes().back().text, "Inconsistent resource declaration 'NoSetter'.\n");

    char *str = nullptr;
    const resource_string_t no_factory[] = {
        { "NoFactory", nullptr, RESOURCE_EVENT_NONE, nullptr, &str, set_name, nullptr },
        RESOURCE_STRING_LIST_END
    };
    EXPECT_EQ(resources_register_string(no_factory), -1);

    // Names are compared without regard to case, so SPEED collides with the Speed registered in
    // SetUp.
    const resource_int_t duplicate[] = {
        { "SPEED", 1, RESOURCE_EVENT_NONE, 0, &x, set_plain, &x },
        RESOURCE_INT_LIST_END
    };
    EXPECT_EQ(resources_register_int(duplicate), -1);
    EXPECT_EQ(headless_boxes().back().text, "Inconsistent resource declaration 'SPEED'.\n");
    EXPECT_EQ(resources_set_int("Speed", 9), 0);
    EXPECT_EQ(speed, 9); // still the first registration
    // The setter of the refused duplicate was not run, otherwise x would hold 9.
    EXPECT_EQ(x, 0);
}

TEST_F(Resources, ManyRegistrationsKeepEveryEntryReachable)
{
    // Static, so the names and variables that the registered records point to outlive the test
    // body and are still there when TearDown shuts the registry down.
    static int values[300];
    static std::vector<std::string> names;
    static std::vector<resource_int_t> table;
    names.clear();
    table.clear();
    // All names are built before the table takes their c_str() pointers. Growing the vector later
    // could move the strings and leave those pointers dangling.
    for (int i = 0; i < 300; i++) {
        names.push_back("Bulk" + std::to_string(i));
    }
    for (int i = 0; i < 300; i++) {
        table.push_back({ names[static_cast<size_t>(i)].c_str(), i, RESOURCE_EVENT_NONE, 0, &values[i],
                          set_plain, &values[i] });
    }
    table.push_back(RESOURCE_INT_LIST_END);
    ASSERT_EQ(resources_register_int(table.data()), 0);
    // 300 new entries plus the four integer and two string settings from SetUp.
    EXPECT_EQ(resources_count(), 306);
    ASSERT_EQ(resources_set_defaults(), 0);
    for (int i = 0; i < 300; i++) {
        int v = -1;
        ASSERT_EQ(resources_get_int(("bulk" + std::to_string(i)).c_str(), &v), 0) << i;
        EXPECT_EQ(v, i);
    }
    EXPECT_EQ(resources_set_int("Speed", 77), 0); // entries from before the growth
    EXPECT_EQ(speed, 77);
}

// The reset runs in registration order: Speed returns to 100, Before becomes 1, Bad refuses its
// own factory value -5, and After is not reached. Values reset before the refusal stay reset.
TEST_F(Resources, FactoryResetStopsAtTheFirstRefusal)
{
    int before = 0, bad = 0, after = 0;
    const resource_int_t table[] = {
        { "Before", 1, RESOURCE_EVENT_NONE, 0, &before, set_limited, &before },
        { "Bad", -5, RESOURCE_EVENT_NONE, 0, &bad, set_limited, &bad },
        { "After", 3, RESOURCE_EVENT_NONE, 0, &after, set_limited, &after },
        RESOURCE_INT_LIST_END
    };
    ASSERT_EQ(resources_register_int(table), 0);
    // Values that differ from the factory ones show which settings the reset reached.
    speed = 5;
    after = 99;
    EXPECT_EQ(resources_set_defaults(), -1);
    EXPECT_EQ(speed, 100);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 99);
}

TEST_F(Resources, ToggleInvertsAndReportsTheNewValue)
{
    // Any nonzero value counts as on and toggles to 0, so 5 and -1 both give 0; only 0 gives 1.
    struct { int start; int expect; } cases[] = { { 5, 0 }, { 0, 1 }, { -1, 0 }, { 1, 0 } };
    for (auto c : cases) {
        // Written directly because set_limited would refuse the -1 case.
        volume = c.start;
        int nv = 1234;
        EXPECT_EQ(resources_toggle("Volume", &nv), 0);
        EXPECT_EQ(nv, c.expect);
        EXPECT_EQ(volume, c.expect);
    }
}

TEST_F(Resources, SettingFromText)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit: "+7x" gives 7 and "3 4" gives 3. Text without a number counts as 0 and is not an
    // error.
    struct { const char *text; int expect; } cases[] = {
        { "12", 12 }, { "  -5", -5 }, { "+7x", 7 }, { "abc", 0 }, { "", 0 }, { "3 4", 3 },
    };
    for (auto c : cases) {
        // "  -5" is read as -5, which set_limited refuses, so the expected result is -1 and the
        // value is not checked.
        EXPECT_EQ(resources_set_value_string("Volume", c.text), c.expect < 0 ? -1 : 0) << c.text;
        if (c.expect >= 0) {
            EXPECT_EQ(volume, c.expect) << c.text;
        }
    }
    // String settings take the text as it is, including the quotes.
    EXPECT_EQ(resources_set_value_string("MachineName", "\"q\""), 0);
    EXPECT_STREQ(name_value, "\"q\"");
    // A refusal comes back unchanged.
    EXPECT_EQ(resources_set_int("Volume", -3), -1);
}

TEST_F(Resources, FormsOfOneItem)
{
    speed = 42;
    char *s = resources_item_to_string("speed", "\n");
    // The output uses the name as registered, not as asked for.
    EXPECT_STREQ(s, "Speed=42\n");
    // The returned text belongs to the caller, who frees it with lib_free.
    lib_free(s);
    resources_set_string("MachineName", "a\"b");
    s = resources_item_to_string("MachineName", ";");
    EXPECT_STREQ(s, "MachineName=\"a\"b\";"); // quotes inside are not escaped
    lib_free(s);
    null_value = nullptr;
    s = resources_item_to_string("Empty", "\n");
    // A null string is written without quotes, unlike a string that has a value.
    EXPECT_STREQ(s, "Empty=\n");
    lib_free(s);
    // Valid indexes run from 0 to resources_count() - 1; both neighbours of that range give null.
    EXPECT_EQ(resources_format_item(-1, "\n"), nullptr);
    EXPECT_EQ(resources_format_item(resources_count(), "\n"), nullptr);
    s = resources_format_item(0, "");
    EXPECT_STREQ(s, "Speed=42");
    lib_free(s);
}

TEST_F(Resources, StrictSettingsAreRefusedWhileNetplayIsActive)
{
    // Listening already counts as active here, unlike for shared settings. The refusal code -2
    // differs from the -1 used for unknown names and refused values.
    for (int mode : { NETWORK_SERVER, NETWORK_SERVER_CONNECTED, NETWORK_CLIENT }) {
        fake_mode = mode;
        warp = 0;
        EXPECT_EQ(resources_set_int("WarpMode", 1), -2) << mode;
        EXPECT_EQ(warp, 0);
        int nv = 77;
        EXPECT_EQ(resources_toggle("WarpMode", &nv), -2);
        // A refused toggle leaves the caller's output variable alone.
        EXPECT_EQ(nv, 77);
        EXPECT_EQ(warp, 0);
    }
    EXPECT_TRUE(net_events.empty());
    // Local settings change at once, also during netplay.
    EXPECT_EQ(resources_set_int("Volume", 9), 0);
    EXPECT_EQ(volume, 9);
    // Strict values are forced through the setters.
    EXPECT_EQ(resources_apply_strict_values(), 0);
    EXPECT_EQ(limit, 3);
    EXPECT_EQ(warp, 0);
}

TEST_F(Resources, SharedSettingsTravelAsEventsWhileConnected)
{
    fake_mode = NETWORK_SERVER; // only listening: applied at once
    EXPECT_EQ(resources_set_int("Speed", 50), 0);
    EXPECT_EQ(speed, 50);
    EXPECT_TRUE(net_events.empty());

    fake_mode = NETWORK_CLIENT;
    // Success here means that the change was sent. The variable keeps 50 until the event is played
    // back.
    EXPECT_EQ(resources_set_int("Speed", 0x01020304), 0);
    EXPECT_EQ(speed, 50);
    ASSERT_EQ(net_events.size(), 1u);
    EXPECT_EQ(net_events[0].type, static_cast<unsigned int>(EVENT_RESOURCE));
    // The payload is the name, its NUL and the value as four bytes, lowest first: 5 + 1 + 4 = 10
    // bytes for Speed.
    const std::vector<uint8_t> expect = { 'S', 'p', 'e', 'e', 'd', 0, 4, 3, 2, 1 };
    EXPECT_EQ(net_events[0].data, expect);

    EXPECT_EQ(resources_set_string("MachineName", "abc"), 0);
    EXPECT_STREQ(name_value, "dtv");
    ASSERT_EQ(net_events.size(), 2u);
    // A string value follows the name's NUL and carries its own: 11 + 1 + 3 + 1 = 16 bytes.
    const std::vector<uint8_t> expect_s = { 'M', 'a', 'c', 'h', 'i', 'n', 'e', 'N', 'a', 'm', 'e', 0,
                                            'a', 'b', 'c', 0 };
    EXPECT_EQ(net_events[1].data, expect_s);

    // The text form obeys the same rules: shared goes out as an event, strict is refused.
    EXPECT_EQ(resources_set_value_string("Speed", "77"), 0);
    EXPECT_EQ(speed, 50);
    ASSERT_EQ(net_events.size(), 3u);
    const std::vector<uint8_t> expect_t = { 'S', 'p', 'e', 'e', 'd', 0, 77, 0, 0, 0 };
    EXPECT_EQ(net_events[2].data, expect_t);
    EXPECT_EQ(resources_set_value_string("WarpMode", "1"), -2);
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(resources_set_value_string("Volume", "8"), 0);
    EXPECT_EQ(volume, 8);
    EXPECT_EQ(net_events.size(), 3u);

    // Playing the events applies them, whatever the netplay state.
    auto apply = [](const std::vector<uint8_t> &d) {
        return resources_apply_event_data(reinterpret_cast<const char *>(d.data()),
                                          static_cast<unsigned int>(d.size()));
    };
    // The mode is still NETWORK_CLIENT, yet playback must write the value and not record it again,
    // or the change would never take effect.
    EXPECT_EQ(apply(net_events[0].data), 0);
    EXPECT_EQ(speed, 0x01020304);
    EXPECT_EQ(apply(net_events[1].data), 0);
    EXPECT_STREQ(name_value, "abc");

    // Payloads that do not fit, unknown names and settings that are not shared are refused
    // and change nothing.
    auto bytes = [](const char *text, size_t n) { return std::vector<uint8_t>(text, text + n); };
    const struct {
        const char *what;
        std::vector<uint8_t> data;
    } refused[] = {
        { "unknown", bytes("Unknown\0\1\0\0\0", 12) },
        { "no NUL after the name", bytes("Speed", 5) },
        { "int value short", bytes("Speed\0\1\2\3", 9) },
        { "int value long", bytes("Speed\0\1\2\3\4\5", 11) },
        { "text without its NUL", bytes("MachineName\0xyz", 15) },
        { "text missing", bytes("MachineName\0", 12) },
        { "strict setting", bytes("WarpMode\0\1\0\0\0", 13) },
        { "local setting", bytes("Volume\0\1\0\0\0", 11) },
    };
    for (const auto &row : refused) {
        EXPECT_EQ(apply(row.data), -1) << row.what;
    }
    // A size of zero and a null pointer are refused as well.
    EXPECT_EQ(resources_apply_event_data("Speed", 0), -1);
    EXPECT_EQ(resources_apply_event_data(nullptr, 4), -1);
    EXPECT_EQ(speed, 0x01020304);
    EXPECT_STREQ(name_value, "abc");
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(volume, 8);
}

// Settings marked as shared are listed in registration order, integers before strings here, with
// their current values and not the factory ones. Strict and local settings are left out.
TEST_F(Resources, SharedSettingsListForANewClient)
{
    speed = 0x11223344;
    event_list_state_t list;
    event_list_init(&list);
    resources_append_shared_events(&list);
    std::vector<std::string> names;
    event_list_t *e = list.head;
    // The loop leaves e on the first event of another type, which is checked below to be the end
    // marker.
    for (; e != nullptr && e->type == EVENT_RESOURCE; e = e->next) {
        // The payload starts with the NUL-terminated name, so it can be read as a C string.
        names.push_back(reinterpret_cast<const char *>(e->data));
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Speed");
    EXPECT_EQ(names[1], "MachineName");
    EXPECT_EQ(list.head->size, 10u);
    // Index 6 is the first value byte, after five letters and the NUL, so it holds the low byte of
    // 0x11223344.
    EXPECT_EQ(list.head->data[6], 0x44);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, static_cast<unsigned int>(EVENT_LIST_END));
    event_list_clear(&list);
}

int callback_count;
std::vector<std::string> callback_names;
// A null name means that no single setting is reported, as after a factory reset; it is recorded
// as "(global)".
void on_change(const char *name, void *param)
{
    (void)param;
    callback_count++;
    callback_names.push_back(name != nullptr ? name : "(global)");
}

// Stores the value but answers 1, to show that a positive result counts as acceptance.
int set_answers_one(int v, void *param)
{
    *static_cast<int *>(param) = v;
    return 1;
}

TEST_F(Resources, ChangeCallbacksRunAfterAcceptedChanges)
{
    int logs = 0;
    const resource_int_t positive[] = {
        { "DtvLog", 0, RESOURCE_EVENT_NONE, 0, &logs, set_answers_one, &logs },
        RESOURCE_INT_LIST_END
    };
    ASSERT_EQ(resources_register_int(positive), 0);
    // These lists are not cleared by the fixture, so the test does it.
    callback_count = 0;
    callback_names.clear();
    EXPECT_EQ(resources_add_change_callback("NoSuch", on_change, nullptr), -1);
    EXPECT_EQ(resources_add_change_callback("Volume", on_change, nullptr), 0);
    EXPECT_EQ(resources_add_change_callback(nullptr, on_change, nullptr), 0);
    EXPECT_EQ(resources_set_int("Volume", 4), 0);
    // A callback registered with a null name hears about any setting and gets the name of the
    // changed one. Volume therefore appears twice, once from its own callback and once from the
    // global one.
    EXPECT_EQ(callback_names, (std::vector<std::string>{ "Volume", "Volume" }));
    EXPECT_EQ(resources_set_int("Volume", -4), -1); // refused: no callbacks
    EXPECT_EQ(callback_count, 2);
    // A setter answering 1 has accepted the value.
    EXPECT_EQ(resources_add_change_callback("DtvLog", on_change, nullptr), 0);
    callback_names.clear();
    EXPECT_EQ(resources_set_int("DtvLog", 1), 0);
    EXPECT_EQ(logs, 1);
    EXPECT_EQ(resources_set_value_string("DtvLog", "0"), 0);
    // Two accepted sets times two callbacks give four entries; the text form triggers them like
    // the typed one.
    EXPECT_EQ(callback_names, std::vector<std::string>(4, "DtvLog")); // own list, then the global list
    callback_names.clear();
    EXPECT_EQ(resources_set_defaults(), 0);
    // After a factory reset the settings' own callbacks run in registration order, and the global
    // one runs once with a null name. DtvLog is reported although it was already 0, so a callback
    // does not prove that the value differs.
    EXPECT_EQ(callback_names, (std::vector<std::string>{ "Volume", "DtvLog", "(global)" }));
}

TEST_F(Resources, ReapplyAndSprintfForms)
{
    setter_calls = 0;
    // Reapplying runs the setter once without a new value from the caller.
    EXPECT_EQ(resources_reapply("Volume"), 0);
    EXPECT_EQ(setter_calls, 1);
    EXPECT_EQ(resources_reapply("NoSuch"), -1);
    // The value stands between the format and its arguments: "Vol%s" with "ume" names Volume,
    // which is set to 8.
    EXPECT_EQ(resources_set_int_sprintf("Vol%s", 8, "ume"), 0);
    int v = 0;
    EXPECT_EQ(resources_get_int_sprintf("%sume", &v, "Vol"), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(resources_set_string_sprintf("Machine%s", "zz", "Name"), 0);
    const char *s = nullptr;
    EXPECT_EQ(resources_get_string_sprintf("%sName", &s, "Machine"), 0);
    EXPECT_STREQ(s, "zz");
    resource_value_t dv;
    EXPECT_EQ(resources_get_default_value("Volume", &dv), 0);
    // An integer is carried inside the pointer-sized value itself. The result is the factory value
    // 50, not the current 8.
    EXPECT_EQ(reinterpret_cast<intptr_t>(dv), 50);
}

} // namespace
