// Netplay over loopback. Each peer is a child process with a whole start-up (the module
// keeps one connection per process); the test's CPU loop runs the frames. Two real peers
// show the frame delay and the out-of-sync disconnect; a hand-written peer in this process
// shows what a real server refuses from a client and what a real client sends and drops.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/network.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/datasette.h"
#include "media/diskimage/diskimage.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"
#include "system/headless/headless.h"
#include "support/machine_harness.h"
#include "support/process.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"

namespace {

// ---- Children with a whole start-up ---------------------------------------------------------

// A peer in a child process, with a home folder of its own. A child still running when
// the test ends (an assertion returned early) is killed.
struct child_t {
    forked_child process;
    std::unique_ptr<temp_dir> home;

    ~child_t()
    {
        if (process.pid > 0) {
            finish_child(process, 0);
        }
    }
};

struct child_result {
    int status = -1;
    std::vector<std::string> report;
    std::string log;
};

void spawn(child_t &c, const std::function<void(FILE *)> &body)
{
    c.home = std::make_unique<temp_dir>();
    const std::string home = c.home->str();
    c.process = fork_child([&](FILE *report) {
        harness_home(home);
        setenv("TMPDIR", home.c_str(), 1);
        unsetenv("SORREL_DEBUG_STDERR");
        if (!freopen((home + "/log.txt").c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) {
            _exit(97);
        }
        alarm(20);  // a hung peer ends the child
        // Our own small boot ROMs (tests/roms/firstlight_*.a); the log on standard output.
        headless_box_set_quiet(1);
        int r = harness_main(harness_args({ .warp = false, .roms = own_roms(), .extra = { "-logfile", "-" } }),
                             [&] { body(report); });
        fprintf(report, "start %d\n", r);
    });
}

// The child's report and log; a child not done within 30 seconds is killed.
child_result finish(child_t &c)
{
    child_result r;
    child_report done = finish_child(c.process, 30000);
    r.status = done.status;
    std::stringstream ss(done.text);
    for (std::string l; std::getline(ss, l);) {
        r.report.push_back(l);
    }
    std::ifstream lf(*c.home / "log.txt");
    std::stringstream ls;
    ls << lf.rdbuf();
    r.log = ls.str();
    return r;
}

std::string all_of(const child_result &r)
{
    std::string all;
    for (const std::string &l : r.report) {
        all += l + "\n";
    }
    return all + r.log;
}

bool has(const child_result &r, const std::string &line)
{
    for (const std::string &l : r.report) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

std::string find_prefix(const child_result &r, const std::string &prefix)
{
    for (const std::string &l : r.report) {
        if (l.rfind(prefix, 0) == 0) {
            return l;
        }
    }
    return "";
}

// ---- In a child: frames -------------------------------------------------------------------

void serve_traps(void)
{
    for (int i = 0; i < 8 && (maincpu_int_status->global_pending_int & IK_TRAP); i++) {
        interrupt_do_trap(maincpu_int_status, static_cast<uint16_t>(maincpu_regs.pc));
    }
}

bool take_reset(void)
{
    bool pending = (maincpu_int_status->global_pending_int & IK_RESET) != 0;
    interrupt_ack_reset(maincpu_int_status);
    return pending;
}

bool wait_until(const std::function<bool(void)> &done, const std::function<void(void)> &step, int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void report_boxes(FILE *out)
{
    for (const headless_box_record_t &b : headless_boxes()) {
        fprintf(out, "box %s\n", b.text.c_str());
    }
}

std::string setting(const char *name)
{
    int v = 0;
    resources_get_int(name, &v);
    return std::string(name) + "=" + std::to_string(v);
}

// Frames until the peer is gone or `frames` have run; `before` runs at the start of each
// frame with its number. Resets that reach the CPU and the end are reported.
void run_frames(FILE *out, int frames, const std::function<void(int)> &before)
{
    for (int f = 0; f < frames; f++) {
        before(f);
        network_frame();
        serve_traps();
        if (take_reset()) {
            fprintf(out, "reset %d\n", f);
        }
        if (!network_connected()) {
            fprintf(out, "disconnected %d mode %d\n", f, network_get_mode());
            return;
        }
    }
    fprintf(out, "ran %d\n", frames);
}

// ---- This process as a hand-written peer -----------------------------------------------------

int free_port(void)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    int port = ntohs(a.sin_port);
    close(fd);
    return port;
}

void set_timeout(int fd)
{
    struct timeval tv = { 10, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int connect_to(int port)
{
    for (int i = 0; i < 500; i++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            set_timeout(fd);
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool send_all(int fd, const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    while (n > 0) {
        ssize_t k = send(fd, b, n, MSG_NOSIGNAL);
        if (k <= 0) {
            return false;
        }
        b += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool recv_all(int fd, void *p, size_t n)
{
    uint8_t *b = static_cast<uint8_t *>(p);
    while (n > 0) {
        ssize_t k = recv(fd, b, n, 0);
        if (k <= 0) {
            return false;
        }
        b += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

struct record_t {
    uint32_t type;
    std::vector<uint8_t> data;
};

record_t int_setting_event(const char *name, uint32_t value, size_t value_bytes = 4)
{
    record_t r{ EVENT_RESOURCE, {} };
    r.data.assign(name, name + std::strlen(name) + 1);
    for (size_t i = 0; i < value_bytes; i++) {
        r.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return r;
}

bool send_packet(int fd, const std::vector<record_t> &records)
{
    std::vector<uint8_t> body;
    for (const record_t &r : records) {
        put32(body, r.type);
        put32(body, 0);
        put32(body, static_cast<uint32_t>(r.data.size()));
        body.insert(body.end(), r.data.begin(), r.data.end());
    }
    put32(body, EVENT_LIST_END);
    put32(body, 0);
    put32(body, 0);
    std::vector<uint8_t> pkt;
    put32(pkt, static_cast<uint32_t>(body.size()));
    pkt.insert(pkt.end(), body.begin(), body.end());
    return send_all(fd, pkt.data(), pkt.size());
}

// The types of the records of the peer's next list packet; the suspend notices before it
// are counted.
bool recv_packet_types(int fd, std::vector<uint32_t> *types, int *suspends = nullptr)
{
    uint8_t b[4];
    uint32_t n = 0;
    do {
        if (!recv_all(fd, b, 4)) {
            return false;
        }
        n = util_le_buf_to_u32(b);
        if (n == 0 && suspends != nullptr) {
            (*suspends)++;
        }
    } while (n == 0);
    std::vector<uint8_t> body(n);
    if (!recv_all(fd, body.data(), n)) {
        return false;
    }
    types->clear();
    for (size_t p = 0; p + 12 <= body.size();) {
        uint32_t t = util_le_buf_to_u32(&body[p]);
        uint32_t s = util_le_buf_to_u32(&body[p + 8]);
        types->push_back(t);
        p += 12 + s;
    }
    return true;
}

bool contains_type(const std::vector<uint32_t> &types, uint32_t t)
{
    for (uint32_t x : types) {
        if (x == t) {
            return true;
        }
    }
    return false;
}

// ---- Tests ---------------------------------------------------------------------------

TEST(Netplay, TwoPeersPlayInputsInTheSameFrameAndDetectDrift)
{
    const int port = free_port();
    child_t server, client;
    spawn(server, [port](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        fprintf(out, "listen %d\n", network_start_server());
        fprintf(out, "listen again %d\n", network_start_server());
        if (!wait_until([] { return network_connected() != 0; }, [] { network_frame(); serve_traps(); }, 10000)) {
            fprintf(out, "no client\n");
            return;
        }
        fprintf(out, "delta %d\n", network_get_frame_delta());
        run_frames(out, 80, [out](int f) {
            if (f == 10) {
                machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
                // Not applied at once: it waits for the exchange.
                fprintf(out, "immediate %d\n", take_reset() ? 1 : 0);
            }
        });
        report_boxes(out);
    });
    spawn(client, [port](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        if (!wait_until([] { return network_connect_client() == 0; }, [] {}, 10000)) {
            fprintf(out, "no server\n");
            return;
        }
        serve_traps();
        fprintf(out, "mode %d\n", network_get_mode());
        fprintf(out, "delta %d\n", network_get_frame_delta());
        run_frames(out, 80, [](int f) {
            if (f == 5) {
                // This side does not control resets (NetworkControl 797): dropped.
                machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
            }
            if (f == 30) {
                maincpu_regs.a ^= 0x55;  // the two machines drift apart
            }
        });
        report_boxes(out);
    });
    child_result s = finish(server);
    child_result c = finish(client);
    ASSERT_EQ(s.status, 0) << s.log;
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_TRUE(has(s, "listen 0"));
    EXPECT_TRUE(has(s, "listen again -1"));
    EXPECT_TRUE(has(c, "mode 3")) << c.log;

    std::string ds = find_prefix(s, "delta ");
    ASSERT_FALSE(ds.empty()) << s.log;
    EXPECT_EQ(ds, find_prefix(c, "delta "));
    int d = std::atoi(ds.c_str() + 6);
    ASSERT_GE(d, 5);
    ASSERT_LE(d, 255);

    // The server's reset of frame 10 plays D - 1 frames later on both sides, and only then.
    std::string expected_reset = "reset " + std::to_string(10 + d - 1);
    EXPECT_TRUE(has(s, "immediate 0"));
    EXPECT_EQ(find_prefix(s, "reset "), expected_reset) << s.log;
    EXPECT_EQ(find_prefix(c, "reset "), expected_reset) << c.log;

    // The register sample of frame 31 differs. The side that plays that frame first says
    // so and disconnects; the other has either seen it too or has lost its peer by then.
    int oos = 31 + d - 1;
    const std::string box = "box Network out of sync - disconnecting.";
    EXPECT_TRUE(has(s, box) || has(c, box));
    struct {
        const child_result &r;
        int mode;
    } sides[] = { { s, 1 }, { c, 0 } };
    for (const auto &side : sides) {
        std::string line = find_prefix(side.r, "disconnected ");
        int frame = -1, mode = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "disconnected %d mode %d", &frame, &mode), 2) << line;
        EXPECT_EQ(mode, side.mode) << all_of(side.r);
        if (has(side.r, box)) {
            EXPECT_EQ(frame, oos);
        } else {
            EXPECT_LE(frame, oos);
            EXPECT_GT(frame, 31 - d);
        }
    }
}

// A peer's changes of the tape unit and the datasette, by the frame whose exchange brought
// them (reported at the start of the next frame).
struct tape_watch {
    bool had_tape = false;
    int applied = datasette_commands_applied();

    void look(FILE *out, int frame)
    {
        const bool has = tape_image_attached() != nullptr;
        if (has != had_tape) {
            fprintf(out, "tape %s %d\n", has ? "on" : "off", frame - 1);
            had_tape = has;
        }
        if (datasette_commands_applied() != applied) {
            fprintf(out, "datasette %d\n", frame - 1);
            applied = datasette_commands_applied();
        }
    }
};

TEST(Netplay, TapeAndDatasetteInputPlaysOnBothPeersInTheSameFrame)
{
    const int port = free_port();
    temp_dir images;
    tap_writer w;
    w.cbm_program("NETPLAY", 0x0801, { 1, 2, 3 });
    const std::string tap = (images / "net.tap").string();
    w.write(tap);

    child_t server, client;
    spawn(server, [port, tap](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        network_start_server();
        if (!wait_until([] { return network_connected() != 0; }, [] { network_frame(); serve_traps(); }, 10000)) {
            fprintf(out, "no client\n");
            return;
        }
        const int d = network_get_frame_delta();
        fprintf(out, "delta %d\n", d);
        tape_watch watch;
        run_frames(out, 30 + d, [&](int f) {
            watch.look(out, f);
            if (f == 10) {
                // Sent to the peer; not attached here before the exchange brings it back.
                fprintf(out, "attach %d now %d\n", tape_image_attach(1, tap.c_str()), tape_image_attached() != nullptr);
            }
            if (f == 12) {
                const int before = datasette_commands_applied();
                datasette_control(DATASETTE_CONTROL_START);
                fprintf(out, "command now %d\n", datasette_commands_applied() - before);
            }
            if (f == 20) {
                fprintf(out, "detach %d\n", tape_image_detach(1));
            }
        });
    });
    spawn(client, [port](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        if (!wait_until([] { return network_connect_client() == 0; }, [] {}, 10000)) {
            fprintf(out, "no server\n");
            return;
        }
        serve_traps();
        tape_watch watch;
        run_frames(out, 30 + network_get_frame_delta(), [&](int f) { watch.look(out, f); });
    });
    child_result s = finish(server);
    child_result c = finish(client);
    ASSERT_EQ(s.status, 0) << s.log;
    ASSERT_EQ(c.status, 0) << c.log;
    const std::string ds = find_prefix(s, "delta ");
    ASSERT_FALSE(ds.empty()) << all_of(s);
    const int d = std::atoi(ds.c_str() + 6);
    EXPECT_TRUE(has(s, "attach 0 now 0")) << all_of(s);
    EXPECT_TRUE(has(s, "command now 0")) << all_of(s);
    EXPECT_TRUE(has(s, "detach 0")) << all_of(s);
    for (const child_result *side : { &s, &c }) {
        EXPECT_EQ(find_prefix(*side, "tape on "), "tape on " + std::to_string(10 + d - 1)) << all_of(*side);
        EXPECT_EQ(find_prefix(*side, "datasette "), "datasette " + std::to_string(12 + d - 1)) << all_of(*side);
        EXPECT_EQ(find_prefix(*side, "tape off "), "tape off " + std::to_string(20 + d - 1)) << all_of(*side);
    }
}

TEST(Netplay, ServerRefusesWhatTheClientMayNotSend)
{
    const int port = free_port();
    child_t server;
    spawn(server, [port](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        // The client may reset and change shared settings, but not use the devices.
        resources_set_int("NetworkControl", 797 | 4096);
        network_start_server();
        if (!wait_until([] { return network_connected() != 0; }, [] { network_frame(); serve_traps(); }, 10000)) {
            fprintf(out, "no client\n");
            return;
        }
        fprintf(out, "delta %d\n", network_get_frame_delta());
        run_frames(out, 60, [](int f) {
            if (f == 6) {
                // A dialog and a file read in one frame: one notice to the peer.
                vsync_suspend_speed_eval();
                vsync_suspend_speed_eval();
            }
        });
        fprintf(out, "%s\n", setting("Speed").c_str());
        fprintf(out, "%s\n", setting("WarpMode").c_str());
        fprintf(out, "%s\n", setting("NetworkServerPort").c_str());
        fprintf(out, "datasette %d\n", datasette_commands_applied());
    });

    int fd = connect_to(port);
    if (fd < 0) {
        FAIL() << "the server did not listen:\n" << all_of(finish(server));
    }
    uint8_t b4[4];
    // Snapshot, settings list, probes, frame delay.
    ASSERT_TRUE(recv_all(fd, b4, 4));
    std::vector<uint8_t> snap(util_le_buf_to_u32(b4));
    ASSERT_TRUE(recv_all(fd, snap.data(), snap.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(snap.data()), 18), "KELP Snapshot File");
    std::vector<uint32_t> types;
    ASSERT_TRUE(recv_packet_types(fd, &types));
    EXPECT_TRUE(contains_type(types, EVENT_RESOURCE));
    uint8_t probe[96];
    for (int i = 0; i < 50; i++) {
        ASSERT_TRUE(recv_all(fd, probe, 96));
        ASSERT_TRUE(send_all(fd, probe, 96));
    }
    uint8_t delta = 0;
    ASSERT_TRUE(recv_all(fd, &delta, 1));
    ASSERT_GE(delta, 1);

    int suspends = 0;
    for (int k = 0; k < 10; k++) {
        std::vector<record_t> recs;
        if (k == 4) {
            // This side pauses for a while: two notices, then the packet.
            std::vector<uint8_t> zeros(8, 0);
            ASSERT_TRUE(send_all(fd, zeros.data(), zeros.size()));
        }
        if (k == 2) {
            recs.push_back(int_setting_event("Speed", 50));              // shared: taken
            recs.push_back(int_setting_event("NetworkServerPort", 1));   // local only: refused
            recs.push_back(int_setting_event("WarpMode", 1));            // strict: refused
            recs.push_back(int_setting_event("Speed", 70, 2));           // value cut short: refused
            recs.push_back({ EVENT_DATASETTE, { 1, 0, 0, 0 } });         // devices: not the client's
            recs.push_back({ EVENT_RESETCPU, { 0, 0, 0, 0 } });          // allowed with bit 4096
        }
        ASSERT_TRUE(send_packet(fd, recs));
        ASSERT_TRUE(recv_packet_types(fd, &types, &suspends));
        EXPECT_EQ(types.front(), static_cast<uint32_t>(EVENT_SYNC_TEST));
    }
    EXPECT_EQ(suspends, 1);
    // A hostile size: the server disconnects instead of allocating it.
    std::vector<uint8_t> huge;
    put32(huge, 0x7fffffffu);
    ASSERT_TRUE(send_all(fd, huge.data(), huge.size()));
    // The server closes the connection; drain until it does.
    while (recv_packet_types(fd, &types)) {
    }
    close(fd);

    child_result s = finish(server);
    ASSERT_EQ(s.status, 0) << s.log;
    int d = delta;
    EXPECT_EQ(find_prefix(s, "reset "), "reset " + std::to_string(2 + d - 1)) << s.log;
    EXPECT_TRUE(has(s, "Speed=50"));
    EXPECT_TRUE(has(s, "WarpMode=0"));
    EXPECT_TRUE(has(s, "NetworkServerPort=" + std::to_string(port)));
    EXPECT_TRUE(has(s, "datasette 0"));
    // Still listening for the next client after the refusal.
    // Ten good packets, then the hostile one, read when the ring plays the eleventh.
    EXPECT_EQ(find_prefix(s, "disconnected "), "disconnected " + std::to_string(10 + d - 1) + " mode 1");
    EXPECT_NE(s.log.find("Netplay: the peer sent a block of 2147483647 bytes"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("Netplay: refused event of type 16 from the peer."), std::string::npos);
}

TEST(Netplay, ClientDropsInputsItDoesNotControlAndSurvivesAClosedPeer)
{
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(lfd, reinterpret_cast<sockaddr *>(&a), &len);
    const int port = ntohs(a.sin_port);
    ASSERT_EQ(listen(lfd, 1), 0);

    temp_dir snapdir;
    const std::string snapfile = (snapdir / "server.ksf").string();

    child_t client;
    spawn(client, [port, snapfile](FILE *out) {
        // The machine this client will receive: its own, written beforehand.
        fprintf(out, "snapshot %d\n", machine_write_snapshot(snapfile.c_str(), 1, 1, 0));
        fflush(out);
        resources_set_int("NetworkServerPort", port);
        if (network_connect_client() != 0) {
            fprintf(out, "no server\n");
            return;
        }
        serve_traps();
        fprintf(out, "mode %d\n", network_get_mode());
        fprintf(out, "%s\n", setting("NetworkControl").c_str());
        fprintf(out, "%s\n", setting("NetworkServerPort").c_str());
        run_frames(out, 40, [](int f) {
            if (f == 2) {
                uint8_t matrix[8] = { 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
                network_event_record(EVENT_KEYBOARD_MATRIX, matrix, sizeof matrix);  // no keyboard bit
                uint8_t joy[3] = { 1, 0x10, 0 };
                network_event_record(EVENT_JOYSTICK_VALUE, joy, sizeof joy);  // port 1: the client's
                file_system_attach_disk(8, "/nonexistent.d64");                // devices: not the client's
            }
        });
    });

    // The connection, or the client's end (its report closes) when it could not connect.
    struct pollfd wait_for[2] = { { lfd, POLLIN, 0 }, { client.process.report, 0, 0 } };
    int fd = poll(wait_for, 2, 20000) > 0 && (wait_for[0].revents & POLLIN) ? accept(lfd, nullptr, nullptr) : -1;
    if (fd < 0) {
        close(lfd);
        FAIL() << "the client did not connect:\n" << all_of(finish(client));
    }
    set_timeout(fd);
    // The client wrote its snapshot before it connected.
    std::ifstream sf(snapfile, std::ios::binary);
    std::vector<uint8_t> snap((std::istreambuf_iterator<char>(sf)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(snap.empty());
    std::vector<uint8_t> hdr;
    put32(hdr, static_cast<uint32_t>(snap.size()));
    ASSERT_TRUE(send_all(fd, hdr.data(), 4));
    ASSERT_TRUE(send_all(fd, snap.data(), snap.size()));
    // The server's settings: a NetworkControl without the client's keyboard bit, and a
    // local-only setting that the client must not take.
    ASSERT_TRUE(send_packet(fd, { int_setting_event("NetworkControl", 797 & ~256), int_setting_event("NetworkServerPort", 1) }));
    uint8_t probe[96], back[96];
    for (int i = 0; i < 50; i++) {
        for (int j = 0; j < 96; j++) {
            probe[j] = static_cast<uint8_t>(i + j);
        }
        ASSERT_TRUE(send_all(fd, probe, 96));
        ASSERT_TRUE(recv_all(fd, back, 96));
        ASSERT_EQ(std::memcmp(probe, back, 96), 0);
    }
    uint8_t delta = 3;
    ASSERT_TRUE(send_all(fd, &delta, 1));

    std::vector<uint32_t> types;
    for (int k = 0; k < 6; k++) {
        ASSERT_TRUE(send_packet(fd, {}));
        ASSERT_TRUE(recv_packet_types(fd, &types));
        if (k == 2) {
            EXPECT_TRUE(contains_type(types, EVENT_JOYSTICK_VALUE));
            EXPECT_FALSE(contains_type(types, EVENT_KEYBOARD_MATRIX));
            EXPECT_FALSE(contains_type(types, EVENT_ATTACHIMAGE));
        }
    }
    // The server goes away in the middle of the game.
    close(fd);
    close(lfd);

    child_result c = finish(client);
    // No SIGPIPE: the child ends normally after a clean disconnect.
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_TRUE(has(c, "snapshot 0")) << c.log;
    EXPECT_TRUE(has(c, "mode 3")) << c.log;
    EXPECT_TRUE(has(c, "NetworkControl=541"));
    EXPECT_FALSE(has(c, "NetworkServerPort=1"));
    EXPECT_EQ(find_prefix(c, "disconnected ").substr(0, 13), "disconnected ");
    EXPECT_NE(find_prefix(c, "disconnected ").find("mode 0"), std::string::npos);
}

// An attach while connected goes to the peer as an event and is not made at once: the image
// is attached on both sides when the event plays, D - 1 frames later.
TEST(Netplay, AnAttachWaitsForItsEventOnBothSides)
{
    const int port = free_port();
    child_t server, client;
    // Each side reports the frame by whose end unit 8 has an image.
    const auto watch_unit_8 = [](FILE *out, int f, bool *seen) {
        if (!*seen && file_system_get_disk_name(8) != nullptr) {
            *seen = true;
            fprintf(out, "attached %d\n", f - 1);
        }
    };
    spawn(server, [port, watch_unit_8](FILE *out) {
        const std::string image = std::string(std::getenv("TMPDIR")) + "/net.d64";
        fprintf(out, "format %d\n", vdrive_internal_create_format_disk_image(image.c_str(), "NET,01", DISK_IMAGE_TYPE_D64));
        resources_set_int("NetworkServerPort", port);
        network_start_server();
        if (!wait_until([] { return network_connected() != 0; }, [] { network_frame(); serve_traps(); }, 10000)) {
            fprintf(out, "no client\n");
            return;
        }
        fprintf(out, "delta %d\n", network_get_frame_delta());
        bool seen = false;
        run_frames(out, 60, [&](int f) {
            watch_unit_8(out, f, &seen);
            if (f == 10) {
                const int result = file_system_attach_disk(8, image.c_str());
                fprintf(out, "attach %d %s\n", result, file_system_get_disk_name(8) != nullptr ? "now" : "later");
            }
        });
    });
    spawn(client, [port, watch_unit_8](FILE *out) {
        resources_set_int("NetworkServerPort", port);
        if (!wait_until([] { return network_connect_client() == 0; }, [] {}, 10000)) {
            fprintf(out, "no server\n");
            return;
        }
        serve_traps();
        bool seen = false;
        run_frames(out, 60, [&](int f) { watch_unit_8(out, f, &seen); });
    });
    child_result s = finish(server);
    child_result c = finish(client);
    ASSERT_EQ(s.status, 0) << s.log;
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_TRUE(has(s, "format 0")) << all_of(s);
    const std::string ds = find_prefix(s, "delta ");
    ASSERT_FALSE(ds.empty()) << all_of(s);
    const int d = std::atoi(ds.c_str() + 6);
    EXPECT_TRUE(has(s, "attach 0 later")) << all_of(s);
    const std::string expected = "attached " + std::to_string(10 + d - 1);
    EXPECT_EQ(find_prefix(s, "attached "), expected) << all_of(s);
    EXPECT_EQ(find_prefix(c, "attached "), expected) << all_of(c);
}

} // namespace
