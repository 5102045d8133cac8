// The RS232 devices as TCP client connections. The sockets are non-blocking: a connect
// that does not complete at once is followed up at every later read and write, and given
// up after RS232_CONNECT_TIMEOUT_MS; reading only ever polls; writing never raises SIGPIPE.
// A send or receive error closes the socket, and the slot stays in use until it is closed.
#include "media/rs232/rs232.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"

namespace {

constexpr int num_devices = 4;

using host_clock = std::chrono::steady_clock;

// The two flags and the descriptor give four states: free (inuse false), connecting, up, and dead
// (inuse true, fd -1). A dead slot keeps its number reserved, so a caller that still holds it
// can't end up using another connection opened meanwhile.
struct slot_t {
    bool inuse;
    int fd;              // -1 once the socket is closed after an error
    bool connecting;     // the connect is not complete yet
    // Only read while connecting is true.
    host_clock::time_point deadline;
    std::string name;    // the setting's text that opened it
};

slot_t slots[num_devices];
log_t rs232_log = LOG_ERR;
// Heap strings written through set_devfile and freed in rs232_resources_shutdown.
char *rs232_devfile[num_devices];

// Leaves inuse alone, so after an error the slot becomes dead rather than free; only rs232_close
// frees it. Calling it twice is harmless because fd is already -1.
void close_socket(slot_t &s)
{
    if (s.fd >= 0) {
        close(s.fd);
        s.fd = -1;
    }
    s.connecting = false;
}

// "a.b.c.d:port" with a port of 1-65535.
bool parse_endpoint(const char *text, sockaddr_in *addr)
{
    const char *colon = text != nullptr ? std::strrchr(text, ':') : nullptr;
    if (colon == nullptr) {
        return false;
    }
    const std::string host(text, colon);
    char *end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old error would make a
    // good port look bad.
    errno = 0;
    const long port = std::strtol(colon + 1, &end, 10);
    if (colon[1] == '\0' || *end != '\0' || errno != 0 || port < 1 || port > 65535) {
        return false;
    }
    std::memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    addr->sin_port = htons(static_cast<uint16_t>(port));
    // Only a dotted numeric address passes, so "localhost:25232" is refused; no name lookup takes
    // place that could block the emulation.
    return inet_pton(AF_INET, host.c_str(), &addr->sin_addr) == 1;
}

// Follows up a connect still under way: true once the connection is up.
bool connected(slot_t &s)
{
    if (s.fd < 0) {
        return false;
    }
    if (!s.connecting) {
        return true;
    }
    // With a timeout of 0, poll only looks. It reports the socket once the connect has finished,
    // whether it succeeded or failed, and SO_ERROR then tells which.
    pollfd p = { s.fd, POLLOUT, 0 };
    if (poll(&p, 1, 0) > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            s.connecting = false;
            return true;
        }
    } else if (host_clock::now() < s.deadline) {
        return false;
    }
    // Reached when the connect failed or the deadline passed with no result. The deadline is
    // tested only when poll reports nothing, so a connection that came up late is still accepted.
    log_error(rs232_log, "Cant open connection.");
    close_socket(s);
    return false;
}

// Param carries the device index. The text is stored unchecked: a bad endpoint is refused only at
// rs232_open, and a slot already open keeps its old connection.
int set_devfile(const char *value, void *param)
{
    util_string_set(&rs232_devfile[reinterpret_cast<intptr_t>(param)], value != nullptr ? value : "");
    return 0;
}

#define DEVICE_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

// The devices point at this host until the user names another.
const resource_string_t rs232_resources_string[] = {
    { "RsDevice1", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[0], set_devfile, DEVICE_PARAM(0) },
    { "RsDevice2", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[1], set_devfile, DEVICE_PARAM(1) },
    { "RsDevice3", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[2], set_devfile, DEVICE_PARAM(2) },
    { "RsDevice4", "127.0.0.1:25232", RESOURCE_EVENT_NONE, nullptr, &rs232_devfile[3], set_devfile, DEVICE_PARAM(3) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t rs232_cmdline_options[] = {
    { "-rsdev1", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice1", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_FIRST_RS232_DEVICE },
    { "-rsdev2", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice2", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_SECOND_RS232_DEVICE },
    { "-rsdev3", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice3", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_THIRD_RS232_DEVICE },
    { "-rsdev4", SET_RESOURCE, 1, nullptr, nullptr, "RsDevice4", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_FOURTH_RS232_DEVICE },
    CMDLINE_LIST_END
};

} // namespace

int rs232_resources_init(void)
{
    return resources_register_string(rs232_resources_string);
}

int rs232_cmdline_options_init(void)
{
    return cmdline_register_options(rs232_cmdline_options);
}

void rs232_resources_shutdown(void)
{
    for (char *&name : rs232_devfile) {
        lib_free(name);
        // With the pointer cleared, a later rs232_open finds no name and fails instead of reading
        // freed memory.
        name = nullptr;
    }
}

void rs232_init(void)
{
    if (rs232_log == LOG_ERR) {
        rs232_log = log_open("RS232");
    }
    for (slot_t &s : slots) {
        s.inuse = false;
        // Static storage starts at 0, which is a valid descriptor, so the closed mark has to be
        // set explicitly.
        s.fd = -1;
        s.connecting = false;
    }
}

void rs232_reset(void)
{
    for (int i = 0; i < num_devices; i++) {
        if (slots[i].inuse) {
            rs232_close(i);
        }
    }
}

int rs232_open(int device)
{
    sockaddr_in addr;
    // An index outside 0-3 becomes a null name, which parse_endpoint refuses like any malformed
    // one.
    const char *text = device >= 0 && device < num_devices ? rs232_devfile[device] : nullptr;
    if (!parse_endpoint(text, &addr)) {
        log_error(rs232_log, "Bad device name.  Should be ipaddr:port.");
        return -1;
    }
    // The lowest free slot is taken whatever the device: if device 2 is opened first, it gets slot
    // 0. Callers must use the returned number, not the device's.
    int index = 0;
    while (index < num_devices && slots[index].inuse) {
        index++;
    }
    if (index == num_devices) {
        log_error(rs232_log, "No more devices available.");
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log_error(rs232_log, "Cant open connection.");
        return -1;
    }
    bool connecting = false;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect. Any other error ends here,
        // before a slot has been claimed.
        if (errno != EINPROGRESS) {
            close(fd);
            log_error(rs232_log, "Cant open connection.");
            return -1;
        }
        connecting = true;
    }
    slot_t &s = slots[index];
    s.inuse = true;
    s.fd = fd;
    s.connecting = connecting;
    s.deadline = host_clock::now() + std::chrono::milliseconds(RS232_CONNECT_TIMEOUT_MS);
    s.name = text;
    return index;
}

void rs232_close(int fd)
{
    if (fd < 0 || fd >= num_devices) {
        log_error(rs232_log, "Attempt to close invalid fd %d.", fd);
        return;
    }
    slot_t &s = slots[fd];
    if (!s.inuse) {
        log_error(rs232_log, "Attempt to close non-open fd %d.", fd);
        return;
    }
    close_socket(s);
    s.inuse = false;
}

int rs232_putc(int fd, uint8_t b)
{
    if (fd < 0 || fd >= num_devices) {
        log_error(rs232_log, "Attempt to write to invalid fd %d.", fd);
        return -1;
    }
    slot_t &s = slots[fd];
    if (!s.inuse) {
        log_error(rs232_log, "Attempt to write to non-open fd %d.", fd);
        return -1;
    }
    // Testing connecting first lets a dead slot fall through to the logged error below, while a
    // pending connection is refused silently.
    if (s.connecting && !connected(s)) {
        return -1;  // not ready yet (or given up just now, logged)
    }
    if (s.fd < 0) {
        log_error(rs232_log, "Error writing: %s.", std::strerror(EBADF));
        return -1;
    }
    const ssize_t n = send(s.fd, &b, 1, MSG_NOSIGNAL);
    if (n == 1) {
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return -1;  // the host's buffer is full: the byte is dropped, the connection stays
    }
    log_error(rs232_log, "Error writing: %s.", n < 0 ? std::strerror(errno) : "nothing was sent");
    close_socket(s);
    return -1;
}

int rs232_getc(int fd, uint8_t *b)
{
    if (fd < 0 || fd >= num_devices) {
        log_error(rs232_log, "Attempt to read from invalid fd %d.", fd);
        return -1;
    }
    slot_t &s = slots[fd];
    if (!s.inuse) {
        log_error(rs232_log, "Attempt to read from non-open fd %d.", fd);
        return -1;
    }
    // A dead slot also reads as "nothing waiting", so the -1 for a lost connection is returned
    // only once, by the read that finds it.
    if (!connected(s)) {
        return 0;
    }
    pollfd p = { s.fd, POLLIN, 0 };
    if (poll(&p, 1, 0) <= 0) {
        return 0;
    }
    // When the peer has closed, poll reports the socket readable and recv returns 0, which ends at
    // the "EOF" below together with the real errors.
    const ssize_t n = recv(s.fd, b, 1, 0);
    if (n == 1) {
        return 1;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    log_error(rs232_log, "EOF");
    close_socket(s);
    return -1;
}

// Tells a dead slot from a quiet one, which rs232_getc doesn't. Any number is accepted, including
// -1: rsuser_write_ctrl passes its slot unchecked and reconnects on 0.
int rs232_alive(int fd)
{
    return fd >= 0 && fd < num_devices && slots[fd].inuse && slots[fd].fd >= 0 ? 1 : 0;
}
