// Netplay: the same emulation on two hosts in lock-step over one TCP connection, with the
// input of every frame exchanged as event lists.
#pragma once

#include <cstdint>

// Netplay modes.
#define NETWORK_IDLE 0
#define NETWORK_SERVER 1            // listening
#define NETWORK_SERVER_CONNECTED 2
#define NETWORK_CLIENT 3            // connected

// Control bits of NetworkControl: the server's classes; the client's are the same << 8.
#define NETWORK_CONTROL_KEYB 1
#define NETWORK_CONTROL_JOY1 2
#define NETWORK_CONTROL_JOY2 4
#define NETWORK_CONTROL_DEVC 8
#define NETWORK_CONTROL_RSRC 16
#define NETWORK_CONTROL_CLIENTOFFSET 8

int network_start_server(void);
int network_connect_client(void);
void network_disconnect(void);
int network_get_mode(void);
int network_connected(void);
int network_get_frame_delta(void);   // frames between recording and playing; 0 before a handshake

void network_event_record(unsigned int type, void *data, unsigned int size);
void network_record_attach_image(unsigned int unit, const char *path);
void network_send_suspend(void);
void network_frame(void);

// The state both hosts compare when a connection starts (the sync test): a digest of
// NETWORK_STATE_DIGEST_SIZE bytes that the machine registers; all zero without one.
#define NETWORK_STATE_DIGEST_SIZE 20
typedef void (*network_state_digest_t)(uint8_t *digest);
void network_set_state_digest(network_state_digest_t digest);

int network_resources_init(void);
void network_shutdown(void);
