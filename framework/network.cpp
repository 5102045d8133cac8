// Netplay. This build has no netplay connection yet: the module is always idle, so every
// input is applied locally, and starting a server or a client fails with a message.
#include "framework/network.h"

#include "framework/log.h"

int network_start_server(void)
{
    log_error(LOG_DEFAULT, "Netplay is not available in this build.");
    return -1;
}

int network_connect_client(void)
{
    log_error(LOG_DEFAULT, "Netplay is not available in this build.");
    return -1;
}

void network_disconnect(void) {}
int network_get_mode(void) { return NETWORK_IDLE; }
int network_connected(void) { return 0; }
void network_event_record(unsigned int, void *, unsigned int) {}
void network_record_attach_image(unsigned int, const char *) {}
void network_send_suspend(void) {}
void network_frame(void) {}
int network_resources_init(void) { return 0; }
void network_shutdown(void) {}
