// The netplay client against a server of the harness on the loopback: the server sends the
// machine (the snapshot taken after the boot) and then the input, the rest of what a
// server sends (the shared settings, the handshake's probes and frame delay, the frame
// lists), and ends the connection. The client takes what it gets for up to 300 frames.
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "framework/event.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "framework/lib.h"

namespace {

int listen_fd = -1;
std::vector<uint8_t> machine;  // the snapshot the server sends first

void put32(std::vector<uint8_t> *out, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void init(void)
{
    listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(listen_fd, 1) != 0 || ::getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        fuzz_fail("no server socket on the loopback");
    }
    resources_set_string("NetworkServerName", "127.0.0.1");
    resources_set_int("NetworkServerPort", ntohs(addr.sin_port));
}

// A list as the peer sends it: type, clock and size of each event, then its data.
void list(std::vector<uint8_t> *out, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &events)
{
    std::vector<uint8_t> packet;
    for (const auto &[type, data] : events) {
        put32(&packet, type);
        put32(&packet, 0);
        put32(&packet, static_cast<uint32_t>(data.size()));
        packet.insert(packet.end(), data.begin(), data.end());
    }
    put32(&packet, EVENT_LIST_END);
    put32(&packet, 0);
    put32(&packet, 0);
    put32(out, static_cast<uint32_t>(packet.size()));
    out->insert(out->end(), packet.begin(), packet.end());
}

void seeds(void)
{
    // The shared settings as the server sends them.
    event_list_state_t shared;
    event_list_init(&shared);
    resources_append_shared_events(&shared);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> settings;
    for (event_list_t *e = shared.head; e != nullptr && e->type != EVENT_LIST_END; e = e->next) {
        settings.push_back({ e->type, std::vector<uint8_t>(e->data, e->data + e->size) });
    }
    event_list_clear(&shared);
    for (uint8_t delay : { 1, 2, 3 }) {
        std::vector<uint8_t> stream;
        list(&stream, settings);
        stream.insert(stream.end(), 50 * 96, 0);  // the probes
        stream.push_back(delay);
        const std::vector<uint8_t> sync(20, 0);
        const std::vector<uint8_t> keys = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        // The first list's sync test differs from the client's own: the client leaves.
        // The others come without one.
        for (int frame = 0; frame < 6; frame++) {
            if (frame == 3) {
                put32(&stream, 0);  // a suspended server
            }
            if (frame == 0 && delay == 3) {
                list(&stream, { { EVENT_SYNC_TEST, sync } });
            } else {
                list(&stream, { { EVENT_KEYBOARD_MATRIX, keys }, { EVENT_JOYSTICK_VALUE, { 1, 0x10 } },
                                { EVENT_RESETCPU, { 0, 0, 0, 0 } } });
            }
        }
        fuzz_seed("delay" + std::to_string(delay), stream);
    }
}

void send_all(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void one(const uint8_t *data, size_t size)
{
    if (machine.empty()) {
        const std::vector<uint8_t> snapshot = fuzz_read_file(fuzz_baseline_snapshot());
        put32(&machine, static_cast<uint32_t>(snapshot.size()));
        machine.insert(machine.end(), snapshot.begin(), snapshot.end());
    }
    std::thread server([&] {
        const int fd = ::accept(listen_fd, nullptr, nullptr);
        if (fd < 0) {
            return;
        }
        send_all(fd, machine.data(), machine.size());
        send_all(fd, data, size);
        ::shutdown(fd, SHUT_WR);
        uint8_t sink[4096];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
    });
    if (network_connect_client() == 0) {
        fuzz_run_cycles(200);  // the client's trap takes over the server's machine
        for (int frame = 0; frame < 300 && network_connected(); frame++) {
            network_frame();
        }
        network_disconnect();
    } else {
        // The server waits for a connection that did not come: end its wait.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::close(fd);
    }
    server.join();
}

} // namespace

const fuzz_target_t fuzz_target = { "netplay_client", 0, FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SETTINGS, seeds, one,
                                    init };
