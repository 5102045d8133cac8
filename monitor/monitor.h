// The machine-language monitor's hooks as the CPU loops call them, the per-space
// checkpoint masks, the memory-space interface record and the I/O register lists.
// The command language itself is not here yet: entering the monitor does nothing.
#pragma once

#include <cstdint>

struct interrupt_cpu_status_s;

// Memory spaces: 1 the computer, 2-5 the drives of units 8-11.
enum monitor_memspace_t {
    e_default_space = 0,
    e_comp_space = 1,
    e_disk8_space = 2,
    e_disk9_space = 3,
    e_disk10_space = 4,
    e_disk11_space = 5,
    e_invalid_space = 6,
};
enum { MONITOR_NUM_SPACES = 6 };

// Bits of monitor_mask.
enum {
    MI_BREAK = 0x01,  // breakpoints are set
    MI_WATCH = 0x02,  // watchpoints are set
    MI_STEP = 0x04,   // "step"/"next" is active
};

// One block of I/O registers; has_next marks that another block follows in the array.
struct mon_ioreg_list_t {
    const char *name;
    uint16_t start;
    uint16_t end;
    int has_next;
};

struct checkpoint_list_s;  // the checkpoints of one memory space

// How the monitor reaches one memory space.
struct monitor_interface_s {
    void *cpu_regs;                        // the CPU's register record (maincpu_regs_t layout)
    void *second_regs;                     // not used
    struct interrupt_cpu_status_s *int_status;
    uint32_t *clk;
    int current_bank;
    const char **(*bank_list)(void);
    int (*bank_from_name)(const char *name);
    uint8_t (*read)(int bank, uint16_t address, void *context);
    uint8_t (*peek)(int bank, uint16_t address, void *context);
    void (*write)(int bank, uint16_t address, uint8_t value, void *context);
    mon_ioreg_list_t *(*ioreg_list_get)(void *context);
    void (*toggle_watchpoints)(int flag, void *context);
    void (*set_bank_base)(void *context);
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle, int *half_cycle);
    void *context;
};
typedef struct monitor_interface_s monitor_interface_t;

// CPU types the monitor can list, assemble and show the registers of.
enum { CPU_6502 = 0 };

// One CPU type: its listing, assembling and register operations, and the next type of a
// list. Until the disassembler and assembler exist the operations are empty.
struct monitor_cpu_type_s {
    int cpu_type;
    unsigned int (*asm_addr_mode_get_size)(unsigned int mode, unsigned int p0, unsigned int p1);
    const void *(*asm_opcode_info_get)(unsigned int p0, unsigned int p1, unsigned int p2);
    int (*mon_assemble_instr)(const char *opcode_name, unsigned int operand);
    unsigned int (*mon_register_get_val)(int mem, int reg_id);
    void (*mon_register_set_val)(int mem, int reg_id, uint16_t val);
    void (*mon_register_print)(int mem);
    struct monitor_cpu_type_s *next;
};
typedef struct monitor_cpu_type_s monitor_cpu_type_t;

// Fills the record of the DTV's 6502.
void monitor_cpu6502_init(monitor_cpu_type_t *cpu_type);

extern uint32_t monitor_mask[MONITOR_NUM_SPACES];
extern int monitor_caller_space;
extern struct checkpoint_list_s *monitor_breakpoints[MONITOR_NUM_SPACES];
// Per space: [0] load watchpoints set, [1] store watchpoints set.
extern int monitor_watchpoint_flags[MONITOR_NUM_SPACES][2];

// Hooks of the CPU loops.
int monitor_check_breakpoints(int mem, uint16_t address, struct checkpoint_list_s *list);
void monitor_check_icount_interrupt(void);
void monitor_check_icount(uint16_t address);
void monitor_check_watchpoints(uint16_t address);
void monitor_enter(void);
int monitor_registers_changed(int mem);
void monitor_watch_push_load_addr(uint16_t address, int mem);
void monitor_watch_push_store_addr(uint16_t address, int mem);

// I/O register lists: appends a block (a null list is empty); free with lib_free.
void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, uint16_t start, uint16_t end);

// Life cycle.
// Keeps the computer's and the four drives' interfaces and the list of CPU types (the
// first is the one in use; NULL: none).
void monitor_init(monitor_interface_t *computer, monitor_interface_t **drives,
                  monitor_cpu_type_t *cpu_types = nullptr);
void monitor_shutdown(void);
int monitor_cmdline_options_init(void);
// The address given with "-initbreak" (0-0xFFFF), -1 when none was given.
int monitor_initial_breakpoint(void);
monitor_interface_t *monitor_interface_new(void);
void monitor_interface_destroy(monitor_interface_t *mon_interface);
