// RS232 on the userport against a TCP echo server that the test runs in a child process
// (so that this process's open descriptors are the emulator's alone): the timing the rate
// gives, a byte sent bit by bit on the transmit line and its echo read off the received-data
// line, a frame without its stop bit, the device names, the four slots, the connection kept
// or remade across DTR edges, and a connection that is not up yet. The machine's clock and
// alarms are the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/resources.h"
#include "media/rs232/rs232.h"
#include "media/rs232/rsuser.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/process.h"

namespace {

CLOCK clk = 1000;
alarm_context_t *alarms;

const rsuser_machine_hooks_t test_machine = {
    .clk = &clk,
    .alarm_context = &alarms,
    .clk_guard = nullptr,
};

std::vector<CLOCK> start_bits;  // the clocks of the start-bit signals
std::vector<std::pair<CLOCK, uint8_t>> bytes_in;

void on_start_bit(void) { start_bits.push_back(clk); }
void on_byte(uint8_t b) { bytes_in.push_back({clk, b}); }

// Runs the alarms due up to the clock.
void run_until(CLOCK target)
{
    while (alarm_context_next_pending_clk(alarms) <= target) {
        clk = alarm_context_next_pending_clk(alarms);
        alarm_context_dispatch(alarms, &clk);
    }
    clk = target;
}

// An error on the "RS232" log with the text.
bool rs232_error(const std::string &text)
{
    for (const std::string &l : log_lines) {
        if (l.find("RS232: Error -") != std::string::npos && l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int open_descriptors(void)
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr) {
        n++;
    }
    if (d != nullptr) {
        closedir(d);
    }
    return n;
}

// The echo server: sends back every byte; the byte $FF makes it drop that connection. It
// reports "accept", "got XX" and "drop" lines.
struct EchoServer {
    forked_child child;
    int port = 0;
    std::string report;

    bool start(void)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0
            || getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
            return false;
        }
        port = ntohs(addr.sin_port);
        child = fork_child([fd](FILE *out) { serve(fd, out); });
        close(fd);
        return child.pid > 0;
    }

    static void serve(int listener, FILE *out)
    {
        std::vector<pollfd> fds = {{listener, POLLIN, 0}};
        for (;;) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                return;
            }
            if (fds[0].revents & POLLIN) {
                const int c = accept(listener, nullptr, nullptr);
                if (c >= 0) {
                    fds.push_back({c, POLLIN, 0});
                    std::fprintf(out, "accept\n");
                }
            }
            for (size_t i = 1; i < fds.size(); i++) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) {
                    continue;
                }
                uint8_t b = 0;
                if (recv(fds[i].fd, &b, 1, 0) != 1 || b == 0xff) {
                    close(fds[i].fd);
                    fds.erase(fds.begin() + static_cast<long>(i));
                    std::fprintf(out, "drop\n");
                    break;
                }
                std::fprintf(out, "got %02X\n", b);
                send(fds[i].fd, &b, 1, MSG_NOSIGNAL);
            }
        }
    }

    // What the server reported so far.
    const std::string &seen(void)
    {
        for (;;) {
            pollfd p = {child.report, POLLIN, 0};
            char buf[256];
            if (poll(&p, 1, 0) <= 0) {
                break;
            }
            const ssize_t n = read(child.report, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            report.append(buf, static_cast<size_t>(n));
        }
        return report;
    }

    int count(const std::string &line)
    {
        const std::string &s = seen();
        int n = 0;
        for (size_t at = s.find(line + "\n"); at != std::string::npos; at = s.find(line + "\n", at + 1)) {
            n++;
        }
        return n;
    }

    bool wait_for(const std::string &line, int times = 1)
    {
        return poll_until([&] { return count(line) >= times; }, 3000, 2);
    }

    ~EchoServer()
    {
        if (child.pid > 0) {
            kill(child.pid, SIGTERM);
            finish_child(child, 5000);
        }
    }
};

class Rs232 : public ::testing::Test {
protected:
    EchoServer server;

    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            resources_init("C64DTV");
            ASSERT_EQ(rs232_resources_init(), 0);
            ASSERT_EQ(rsuser_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
            alarms = alarm_context_new("MainCPU");
            rsuser_set_machine_hooks(&test_machine);
            rs232_init();
            rsuser_init(985248, on_start_bit, on_byte);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_EQ(resources_set_string("RsDevice1", ("127.0.0.1:" + std::to_string(server.port)).c_str()), 0);
        ASSERT_EQ(resources_set_int("RsUserDev", 0), 0);
        ASSERT_EQ(resources_set_int("RsUserBaud", 300), 0);
        ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
        start_bits.clear();
        bytes_in.clear();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
    }

    void TearDown() override
    {
        rsuser_reset();
        rs232_reset();
        resources_set_int("RsUserEnable", 0);
        sys_set_debug_hook(nullptr);
    }

    // A falling edge on port B bit 2 (DTR): the userport connects.
    void dtr_edge(void)
    {
        rsuser_write_ctrl(0xff);
        rsuser_write_ctrl(0xfb);
    }

    // Sends the bits (start, data, stop) on the transmit line, a bit time each, after an idle
    // line long enough to end a frame before. The byte goes out as the line returns to idle;
    // no time passes after that, so an echo is first seen by the test's own waits.
    void send_bits(const std::vector<int> &bits)
    {
        rsuser_set_tx_bit(4);
        run_until(clk + 2 * rsuser_cycles_per_char());
        const CLOCK bit = rsuser_cycles_per_bit();
        for (int b : bits) {
            rsuser_set_tx_bit(b ? 4 : 0);
            run_until(clk + bit);
        }
        rsuser_set_tx_bit(4);
    }

    static std::vector<int> frame(uint8_t b, int stop = 1)
    {
        std::vector<int> bits = {0};
        for (int i = 0; i < 8; i++) {
            bits.push_back((b >> i) & 1);
        }
        bits.push_back(stop);
        return bits;
    }

    // Lets emulated time pass, a quarter bit at a time, until a start bit comes.
    bool wait_for_start_bit(void)
    {
        return poll_until([&] {
            run_until(clk + rsuser_cycles_per_bit() / 4);
            return !start_bits.empty();
        }, 3000, 1);
    }
};

} // namespace

TEST_F(Rs232, TimingFollowsTheRate)
{
    const struct { int enable, baud; CLOCK per_char, per_bit; } cases[] = {
        {1, 300, 32841, 3284}, {1, 1200, 8210, 821}, {1, 2400, 4105, 410},
        {1, 9600, 1026, 102},  {0, 300, 21111, 2111},
    };
    for (auto c : cases) {
        ASSERT_EQ(resources_set_int("RsUserEnable", c.enable), 0);
        ASSERT_EQ(resources_set_int("RsUserBaud", c.baud), 0);
        EXPECT_EQ(rsuser_cycles_per_char(), c.per_char) << c.enable << " " << c.baud;
        EXPECT_EQ(rsuser_cycles_per_bit(), c.per_bit) << c.enable << " " << c.baud;
    }
    // Above 2400 baud the port says so on bit 4.
    ASSERT_EQ(resources_set_int("RsUserBaud", 9600), 0);
    EXPECT_EQ(rsuser_read_ctrl() & 0x10, 0);
    ASSERT_EQ(resources_set_int("RsUserBaud", 2400), 0);
    EXPECT_EQ(rsuser_read_ctrl(), 0x51) << "received-data idle, CTS, rate at most 2400";

    // A rate without timing and a device that is not there are refused.
    for (int baud : {0, -300}) {
        EXPECT_EQ(resources_set_int("RsUserBaud", baud), -1) << baud;
    }
    for (int dev : {-1, 4, 100}) {
        EXPECT_EQ(resources_set_int("RsUserDev", dev), -1) << dev;
    }
    int value = 0;
    resources_get_int("RsUserBaud", &value);
    EXPECT_EQ(value, 2400);
    resources_get_int("RsUserDev", &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(resources_set_int("RsUserDev", 3), 0);
}

// 'A' goes out bit by bit and comes back: the received-data line shows the start bit, the
// bits of $41 and the stop bit, a bit time each, and the serial register gets the byte in
// the order the line carried it ($82) one character time after the start signal.
TEST_F(Rs232, ByteThereAndBack)
{
    dtr_edge();
    ASSERT_TRUE(server.wait_for("accept"));
    send_bits(frame(0x41));
    ASSERT_TRUE(server.wait_for("got 41"));
    ASSERT_TRUE(wait_for_start_bit());
    ASSERT_EQ(start_bits.size(), 1u);

    const CLOCK start = start_bits[0];
    const CLOCK bit = rsuser_cycles_per_bit();
    const int line[] = {0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1};
    for (int k = 0; k < 11; k++) {
        run_until(start + static_cast<CLOCK>(k) * bit + bit / 2);
        EXPECT_EQ(rsuser_read_ctrl() & 1, line[k]) << "bit time " << k;
    }
    run_until(start + rsuser_cycles_per_char());
    ASSERT_EQ(bytes_in.size(), 1u);
    EXPECT_EQ(bytes_in[0].second, 0x82);
    EXPECT_EQ(bytes_in[0].first, start + rsuser_cycles_per_char());
}

// A frame whose stop bit is 0 is dropped with its message; the next start bit begins a
// frame of its own.
TEST_F(Rs232, FrameErrorDropsTheFrame)
{
    dtr_edge();
    ASSERT_TRUE(server.wait_for("accept"));
    send_bits(frame(0x55, 0));
    EXPECT_TRUE(logged("Frame error!"));
    send_bits(frame(0x43));
    ASSERT_TRUE(server.wait_for("got 43"));
    EXPECT_EQ(server.count("got 55"), 0);
    EXPECT_EQ(server.seen(), "accept\ngot 43\n");
}

TEST_F(Rs232, DeviceNamesAndSlots)
{
    const int before = open_descriptors();
    for (const char *name : {"10.0.0.1", "10.0.0.1:0", "10.0.0.1:70000", "10.0.0.1:12x", "localhost:25232",
                             "10.0.0:25232", ""}) {
        ASSERT_EQ(resources_set_string("RsDevice2", name), 0);
        log_lines.clear();
        EXPECT_EQ(rs232_open(1), -1) << name;
        EXPECT_TRUE(rs232_error("Bad device name.  Should be ipaddr:port.")) << name;
    }
    EXPECT_EQ(open_descriptors(), before);

    int slots[4];
    for (int &s : slots) {
        s = rs232_open(0);
        EXPECT_GE(s, 0);
    }
    log_lines.clear();
    EXPECT_EQ(rs232_open(0), -1);
    EXPECT_TRUE(rs232_error("No more devices available."));
    EXPECT_EQ(open_descriptors(), before + 4);
    for (int s : slots) {
        rs232_close(s);
    }
    EXPECT_EQ(open_descriptors(), before);
    log_lines.clear();
    rs232_close(slots[0]);
    rs232_close(7);
    EXPECT_TRUE(logged("Attempt to close non-open fd 0."));
    EXPECT_TRUE(logged("Attempt to close invalid fd 7."));
}

// Repeated DTR edges keep the one connection that is up; after the peer dropped it the next
// edge makes a new one in its place; the reset closes it. No socket is left behind.
TEST_F(Rs232, DtrEdgesLeaveNoSocketOpen)
{
    const int before = open_descriptors();
    for (int i = 0; i < 20; i++) {
        dtr_edge();
    }
    ASSERT_TRUE(server.wait_for("accept"));
    EXPECT_EQ(open_descriptors(), before + 1);

    send_bits(frame(0xff));  // the server drops the connection
    ASSERT_TRUE(server.wait_for("drop"));
    ASSERT_TRUE(poll_until([&] {
        run_until(clk + rsuser_cycles_per_char());
        return rs232_error("EOF");
    }, 3000, 1));
    EXPECT_EQ(open_descriptors(), before);
    for (int i = 0; i < 20; i++) {
        dtr_edge();
    }
    ASSERT_TRUE(server.wait_for("accept", 2));
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(server.count("accept"), 2);

    rsuser_reset();
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(rsuser_connection(), -1);
}

// A connection that is still being made does not hold the emulation up: the device is not
// ready (nothing to read, writes refused) until it is up, and one that never comes up is
// given up after the bounded wait.
TEST_F(Rs232, ConnectionNotUpYetIsNotReady)
{
    // A listener that accepts nothing with a queue of one: the second connect stays pending.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length), 0);
    ASSERT_EQ(resources_set_string("RsDevice3", ("127.0.0.1:" + std::to_string(ntohs(addr.sin_port))).c_str()), 0);

    const int filler = rs232_open(2);
    ASSERT_GE(filler, 0);
    ASSERT_TRUE(poll_until([&] { uint8_t b; rs232_getc(filler, &b); return rs232_putc(filler, 'x') == 0; }, 3000, 5));

    const int pending = rs232_open(2);
    ASSERT_GE(pending, 0) << "the open does not wait for the connection";
    EXPECT_EQ(rs232_alive(pending), 1);
    uint8_t b = 0;
    EXPECT_EQ(rs232_getc(pending, &b), 0);
    EXPECT_EQ(rs232_putc(pending, 'y'), -1);
    EXPECT_FALSE(logged("Cant open connection."));
    EXPECT_EQ(rs232_alive(pending), 1) << "not ready is no error";

    EXPECT_TRUE(poll_until([&] { rs232_getc(pending, &b); return rs232_alive(pending) == 0; },
                           RS232_CONNECT_TIMEOUT_MS + 3000, 20));
    EXPECT_TRUE(rs232_error("Cant open connection."));
    rs232_close(pending);
    rs232_close(filler);
    close(listener);
}
