// The machine-language monitor as the CPU loops, the machine and the drives see it: memory
// spaces and monitor addresses, the interface record through which the monitor reaches one
// space, the CPU type record, the hooks a CPU loop calls before each instruction, the
// per-space checkpoint masks, and the monitor's life cycle. What the user interface uses is
// in monitor_ui.h.
#pragma once

#include <cstdint>

struct interrupt_cpu_status_s;

// ---- Memory spaces and monitor addresses ---------------------------------------------------

// 0 stands for the current default space; 1 the computer; 2-5 the drives of units 8-11.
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

// A monitor address: the memory space in the high 16 bits, the location in the low 16.
typedef uint32_t mon_addr_t;
// Space 6 marks the absence of an address (or of a range's end).
constexpr mon_addr_t MON_NO_ADDRESS = 0x60000;

inline int mon_addr_space(mon_addr_t a) { return static_cast<int>(a >> 16); }
inline uint16_t mon_addr_location(mon_addr_t a) { return static_cast<uint16_t>(a & 0xffff); }
inline mon_addr_t mon_addr_new(int space, unsigned int location)
{
    return (static_cast<mon_addr_t>(space) << 16) | (location & 0xffff);
}

// Drive index 0-3 <-> memory space 2-5; -1 for anything else.
int monitor_memspace_of_drive(int drive);
int monitor_drive_of_memspace(int space);

// ---- Bits of monitor_mask ------------------------------------------------------------------
enum {
    MI_BREAK = 0x01,  // breakpoints are set
    MI_WATCH = 0x02,  // watchpoints are set
    MI_STEP = 0x04,   // "step", "next" or "return" is running
};

// ---- Register records ----------------------------------------------------------------------

// The register record of a space's CPU as the monitor reads and writes it. Every CPU's
// record starts with these eight fields; only the computer's goes on with the DTV registers.
struct mon_cpu_regs_t {
    uint32_t pc;  // 16 bits used
    uint8_t a, x, y, sp;
    uint8_t p;    // status without N and Z
    uint8_t n;    // N source: N is its bit 7
    uint8_t z;    // Z source: Z is set when it is 0
};
struct mon_dtv_regs_t {
    uint32_t pc;
    uint8_t a, x, y, sp, p, n, z;  // as in mon_cpu_regs_t
    uint8_t r[13];  // R3-R15
    uint8_t acm;
    uint8_t yxm;    // shown as "XYM"
};

// Register ids of the CPU type's register operations.
enum mon_register_id_t {
    e_A = 0,
    e_X = 1,
    e_Y = 2,
    e_PC = 3,
    e_SP = 4,
    e_FLAGS = 5,
    e_R3 = 18,  // .. e_R15 = 30
    e_R15 = 30,
    e_ACM = 31,
    e_YXM = 32,
};

// ---- I/O register blocks -------------------------------------------------------------------

// One block of I/O registers; has_next marks that another block follows in the array.
struct mon_ioreg_list_t {
    const char *name;
    uint16_t start;
    uint16_t end;
    int has_next;
};

// Appends a block (a null list is empty); the list is freed with lib_free.
void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, uint16_t start, uint16_t end);

// ---- The interface of one memory space -----------------------------------------------------

// Filled by the machine for the computer and by each drive's CPU set-up for its space.
// Slots in this order; the monitor calls only what a space has (null slots are skipped).
struct monitor_interface_s {
    void *cpu_regs;                                   // mon_cpu_regs_t (the computer: mon_dtv_regs_t)
    void *second_regs;                                // not used by the monitor
    struct interrupt_cpu_status_s *int_status;        // its monitor-entry flag is switched
    uint32_t *clk;                                    // the CPU clock
    int current_bank;                                 // the bank of monitor reads and writes
    const char **(*bank_list)(void);                  // bank names, ended by a null entry
    int (*bank_from_name)(const char *name);          // negative when unknown
    uint8_t (*read)(int bank, uint16_t address, void *context);   // an access, with side effects
    uint8_t (*peek)(int bank, uint16_t address, void *context);   // no side effects
    void (*write)(int bank, uint16_t address, uint8_t value, void *context);
    mon_ioreg_list_t *(*ioreg_list_get)(void *context);          // a new list
    void (*toggle_watchpoints)(int on, void *context);
    void (*set_bank_base)(void *context);              // after the monitor changed PC
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle, int *half_cycle);
    void *context;                                     // handed to the slots above
};
typedef struct monitor_interface_s monitor_interface_t;

// A zeroed record for a drive (its CPU set-up fills it) / frees it.
monitor_interface_t *monitor_interface_new(void);
void monitor_interface_destroy(monitor_interface_t *mon_interface);

// ---- CPU types -----------------------------------------------------------------------------

// The type numbers the "cpu" command knows; the DTV's 6502 carries its own number.
enum { CPU_6502 = 0, CPU_Z80 = 1, CPU_6502DTV = 2 };

// One opcode: its mnemonic (upper case) and addressing mode.
struct mon_opcode_info_t {
    const char *mnemonic;
    int mode;
};

// One register as the register windows show it. A list comes as one block, freed at once.
struct mon_reg_list_s {
    const char *name;
    int val;
    int size;   // bits
    int flags;  // 1: show as bit flags
    struct mon_reg_list_s *next;
};
typedef struct mon_reg_list_s mon_reg_list_t;

// A CPU type: nine operations in this order, and the next type of a list.
struct monitor_cpu_type_s {
    int cpu_type;
    unsigned int (*addr_mode_size)(int mode);
    const mon_opcode_info_t *(*opcode_info_get)(unsigned int opcode, unsigned int p1, unsigned int p2);
    int (*assemble)(const char *mnemonic, unsigned int operand);  // length, or -1
    unsigned int (*register_get)(int mem, int reg_id);
    void (*register_set)(int mem, int reg_id, unsigned int value);
    void (*register_print)(int mem);
    mon_reg_list_t *(*register_list_get)(int mem);
    void (*register_list_set)(mon_reg_list_t *list, int mem);
    struct monitor_cpu_type_s *next;
};
typedef struct monitor_cpu_type_s monitor_cpu_type_t;

// Fills the record of the 6502 with the DTV extensions (mon_cpu6502.cpp).
void monitor_cpu6502_init(monitor_cpu_type_t *cpu_type);

// ---- What the CPU loops read and call ------------------------------------------------------

struct checkpoint_list_s;  // the breakpoints of one memory space

extern uint32_t monitor_mask[MONITOR_NUM_SPACES];
extern int monitor_caller_space;
extern struct checkpoint_list_s *monitor_breakpoints[MONITOR_NUM_SPACES];
// Per space: [0] load watchpoints set, [1] store watchpoints set.
extern int monitor_watchpoint_flags[MONITOR_NUM_SPACES][2];

// Before each instruction, while the CPU's interrupt status carries the monitor-entry flag.
int monitor_registers_changed(int mem);
int monitor_check_breakpoints(int mem, uint16_t address, struct checkpoint_list_s *list);
void monitor_check_icount(uint16_t address);
void monitor_check_watchpoints(uint16_t address);
// When the CPU takes an IRQ or NMI while stepping.
void monitor_check_icount_interrupt(void);
// The monitor's command loop; returns when the user resumes the emulation.
void monitor_enter(void);
// The memory handlers of a space with watchpoints report its accesses here.
void monitor_watch_push_load_addr(uint16_t address, int mem);
void monitor_watch_push_store_addr(uint16_t address, int mem);

// ---- The machine's services ----------------------------------------------------------------

struct video_canvas_t;

// What the monitor's commands ask of the machine; filled once by the machine at its
// initialisation. Empty slots make the commands say that they failed.
struct monitor_machine_hooks_t {
    // A whole-machine snapshot: 0, or negative on failure.
    int (*write_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
    int (*read_snapshot)(const char *name, int event_mode);
    // Requests a reset of the machine (0 soft, 1 hard) before its next instruction.
    void (*trigger_reset)(unsigned int mode);
    // Queues text (with "\" escapes) as typed keys: 0, or -1 when it does not fit.
    int (*keyboard_feed)(const char *text);
    // The machine's canvas of a window (0: the only one), or NULL.
    struct video_canvas_t *(*video_canvas_get)(unsigned int window);
    // The BASIC program's start and end pointers, and the text screen's base and size.
    void (*get_basic_text)(uint16_t *start, uint16_t *end);
    void (*set_basic_text)(uint16_t start, uint16_t end);
    void (*get_screen_parameters)(uint16_t *base, uint8_t *rows, uint8_t *columns);
};
// The record is copied; NULL empties it.
void monitor_set_machine_hooks(const monitor_machine_hooks_t *hooks);

// ---- Life cycle ----------------------------------------------------------------------------

// Resets the monitor, keeps the computer's and the four drives' interfaces (a drive without
// one is a null entry or a null array) and copies the list of CPU types (the first becomes
// the current one). An initial breakpoint from "-initbreak" is set here.
void monitor_init(monitor_interface_t *computer, monitor_interface_t **drives,
                  monitor_cpu_type_t *cpu_types);
void monitor_shutdown(void);
int monitor_cmdline_options_init(void);
// The address given with "-initbreak" (0-0xFFFF), -1 when none was given.
int monitor_initial_breakpoint(void);
