// "help": the list of commands, two to the line, and the syntax and description of one
// command found by its name or abbreviation. The table is in the order the list shows.
#include <strings.h>

#include <string>

#include "monitor/mon_core.h"
#include "monitor/mon_file.h"

namespace {

const mon_help_row_t help_rows[] = {
    {"~", "", "<number>", "Display the specified number in decimal, hex, octal and binary."},
    {">", "", "[<address>] <data_list>", "Write the specified data at `address'."},
    {"@", "", "<disk command>",
     "Send a disk command to the command channel of drive 8, as typed."},
    {"a", "", "<address> [ <instruction> [: <instruction>]* ]",
     "Assemble instructions to the specified address.  If only one\ninstruction is specified, enter assembly mode "
     "(enter an empty line to\nexit assembly mode)."},
    {"add_label", "al", "[<memspace>] <address> <label>",
     "Map a given address to a label.  This label can be used when entering\nassembly code and is shown during "
     "disassembly.  Labels start with a dot."},
    {"attach", "", "<filename> <device>", "Attach file to device. (device 32 = cart)"},
    {"bank", "", "[<memspace>] [bankname]",
     "Without a bank name, list the banks of the memory space.  With one,\nmake it the bank that monitor reads and "
     "writes of that space use."},
    {"bload", "bl", "\"<filename>\" <device> <address>",
     "Load the specified file into memory at the specified address.\nThe whole file goes to memory, its first two "
     "bytes too.  Device 0 is\nthe host's file system, 8 to 11 the disk drives."},
    {"block_read", "br", "<track> <sector> [<address>]",
     "Read the block at the specified track and sector of the disk in the\ndrive.  With an address the block goes "
     "to memory there, otherwise it is\nshown."},
    {"break", "", "[<address> [if <cond_expr>] ]",
     "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a breakpoint "
     "is set for that address and the\nbreakpoint number is printed.  A conditional expression can also be\n"
     "specified for the breakpoint.  For more information on conditions, see\nthe CONDITION command."},
    {"bsave", "bs", "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file,\nwithout a load address in front."},
    {"backtrace", "bt", nullptr,
     "Print JSR call chain (most recent call first). Stack offset\nrelative to SP+1 is printed in parentheses. This "
     "is a best guess\nonly."},
    {"block_write", "bw", "<track> <sector> <address>",
     "Write a block of 256 bytes from memory at the specified address to\nthe specified track and sector of the "
     "disk in the drive."},
    {"cartfreeze", "", nullptr, "Use the cartridge's freeze feature.  This machine has no cartridge port."},
    {"cd", "", "<directory>", "Change the host's current working directory."},
    {"command", "", "<checknum> \"<command>\"",
     "Specify a monitor command to run when the checkpoint is hit; the\nmonitor goes on with the next command line "
     "afterwards."},
    {"compare", "c", "<address_range> <address>",
     "Compare memory from the source specified by the address range to the\ndestination specified by the address.  "
     "Every differing byte is listed."},
    {"condition", "cond", "<checknum> if <cond_expr>",
     "Each time the specified checkpoint is examined, the condition is\nevaluated.  If it evaluates to true, the "
     "checkpoint is activated.\nOtherwise, it is ignored.  Registers are written .A .X .Y .PC .SP and\ncompared with "
     "== != < > <= >= and joined with && and ||."},
    {"cpu", "", "<type>", "Specify the type of CPU currently used (6502/z80)."},
    {"cpuhistory", "chis", "[<count>]", "Show the last executed instructions (not built into this monitor)."},
    {"dir", "ls", "[<directory>]", "Display the directory contents."},
    {"disass", "d", "[<address> [<address>]]",
     "Disassemble instructions.  If two addresses are specified, they are\nused as a start and end address.  If only "
     "one is specified, it is\ntreated as the start address and a default number of instructions are\ndisassembled.  "
     "If no addresses are specified, a default number of\ninstructions are disassembled from the dot address."},
    {"delete", "del", "<checknum>",
     "Delete the specified checkpoint.  Without a number every checkpoint\nis deleted."},
    {"delete_label", "dl", "[<memspace>] <label>", "Delete a label from the table."},
    {"device", "dev", "[c:|8:|9:|10:|11:]", "Set the default memory device to either the computer or one of the\ndrives."},
    {"disable", "", "<checknum>", "Disable the specified checkpoint."},
    {"detach", "", "<device>", "Detach file from device. (device 32 = cart)"},
    {"disable", "", "<checknum>", "Disable the specified checkpoint."},
    {"dump", "", "\"<filename>\"", "Write a snapshot of the machine into the file specified."},
    {"enable", "", "<checknum>", "Enable the specified checkpoint."},
    {"exit", "x", nullptr, "Leave the monitor and return to execution."},
    {"fill", "f", "<address_range> <data_list>",
     "Fill memory in the specified address range with the data in\n<data_list>.  If the size of the address range "
     "is greater than the size\nof the data_list, the data_list is repeated."},
    {"goto", "g", "<address>", "Change the PC to the specified address and continue execution."},
    {"help", "?", "[<command>]",
     "If no argument is given, prints out a list of all available commands.\nIf an argument is given, prints out "
     "specific help for that command."},
    {"hunt", "h", "<address_range> <data_list>",
     "Hunt memory in the specified address range for the data in\n<data_list>.  If the data is found, the starting "
     "address of the match\nis displayed.  The entire range is searched for all possible matches.\nxx stands for any "
     "byte."},
    {"i", "", "<address_opt_range>", "Display memory contents as PETSCII text."},
    {"ii", "", "<address_opt_range>", "Display memory contents as screen code text."},
    {"ignore", "", "<checknum> [<count>]",
     "Ignore a checkpoint a given number of crossings.  If no count is given,\nthe default value is 1."},
    {"io", "", nullptr, "Print out the I/O area of the emulated machine."},
    {"keybuf", "", "\"<string>\"", "Put the specified string into the keyboard buffer."},
    {"load", "l", "\"<filename>\" <device> [<address>]",
     "Load the specified file into memory at the specified address.  Without\nan address the file's own load address "
     "is used, and a program for the\nBASIC start goes there and sets the BASIC pointers.  Device 0 is the\nhost's "
     "file system, 8 to 11 the disk drives."},
    {"load_labels", "ll", "[<memspace>] \"<filename>\"",
     "Load a file containing a mapping of labels to addresses.  If no memory\nspace is specified, the default readspace "
     "is used."},
    {"mem", "m", "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory.  If no datatype is given, the default\nis used.  If only one address is "
     "specified, the length of data\ndisplayed is based on the datatype.  If no addresses are given, the\n'dot' "
     "address is used."},
    {"memchar", "mc", "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as character data.  If only one address\nis specified, only one character is "
     "displayed.  If no addresses are\ngiven, the ``dot'' address is used."},
    {"memmapsave", "mmsave", "\"<filename>\" [<format>]",
     "Save the memory map as a picture (not built into this monitor)."},
    {"memmapshow", "mmsh", "[<mask>] [<address_opt_range>]", "Show the memory map (not built into this monitor)."},
    {"memmapzap", "mmzap", nullptr, "Clear the memory map (not built into this monitor)."},
    {"move", "t", "<address_range> <address>",
     "Move memory from the source specified by the address range to\nthe destination specified by the address."},
    {"memsprite", "ms", "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as sprite data.  If only one address is\nspecified, only one sprite is displayed.  "
     "If no addresses are given,\nthe ``dot'' address is used."},
    {"next", "n", nullptr,
     "Advance to the next instruction.  Subroutines are treated as\na single instruction."},
    {"playback", "pb", "\"<filename>\"",
     "Monitor commands from the specified file are read and executed.  This\ncommand stops at the end of file or "
     "when a STOP command is read."},
    {"print", "p", "<expression>", "Evaluate the specified expression and output the result."},
    {"pwd", "", nullptr, "Show the host's current working directory."},
    {"quit", "", nullptr, "Exit the emulator immediately."},
    {"radix", "rad", "[H|D|O|B]",
     "Set the default radix to hex, decimal, octal, or binary.  With no\nargument, the current radix is printed."},
    {"record", "rec", "\"<filename>\"",
     "After this command, all commands entered are written to the specified\nfile until the STOP command is "
     "entered."},
    {"registers", "r", "[<reg_name> = <number> [, <reg_name> = <number>]*]",
     "Assign respective registers.  With no parameters, display register\nvalues."},
    {"reset", "", "[<type>]", "Reset the machine or drive. Type: 0 = soft, 1 = hard, 8-11 = drive."},
    {"resourceget", "resget", "\"<resource>\"", "Displays the value of the resource."},
    {"resourceset", "resset", "\"<resource>\" \"<value>\"", "Sets the value of the resource."},
    {"return", "ret", nullptr, "Continues execution and returns to the monitor just before the next\nRTS or RTI is executed."},
    {"save", "s", "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file,\nwith address1 as its load address in front."},
    {"save_labels", "sl", "[<memspace>] \"<filename>\"",
     "Save labels to a file.  If no memory space is specified, all of the\nlabels of the default space are saved."},
    {"screen", "sc", nullptr, "Displays the contents of the screen."},
    {"screenshot", "scrsh", "\"<filename>\" [<format>]",
     "Take a screenshot. Format is:\ndefault = BMP, 1 = PCX, 2 = PNG, 3 = GIF, 4 = IFF."},
    {"show_labels", "shl", "[<memspace>]",
     "Display current label mappings.  If no memory space is specified, show\nall labels of the default space."},
    {"sidefx", "sfx", "[on|off|toggle]",
     "Control how monitor generated reads affect memory locations that have\nread side-effects.  If the argument is "
     "'on' then reads may cause\nside-effects.  If the argument is 'off' then reads don't cause\nside-effects.  If the "
     "argument is 'toggle' then the current mode is\nswitched.  No argument displays the current state."},
    {"step", "z", "[<count>]",
     "Single-step through instructions.  COUNT allows stepping\nmore than a single instruction at a time."},
    {"stop", "", nullptr, "Stop recording commands.  See `record'."},
    {"tapectrl", "", "<command>",
     "Control the datasette. Valid commands:\n0 = stop, 1 = start, 2 = forward, 3 = rewind, 4 = record,\n5 = reset, "
     "6 = reset counter."},
    {"trace", "tr", "[address [address]]",
     "Set a tracepoint.  If a single address is specified, set a tracepoint\nfor that address.  If two addresses are "
     "specified, set a tracepoint\nfor the memory locations between the two addresses."},
    {"until", "un", "[<address>]",
     "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a temporary "
     "breakpoint is set for that address\nand the monitor is left; the breakpoint is gone once it is hit."},
    {"undump", "", "\"<filename>\"", "Read a snapshot of the machine from the file specified."},
    {"watch", "w", "[loadstore] [address [address]]",
     "Set a watchpoint.  If a single address is specified, set a watchpoint\nfor that address.  If two addresses "
     "are specified, set a watchpoint\nfor the memory locations between the two addresses.\nIf `load' or `store' is "
     "specified, set the watchpoint only for loads\nor stores; otherwise for both."},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const mon_help_row_t *mon_help_table(unsigned int *count)
{
    *count = sizeof help_rows / sizeof help_rows[0] - 1;
    return help_rows;
}

void mon_print_help(const char *command)
{
    if (command == nullptr || *command == '\0') {
        mon_out("\nAvailable commands are:\n\n");
        bool left_taken = false;  // an entry stands in the left column of the open line
        for (const mon_help_row_t *row = help_rows; row->name != nullptr && !mon_abort_flag; row++) {
            if (*row->name == '\0') {
                continue;
            }
            std::string entry = row->name;
            if (*row->abbreviation != '\0') {
                entry += std::string(" (") + row->abbreviation + ")";
            }
            if (entry.size() > 40 || left_taken) {
                entry += '\n';
                left_taken = false;
            } else {
                entry.resize(40, ' ');
                left_taken = true;
            }
            mon_out_text(entry.c_str());
        }
        mon_out("\n\n");
        return;
    }
    for (const mon_help_row_t *row = help_rows; row->name != nullptr; row++) {
        if (strcasecmp(row->name, command) == 0 ||
            (*row->abbreviation != '\0' && strcasecmp(row->abbreviation, command) == 0)) {
            if (row->text == nullptr) {
                mon_out("No help available for `%s'\n", command);
                return;
            }
            mon_out("\nSyntax: %s %s\n", row->name, row->syntax != nullptr ? row->syntax : "");
            if (*row->abbreviation != '\0') {
                mon_out("Abbreviation: %s\n", row->abbreviation);
            }
            mon_out("\n%s\n\n", row->text);
            return;
        }
    }
    mon_out("Command `%s' unknown.\n", command);
}
