// KERNAL traps: the list of registered traps, patching and restoring their ROM bytes,
// and running a trap when the CPU meets the trap opcode.

#include "framework/traps.h"

#include "framework/lib.h"
#include "framework/log.h"

struct traplist_s {
    struct traplist_s *next;
    const trap_t *trap;
    bool installed;  // we wrote the trap opcode at its address
};

static traplist_s *traplist = nullptr;
static log_t traps_log = LOG_ERR;
static int virtual_devices = 1;

void traps_init(void)
{
    traps_log = log_open("Traps");
}

void traps_shutdown(void)
{
    while (traplist != nullptr) {
        traplist_s *next = traplist->next;
        lib_free(traplist);
        traplist = next;
    }
}

static int install_trap(traplist_s *node)
{
    const trap_t *t = node->trap;
    for (int i = 0; i < 3; i++) {
        if (t->readfunc(static_cast<uint16_t>(t->address + i)) != t->check[i]) {
            log_error(traps_log, "Incorrect checkbyte for trap `%s'.  Not installed.", t->name);
            return -1;
        }
    }
    t->storefunc(t->address, TRAP_OPCODE);
    node->installed = true;
    return 0;
}

// Only a trap we installed is written back: a ROM that holds the trap opcode of its own at
// the address of a trap that failed its check bytes stays as it is.
static int remove_trap(traplist_s *node)
{
    const trap_t *t = node->trap;
    const bool installed = node->installed;
    node->installed = false;
    if (!installed || t->readfunc(t->address) != TRAP_OPCODE) {
        log_error(traps_log, "No trap `%s' installed?", t->name);
        return -1;
    }
    t->storefunc(t->address, t->check[0]);
    return 0;
}

int traps_add(const trap_t *trap)
{
    auto *node = static_cast<traplist_s *>(lib_malloc(sizeof(traplist_s)));
    node->trap = trap;
    node->installed = false;
    node->next = traplist;
    traplist = node;
    if (virtual_devices) {
        install_trap(node);
    }
    return 0;
}

int traps_remove(const trap_t *trap)
{
    traplist_s **link = &traplist;
    while (*link != nullptr && (*link)->trap->address != trap->address) {
        link = &(*link)->next;
    }
    if (*link == nullptr) {
        log_error(traps_log, "Trap `%s' not found.", trap->name);
        return -1;
    }
    traplist_s *node = *link;
    *link = node->next;
    if (virtual_devices) {
        remove_trap(node);
    }
    lib_free(node);
    return 0;
}

void traps_switch_virtual_devices(int value)
{
    if (!virtual_devices && value) {
        for (traplist_s *p = traplist; p != nullptr; p = p->next) {
            install_trap(p);
        }
    } else if (virtual_devices && !value) {
        for (traplist_s *p = traplist; p != nullptr; p = p->next) {
            remove_trap(p);
        }
    }
    virtual_devices = value;
}

int traps_handle_at(uint32_t *pc)
{
    const traplist_s *p = traplist;
    while (p != nullptr && p->trap->address != static_cast<uint16_t>(*pc)) {
        p = p->next;
    }
    if (p == nullptr) {
        return -1;
    }
    const trap_t *t = p->trap;
    if (t->func()) {
        *pc = t->resume_address;
        return 0;
    }
    return t->check[0] | (t->check[1] << 8) | (t->check[2] << 16);
}
