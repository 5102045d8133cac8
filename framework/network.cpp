// Netplay: two hosts run the same emulation in lock-step over one TCP connection. The
// server hands the client its machine and shared settings; afterwards every input is
// recorded into the list of the current frame, the lists are exchanged every frame, and
// both sides play the server's and the client's list of the same earlier frame. A register
// sample at the start of each list tells when the two sides have drifted apart.
//
// Nothing the peer sends is trusted: sizes are bounded, received events are checked
// against the control bits of the side that sent them, and a received setting must be
// one that is meant to be the same on both sides.
#include "framework/network.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "system/sys.h"
#include "system/ui_contract.h"

namespace {

// Bounds on what a peer may make us receive.
constexpr uint32_t MAX_LIST_PACKET = 16u * 1024u * 1024u;
constexpr uint32_t MAX_SNAPSHOT = 64u * 1024u * 1024u;

constexpr int PROBE_SIZE = 96;
constexpr int NUM_PROBES = 50;

// Settings.
char *server_name = nullptr;
int server_port = 6502;
int network_control = 797;

network_state_digest_t state_digest = nullptr;

int mode = NETWORK_IDLE;
bool first_use = true;
int listen_socket = -1;
int network_socket = -1;

int frame_delta = 0;
std::vector<event_list_state_t> frame_lists;
int current_frame = 0;    // w
int frame_to_play = 0;    // r
bool frame_buffer_full = false;
bool suspended = false;   // a suspend notice went out in this frame
std::set<std::string> sent_images;
std::string snapshot_file_name;

log_t net_log = LOG_DEFAULT;

// Transfers. A result of 0 or less ends a transfer as failed.

bool send_all(int fd, const void *buf, size_t len)
{
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool recv_all(int fd, void *buf, size_t len)
{
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = ::recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool send_u32(int fd, uint32_t v)
{
    uint8_t b[4];
    util_u32_to_le_buf(b, v);
    return send_all(fd, b, 4);
}

bool recv_u32(int fd, uint32_t *v)
{
    uint8_t b[4];
    if (!recv_all(fd, b, 4)) {
        return false;
    }
    *v = util_le_buf_to_u32(b);
    return true;
}

void close_socket(int *fd)
{
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

// The ring of frame lists.

void free_frame_lists(void)
{
    for (event_list_state_t &l : frame_lists) {
        event_list_clear(&l);
    }
    frame_lists.clear();
    sent_images.clear();
}

// Event classes: the control bit of the server's side (the client's is << 8), 0 for none.
unsigned int event_class(unsigned int type, const uint8_t *data, unsigned int size)
{
    switch (type) {
    case EVENT_KEYBOARD_MATRIX:
    case EVENT_KEYBOARD_RESTORE:
    case EVENT_KEYBOARD_DELAY:
    case EVENT_KEYBOARD_CLEAR:
        return NETWORK_CONTROL_KEYB;
    case EVENT_JOYSTICK_VALUE:
        if (data != nullptr && size > 0) {
            if (data[0] == 1) {
                return NETWORK_CONTROL_JOY1;
            }
            if (data[0] == 2) {
                return NETWORK_CONTROL_JOY2;
            }
        }
        return 0;
    case EVENT_DATASETTE:
    case EVENT_DETACHDISK:
    case EVENT_DETACHTAPE:
        return NETWORK_CONTROL_DEVC;
    case EVENT_RESETCPU:
    case EVENT_RESOURCE:
        return NETWORK_CONTROL_RSRC;
    default:
        return 0;
    }
}

bool side_is_client(void)
{
    return mode == NETWORK_CLIENT;
}

bool side_controls(bool client_side, unsigned int cls)
{
    if (cls == 0) {
        return true;
    }
    if (client_side) {
        cls <<= NETWORK_CONTROL_CLIENTOFFSET;
    }
    return (static_cast<unsigned int>(network_control) & cls) != 0;
}

// A received setting must be one that is the same on both sides, and its value must be
// well formed for its type.
bool shared_setting_event_ok(const uint8_t *data, unsigned int size)
{
    if (data == nullptr || size == 0) {
        return false;
    }
    const char *name = reinterpret_cast<const char *>(data);
    size_t name_len = strnlen(name, size);
    if (name_len == 0 || name_len >= size) {
        return false;
    }
    int type = resources_query_type(name);
    if (type == RESOURCE_TYPE_INT) {
        if (size - name_len - 1 < 4) {
            return false;
        }
    } else if (type == RESOURCE_TYPE_STRING) {
        const char *value = name + name_len + 1;
        if (strnlen(value, size - name_len - 1) >= size - name_len - 1) {
            return false;
        }
    } else {
        return false;
    }
    event_list_state_t shared;
    event_list_init(&shared);
    resources_append_shared_events(&shared);
    bool found = false;
    for (event_list_t *e = shared.head; e != nullptr && e->type != EVENT_LIST_END; e = e->next) {
        if (e->type == EVENT_RESOURCE && e->data != nullptr
            && strcasecmp(reinterpret_cast<const char *>(e->data), name) == 0) {
            found = true;
            break;
        }
    }
    event_list_clear(&shared);
    return found;
}

// Whether the peer may make us play this event.
bool peer_event_allowed(unsigned int type, const uint8_t *data, unsigned int size, bool peer_is_client,
                        bool settings_only)
{
    if (settings_only) {
        return type == EVENT_LIST_END || (type == EVENT_RESOURCE && shared_setting_event_ok(data, size));
    }
    if (type > EVENT_TYPE_MAX) {
        return false;
    }
    unsigned int cls = type == EVENT_ATTACHIMAGE ? NETWORK_CONTROL_DEVC : event_class(type, data, size);
    if (!side_controls(peer_is_client, cls)) {
        return false;
    }
    if (type == EVENT_RESOURCE) {
        return shared_setting_event_ok(data, size);
    }
    return true;
}

// Turns a received packet into a list; events the peer may not send are refused.
void packet_to_list(const std::vector<uint8_t> &buf, event_list_state_t *list, bool peer_is_client,
                    bool settings_only)
{
    size_t pos = 0;
    while (pos + 12 <= buf.size()) {
        uint32_t type = util_le_buf_to_u32(&buf[pos]);
        uint32_t size = util_le_buf_to_u32(&buf[pos + 8]);
        pos += 12;
        if (size > buf.size() - pos) {
            break;
        }
        const uint8_t *data = size > 0 ? &buf[pos] : nullptr;
        pos += size;
        if (type == EVENT_LIST_END) {
            break;
        }
        if (!peer_event_allowed(type, data, size, peer_is_client, settings_only)) {
            log_warning(net_log, "Netplay: refused event of type %u from the peer.", type);
            continue;
        }
        event_list_append(list, type, data, size);
    }
    event_list_append(list, EVENT_LIST_END, nullptr, 0);
}

// Receives a list packet of at most MAX_LIST_PACKET bytes; -1 on a failed receive, -2 on
// a refused size.
int recv_packet(uint32_t n, std::vector<uint8_t> *buf)
{
    if (n > MAX_LIST_PACKET) {
        return -2;
    }
    buf->resize(n);
    return recv_all(network_socket, buf->data(), n) ? 0 : -1;
}

void refuse_size(uint32_t n, uint32_t limit)
{
    log_error(net_log, "Netplay: the peer sent a block of %u bytes (at most %u are accepted) - disconnecting.", n,
              limit);
    ui_display_statustext("Netplay: the peer sent too much data - disconnected.", 1);
}

bool send_list(event_list_t *list)
{
    std::vector<uint8_t> buf;
    for (event_list_t *e = list; e != nullptr; e = e->next) {
        size_t old = buf.size();
        buf.resize(old + 12 + e->size);
        util_u32_to_le_buf(&buf[old], e->type);
        util_u32_to_le_buf(&buf[old + 4], e->clock);
        util_u32_to_le_buf(&buf[old + 8], e->size);
        if (e->size > 0 && e->data != nullptr) {
            std::memcpy(&buf[old + 12], e->data, e->size);
        }
        if (e->type == EVENT_LIST_END) {
            break;
        }
    }
    return send_u32(network_socket, static_cast<uint32_t>(buf.size())) && send_all(network_socket, buf.data(), buf.size());
}

void lost_peer(void)
{
    ui_display_statustext(translate_text(IDGS_REMOTE_HOST_DISCONNECTED), 1);
    network_disconnect();
}

// The handshake.

void sync_trap(uint16_t, void *)
{
    uint8_t data[NETWORK_STATE_DIGEST_SIZE] = {};
    if (state_digest != nullptr) {
        state_digest(data);
    }
    network_event_record(EVENT_SYNC_TEST, data, sizeof data);
}

// A call at the main CPU's next instruction boundary, through the machine's hooks.
void trigger_trap(interrupt_trap_func_t func)
{
    const event_machine_hooks_t *machine = event_machine_hooks();
    if (machine->trigger_trap != nullptr) {
        machine->trigger_trap(func, nullptr);
    }
}

int write_machine_snapshot(const char *name)
{
    const event_machine_hooks_t *machine = event_machine_hooks();
    return machine->write_snapshot != nullptr ? machine->write_snapshot(name, 1, 1, 0) : -1;
}

int read_machine_snapshot(const char *name)
{
    const event_machine_hooks_t *machine = event_machine_hooks();
    return machine->read_snapshot != nullptr ? machine->read_snapshot(name, 0) : -1;
}

void queue_sync_trap(void)
{
    trigger_trap(sync_trap);
}

int handshake(void)
{
    sys_ticks_init();
    ui_display_statustext(translate_text(IDGS_TESTING_BEST_FRAME_DELAY), 0);
    uint8_t probe[PROBE_SIZE];
    int delta;
    if (mode == NETWORK_SERVER_CONNECTED) {
        std::vector<int> turnaround;
        for (int i = 0; i < NUM_PROBES; i++) {
            std::memset(probe, 0, sizeof probe);
            util_u32_to_le_buf(probe, static_cast<uint32_t>(sys_ticks()));
            if (!send_all(network_socket, probe, sizeof probe) || !recv_all(network_socket, probe, sizeof probe)) {
                return -1;
            }
            turnaround.push_back(static_cast<int>(static_cast<uint32_t>(sys_ticks()) - util_le_buf_to_u32(probe)));
        }
        std::sort(turnaround.begin(), turnaround.end(), std::greater<int>());
        int rtt = turnaround[5];
        int tps = sys_ticks_per_second();
        double frames = tps > 0 ? vsync_get_refresh_frequency() * rtt / tps : 0.0;
        // The delay is kept within what one byte and a non-empty ring allow.
        double d = frames + 5.0;
        delta = d > 255.0 ? 255 : (d < 1.0 ? 1 : static_cast<int>(d));
        uint8_t b = static_cast<uint8_t>(delta);
        if (!send_all(network_socket, &b, 1)) {
            return -1;
        }
    } else {
        for (int i = 0; i < NUM_PROBES; i++) {
            if (!recv_all(network_socket, probe, sizeof probe) || !send_all(network_socket, probe, sizeof probe)) {
                return -1;
            }
        }
        uint8_t b = 0;
        if (!recv_all(network_socket, &b, 1)) {
            return -1;
        }
        if (b == 0) {
            log_error(net_log, "Netplay: the server sent a frame delay of 0 - disconnecting.");
            return -1;
        }
        delta = b;
    }

    free_frame_lists();
    frame_delta = delta;
    frame_lists.resize(static_cast<size_t>(frame_delta));
    for (event_list_state_t &l : frame_lists) {
        event_list_init(&l);
    }
    current_frame = 0;
    frame_to_play = 1 % frame_delta;
    frame_buffer_full = false;
    suspended = false;

    queue_sync_trap();
    char *text = string_format(translate_text(IDGS_USING_D_FRAMES_DELAY), frame_delta);
    ui_display_statustext(text, 1);
    lib_free(text);
    log_message(net_log, "netplay connected with %d frames delta.", frame_delta);
    return 0;
}

void apply_netplay_safe_settings(void)
{
    if (resources_apply_strict_values() < 0) {
        ui_error("Warning! Failed to set netplay-safe settings.");
    }
}

// Server side: the machine and the settings go to the new client.

void server_trap(uint16_t, void *)
{
    vsync_suspend_speed_eval();
    char *name = sys_tmpnam();
    if (name == nullptr || write_machine_snapshot(name) < 0) {
        ui_error(translate_text(IDGS_CANNOT_CREATE_SNAPSHOT_FILE_S), name != nullptr ? name : "");
        if (name != nullptr) {
            std::remove(name);
            lib_free(name);
        }
        close_socket(&network_socket);
        return;
    }
    std::vector<uint8_t> snapshot;
    FILE *f = std::fopen(name, "rb");
    bool ok = f != nullptr;
    if (ok) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            snapshot.insert(snapshot.end(), chunk, chunk + n);
        }
        ok = !std::ferror(f);
        std::fclose(f);
    }
    std::remove(name);
    lib_free(name);
    if (!ok) {
        ui_error("%s", translate_text(IDGS_CANNOT_LOAD_SNAPSHOT_FILE_FOR_TRANSFER));
        close_socket(&network_socket);
        return;
    }
    ui_display_statustext(translate_text(IDGS_SENDING_SNAPSHOT_TO_CLIENT), 0);
    if (!send_u32(network_socket, static_cast<uint32_t>(snapshot.size()))
        || !send_all(network_socket, snapshot.data(), snapshot.size())) {
        ui_error("%s", translate_text(IDGS_CANNOT_SEND_SNAPSHOT_TO_CLIENT));
        ui_display_statustext("", 0);
        close_socket(&network_socket);
        return;
    }
    mode = NETWORK_SERVER_CONNECTED;

    event_list_state_t settings;
    event_list_init(&settings);
    resources_append_shared_events(&settings);
    bool sent = send_list(settings.head);
    event_list_clear(&settings);
    if (!sent || handshake() < 0) {
        lost_peer();
    }
}

// Client side: the server's settings and machine take over this one.

void client_trap(uint16_t, void *)
{
    apply_netplay_safe_settings();
    uint32_t n = 0;
    std::vector<uint8_t> buf;
    bool ok = recv_u32(network_socket, &n);
    if (ok && n > MAX_LIST_PACKET) {
        refuse_size(n, MAX_LIST_PACKET);
        ok = false;
    } else if (ok) {
        buf.resize(n);
        ok = recv_all(network_socket, buf.data(), n);
    }
    if (ok) {
        event_list_state_t settings;
        event_list_init(&settings);
        packet_to_list(buf, &settings, false, true);
        event_playback_list(settings.head);
        event_list_clear(&settings);
        if (read_machine_snapshot(snapshot_file_name.c_str()) < 0) {
            ui_error(translate_text(IDGS_CANNOT_OPEN_SNAPSHOT_FILE_S), snapshot_file_name.c_str());
            ok = false;
        }
    }
    std::remove(snapshot_file_name.c_str());
    snapshot_file_name.clear();
    if (!ok) {
        close_socket(&network_socket);
        mode = NETWORK_IDLE;
        return;
    }
    mode = NETWORK_CLIENT;
    if (handshake() < 0) {
        lost_peer();
    }
}

// Settings.

int set_server_name(const char *value, void *)
{
    util_string_set(&server_name, value != nullptr ? value : "");
    return 0;
}

int set_server_port(int value, void *)
{
    if (value < 0 || value > 65535) {
        return -1;
    }
    server_port = value;
    return 0;
}

int set_network_control(int value, void *)
{
    network_control = value | NETWORK_CONTROL_RSRC;
    return 0;
}

const resource_string_t resources_string[] = {
    { "NetworkServerName", "127.0.0.1", RESOURCE_EVENT_NONE, nullptr, &server_name, set_server_name, nullptr },
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    { "NetworkServerPort", 6502, RESOURCE_EVENT_NONE, 0, &server_port, set_server_port, nullptr },
    { "NetworkControl", 797, RESOURCE_EVENT_SHARED, 0, &network_control, set_network_control, nullptr },
    RESOURCE_INT_LIST_END
};

} // namespace

int network_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void network_set_state_digest(network_state_digest_t digest)
{
    state_digest = digest;
}

int network_start_server(void)
{
    if (first_use) {
        first_use = false;
        mode = NETWORK_IDLE;
    }
    if (mode != NETWORK_IDLE) {
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(server_port));
    if (::bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0 || ::listen(fd, 2) < 0) {
        ::close(fd);
        return -1;
    }
    listen_socket = fd;
    apply_netplay_safe_settings();
    mode = NETWORK_SERVER;
    vsync_suspend_speed_eval();
    ui_display_statustext(translate_text(IDGS_SERVER_IS_WAITING_FOR_A_CLIENT), 1);
    return 0;
}

int network_connect_client(void)
{
    if (first_use) {
        first_use = false;
        mode = NETWORK_IDLE;
    }
    if (mode != NETWORK_IDLE || network_socket >= 0) {
        return -1;
    }
    vsync_suspend_speed_eval();

    char *name = nullptr;
    FILE *f = sys_open_temp_file(&name, "wb");
    if (f == nullptr) {
        lib_free(name);
        ui_error("%s", translate_text(IDGS_CANNOT_CREATE_SNAPSHOT_FILE_SELECT_DIFFERENT_HISTORY_DIRECTORY));
        return -1;
    }
    snapshot_file_name = name;
    lib_free(name);

    auto fail = [&](void) {
        std::fclose(f);
        std::remove(snapshot_file_name.c_str());
        snapshot_file_name.clear();
        close_socket(&network_socket);
        return -1;
    };

    const char *host = server_name != nullptr ? server_name : "";
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) {
        ui_error(translate_text(IDGS_CANNOT_RESOLVE_S), host);
        return fail();
    }
    struct sockaddr_in addr;
    std::memcpy(&addr, res->ai_addr, sizeof addr);
    freeaddrinfo(res);
    addr.sin_port = htons(static_cast<uint16_t>(server_port));
    network_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (network_socket < 0
        || ::connect(network_socket, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
        ui_error(translate_text(IDGS_CANNOT_CONNECT_TO_S_NO_SERVER_RUNNING_ON_PORT_D), host, server_port);
        return fail();
    }

    ui_display_statustext(translate_text(IDGS_RECEIVING_SNAPSHOT_FROM_SERVER), 0);
    uint32_t size = 0;
    if (!recv_u32(network_socket, &size)) {
        return fail();
    }
    if (size > MAX_SNAPSHOT) {
        refuse_size(size, MAX_SNAPSHOT);
        return fail();
    }
    std::vector<uint8_t> chunk(65536);
    while (size > 0) {
        size_t n = std::min<size_t>(size, chunk.size());
        if (!recv_all(network_socket, chunk.data(), n) || std::fwrite(chunk.data(), 1, n, f) != n) {
            return fail();
        }
        size -= static_cast<uint32_t>(n);
    }
    if (std::fclose(f) != 0) {
        std::remove(snapshot_file_name.c_str());
        snapshot_file_name.clear();
        close_socket(&network_socket);
        return -1;
    }
    trigger_trap(client_trap);
    vsync_suspend_speed_eval();
    return 0;
}

void network_disconnect(void)
{
    close_socket(&network_socket);
    if (mode == NETWORK_SERVER_CONNECTED) {
        mode = NETWORK_SERVER;
    } else {
        close_socket(&listen_socket);
        mode = NETWORK_IDLE;
    }
    suspended = false;
}

int network_get_mode(void)
{
    return mode;
}

int network_connected(void)
{
    return (mode == NETWORK_SERVER_CONNECTED || mode == NETWORK_CLIENT) ? 1 : 0;
}

int network_get_frame_delta(void)
{
    return frame_delta;
}

void network_event_record(unsigned int type, void *data, unsigned int size)
{
    if (frame_lists.empty()) {
        return;
    }
    unsigned int cls = event_class(type, static_cast<const uint8_t *>(data), size);
    if (!side_controls(side_is_client(), cls)) {
        return;
    }
    event_list_append(&frame_lists[static_cast<size_t>(current_frame)], type, data, size);
}

void network_record_attach_image(unsigned int unit, const char *path)
{
    if (frame_lists.empty() || path == nullptr || !side_controls(side_is_client(), NETWORK_CONTROL_DEVC)) {
        return;
    }
    std::vector<uint8_t> data;
    data.push_back(static_cast<uint8_t>(unit));
    data.push_back(1);
    data.insert(data.end(), path, path + std::strlen(path));
    data.push_back(0);
    if (sent_images.insert(path).second) {
        FILE *f = std::fopen(path, "rb");
        if (f == nullptr) {
            log_error(net_log, "Cannot open image file %s", path);
            sent_images.erase(path);
        } else {
            uint8_t chunk[65536];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() < MAX_LIST_PACKET) {
                data.insert(data.end(), chunk, chunk + n);
            }
            std::fclose(f);
        }
    }
    event_list_append(&frame_lists[static_cast<size_t>(current_frame)], EVENT_ATTACHIMAGE, data.data(),
                      static_cast<unsigned int>(data.size()));
}

void network_send_suspend(void)
{
    if (!network_connected() || suspended) {
        return;
    }
    suspended = true;
    if (!send_u32(network_socket, 0)) {
        lost_peer();
    }
}

void network_frame(void)
{
    if (mode == NETWORK_SERVER && network_socket < 0 && listen_socket >= 0) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listen_socket, &set);
        struct timeval tv = { 0, 0 };
        if (::select(listen_socket + 1, &set, nullptr, nullptr, &tv) > 0) {
            int fd = ::accept(listen_socket, nullptr, nullptr);
            if (fd >= 0) {
                network_socket = fd;
                trigger_trap(server_trap);
            }
        }
    }
    if (!network_connected() || frame_lists.empty()) {
        return;
    }

    // This frame's own list goes out.
    event_list_state_t *own = &frame_lists[static_cast<size_t>(current_frame)];
    event_list_append(own, EVENT_LIST_END, nullptr, 0);
    if (!send_list(own->head)) {
        lost_peer();
        return;
    }
    suspended = false;
    if (current_frame == frame_delta - 1) {
        frame_buffer_full = true;
    }

    if (frame_buffer_full) {
        uint32_t n = 0;
        bool waited = false;
        for (;;) {
            if (!recv_u32(network_socket, &n)) {
                lost_peer();
                return;
            }
            if (n != 0) {
                break;
            }
            if (!waited) {
                ui_display_statustext(translate_text(IDGS_REMOTE_HOST_SUSPENDING), 0);
                waited = true;
                suspended = true;  // so that the restart below sends no notice back
                vsync_suspend_speed_eval();
            }
        }
        if (waited) {
            ui_display_statustext("", 0);
        }
        std::vector<uint8_t> buf;
        int r = recv_packet(n, &buf);
        if (r == -2) {
            refuse_size(n, MAX_LIST_PACKET);
            network_disconnect();
            return;
        }
        if (r < 0) {
            lost_peer();
            return;
        }
        bool peer_is_client = mode == NETWORK_SERVER_CONNECTED;
        event_list_state_t received;
        event_list_init(&received);
        packet_to_list(buf, &received, peer_is_client, false);

        event_list_t *mine = frame_lists[static_cast<size_t>(frame_to_play)].head;
        event_list_t *server_list = peer_is_client ? mine : received.head;
        event_list_t *client_list = peer_is_client ? received.head : mine;
        if (server_list != nullptr && client_list != nullptr && server_list->type == EVENT_SYNC_TEST
            && client_list->type == EVENT_SYNC_TEST && server_list->size >= 20 && client_list->size >= 20
            && std::memcmp(server_list->data, client_list->data, 20) != 0) {
            // Disconnected first: the error box restarts the speed evaluation, which must
            // not try to notify the peer.
            network_disconnect();
            ui_error("%s", translate_text(IDGS_NETWORK_OUT_OF_SYNC_DISCONNECTING));
        }
        event_playback_list(server_list);
        event_playback_list(client_list);
        event_list_clear(&received);
        if (!network_connected()) {
            return;
        }
    }

    current_frame = (current_frame + 1) % frame_delta;
    frame_to_play = (current_frame + 1) % frame_delta;
    event_list_state_t *next = &frame_lists[static_cast<size_t>(current_frame)];
    event_list_clear(next);
    event_list_init(next);
    queue_sync_trap();
}

void network_shutdown(void)
{
    if (network_connected()) {
        network_disconnect();
    }
    close_socket(&network_socket);
    close_socket(&listen_socket);
    mode = NETWORK_IDLE;
    free_frame_lists();
    lib_free(server_name);
    server_name = nullptr;
}
