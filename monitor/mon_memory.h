// The memory, register and machine commands of the monitor: the memory dumps, bit patterns and
// the range disassembly, move, compare, fill and hunt with the data buffer that data and hunt
// lists fill, and the commands that show or act on the machine.
#pragma once

#include <cstdint>

#include "monitor/monitor.h"

// ---- mon_memory.cpp ----------------------------------------------------------------------

// The data buffer of "fill", ">" and "hunt": up to 256 bytes with their masks. A longer list
// is refused by the command that would use it; a command that fails empties it.
void mon_clear_buffer(void);
void mon_add_number_to_buffer(int number);          // one byte below 256, else two (low first)
void mon_add_number_masked_to_buffer(int number, int mask);
void mon_add_string_to_buffer(const char *text);
unsigned int mon_buffer_count(void);
const uint8_t *mon_buffer_data(void);

// "mem" (radix 1-4), "i" (radix 0) and "ii" (radix 0, screen codes).
void mon_memory_display(int radix_type, mon_addr_t start, mon_addr_t end, bool screen_codes);
// "memchar" (8 bits by 8 rows) and "memsprite" (24 by 21): "." a set bit, "*" a clear one.
void mon_memory_display_bits(mon_addr_t start, mon_addr_t end, unsigned int bits, unsigned int rows);
// "disass": the instructions that start inside the range (40 bytes without an end).
void mon_disassemble_lines(mon_addr_t start, mon_addr_t end);
void mon_memory_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
void mon_memory_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
// "fill" over the range, cyclically; ">" (end absent) the data once. Both use the buffer.
void mon_memory_fill(mon_addr_t start, mon_addr_t end);
void mon_memory_hunt(mon_addr_t start, mon_addr_t end);

// ---- mon_machine.cpp ---------------------------------------------------------------------

void mon_display_screen(void);
void mon_ioreg_display(void);
void mon_backtrace(void);
void mon_bank_command(int space, const char *bank_name);  // space 0: the default one
void mon_jump(mon_addr_t address);
void mon_print_convert(int value);
// 16 digits above 4095, 12 from 256, else 8; a blank after the digit of bit 8.
void mon_print_bin(int value, char one, char zero);
void mon_keyboard_feed(const char *text);
void mon_reset_machine(int type);
void mon_tape_ctrl(int command);
void mon_cart_freeze(void);
void mon_screenshot_save(const char *filename, int format);
void mon_resource_get(const char *name);
void mon_resource_set(const char *name, const char *value);
void mon_show_pwd(void);
void mon_show_dir(const char *path);
