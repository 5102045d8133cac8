// KERNAL traps: the list of registered traps, patching and restoring their ROM bytes,
// and running a trap when the CPU meets the trap opcode.

#include "framework/traps.h"

#include "framework/lib.h"
#include "framework/log.h"

struct traplist_s {
    struct traplist_s *next;
    const trap_t *trap;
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

static int install_trap(const trap_t *t)
{
    for (int i = 0; i < 3; i++) {
        if (t->readfunc(static_cast<uint16_t>(t->address + i)) != t->check[i]) {
            log_error(traps_log, "Incorrect checkbyte for trap `%s'.  Not installed.", t->name);
            return -1;
        }
    }
    t->storefunc(t->address, TRAP_OPCODE);
    return 0;
}

static int remove_trap(const trap_t *t)
{
    if (t->readfunc(t->address) != TRAP_OPCODE) {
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
    node->next = traplist;
    traplist = node;
    if (virtual_devices) {
        install_trap(trap);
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
    lib_free(node);
    if (virtual_devices) {
        remove_trap(trap);
    }
    return 0;
}

void traps_switch_virtual_devices(int value)
{
    if (!virtual_devices && value) {
        for (traplist_s *p = traplist; p != nullptr; p = p->next) {
            install_trap(p->trap);
        }
    } else if (virtual_devices && !value) {
        for (traplist_s *p = traplist; p != nullptr; p = p->next) {
            remove_trap(p->trap);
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
