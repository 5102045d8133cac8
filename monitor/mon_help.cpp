// "help": the list of commands, two to the line, and the syntax and description of one
// command found by its name or abbreviation. The table is in the order the list shows; the
// names and abbreviations are those of the parser's command table.
#include <strings.h>

#include <iterator>
#include <string>

#include "monitor/mon_core.h"
#include "monitor/mon_file.h"
#include "monitor/mon_lex.h"

namespace {

// Prints help from one constant table whose rows hold a command's token, syntax and description
// but not its name. Both uses in mon_print_help walk the rows from the top and ask mon_command_of
// for the name and abbreviation, so a renamed command needs no change here. That result is used
// without a null check, so the token of each row must have an entry in the command table. Line
// breaks inside a description are written by hand, and its last line carries none because the
// printing code adds it.
const mon_help_row_t help_rows[] = {
    {CONVERT_OP, "<number>", "Display the specified number in decimal, hex, octal and binary."},
    {CMD_ENTER_DATA, "[<address>] <data_list>", "Write the specified data at `address'."},
    {CMD_DISK, "<disk command>",
     "Send a disk command to the command channel of drive 8, as typed."},
    {CMD_ASSEMBLE, "<address> [ <instruction> [: <instruction>]* ]",
     "Assemble instructions to the specified address.  If only one\ninstruction is specified, enter assembly mode "
     "(enter an empty line to\nexit assembly mode)."},
    {CMD_ADD_LABEL, "[<memspace>] <address> <label>",
     "Map a given address to a label.  This label can be used when entering\nassembly code and is shown during "
     "disassembly.  Labels start with a dot."},
    {CMD_ATTACH, "<filename> <device>", "Attach file to device. (device 32 = cart)"},
    {CMD_BANK, "[<memspace>] [bankname]",
     "Without a bank name, list the banks of the memory space.  With one,\nmake it the bank that monitor reads and "
     "writes of that space use."},
    {CMD_BLOAD, "\"<filename>\" <device> <address>",
     "Load the specified file into memory at the specified address.\nThe whole file goes to memory, its first two "
     "bytes too.  Device 0 is\nthe host's file system, 8 to 11 the disk drives."},
    {CMD_BLOCK_READ, "<track> <sector> [<address>]",
     "Read the block at the specified track and sector of the disk in the\ndrive.  With an address the block goes "
     "to memory there, otherwise it is\nshown."},
    {CMD_BREAK, "[<address> [if <cond_expr>] ]",
     "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a breakpoint "
     "is set for that address and the\nbreakpoint number is printed.  A conditional expression can also be\n"
     "specified for the breakpoint.  For more information on conditions, see\nthe CONDITION command."},
    {CMD_BSAVE, "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file,\nwithout a load address in front."},
    {CMD_BACKTRACE, nullptr,
     "Print JSR call chain (most recent call first). Stack offset\nrelative to SP+1 is printed in parentheses. This "
     "is a best guess\nonly."},
    {CMD_BLOCK_WRITE, "<track> <sector> <address>",
     "Write a block of 256 bytes from memory at the specified address to\nthe specified track and sector of the "
     "disk in the drive."},
    {CMD_CARTFREEZE, nullptr, "Use the cartridge's freeze feature.  This machine has no cartridge port."},
    {CMD_CHDIR, "<directory>", "Change the host's current working directory."},
    {CMD_COMMAND, "<checknum> \"<command>\"",
     "Specify a monitor command to run when the checkpoint is hit; the\nmonitor goes on with the next command line "
     "afterwards."},
    {CMD_COMPARE, "<address_range> <address>",
     "Compare memory from the source specified by the address range to the\ndestination specified by the address.  "
     "Every differing byte is listed."},
    {CMD_CONDITION, "<checknum> if <cond_expr>",
     "Each time the specified checkpoint is examined, the condition is\nevaluated.  If it evaluates to true, the "
     "checkpoint is activated.\nOtherwise, it is ignored.  Registers are written .A .X .Y .PC .SP and\ncompared with "
     "== != < > <= >= and joined with && and ||."},
    {CMD_CPU, "<type>", "Specify the type of CPU currently used (6502/z80)."},
    {CMD_CPUHISTORY, "[<count>]", "Show the last executed instructions (not built into this monitor)."},
    {CMD_DIR, "[<directory>]", "Display the directory contents."},
    {CMD_DISASSEMBLE, "[<address> [<address>]]",
     "Disassemble instructions.  If two addresses are specified, they are\nused as a start and end address.  If only "
     "one is specified, it is\ntreated as the start address and a default number of instructions are\ndisassembled.  "
     "If no addresses are specified, a default number of\ninstructions are disassembled from the dot address."},
    {CMD_DELETE, "<checknum>",
     "Delete the specified checkpoint.  Without a number every checkpoint\nis deleted."},
    {CMD_DEL_LABEL, "[<memspace>] <label>", "Delete a label from the table."},
    {CMD_DEVICE, "[c:|8:|9:|10:|11:]", "Set the default memory device to either the computer or one of the\ndrives."},
    {CMD_CHECKPT_OFF, "<checknum>", "Disable the specified checkpoint."},
    {CMD_DETACH, "<device>", "Detach file from device. (device 32 = cart)"},
    {CMD_CHECKPT_OFF, "<checknum>", "Disable the specified checkpoint."},
    {CMD_DUMP, "\"<filename>\"", "Write a snapshot of the machine into the file specified."},
    {CMD_CHECKPT_ON, "<checknum>", "Enable the specified checkpoint."},
    {CMD_EXIT, nullptr, "Leave the monitor and return to execution."},
    {CMD_FILL, "<address_range> <data_list>",
     "Fill memory in the specified address range with the data in\n<data_list>.  If the size of the address range "
     "is greater than the size\nof the data_list, the data_list is repeated."},
    {CMD_GOTO, "<address>", "Change the PC to the specified address and continue execution."},
    {CMD_HELP, "[<command>]",
     "If no argument is given, prints out a list of all available commands.\nIf an argument is given, prints out "
     "specific help for that command."},
    {CMD_HUNT, "<address_range> <data_list>",
     "Hunt memory in the specified address range for the data in\n<data_list>.  If the data is found, the starting "
     "address of the match\nis displayed.  The entire range is searched for all possible matches.\nxx stands for any "
     "byte."},
    {CMD_TEXT_DISPLAY, "<address_opt_range>", "Display memory contents as PETSCII text."},
    {CMD_SCREENCODE_DISPLAY, "<address_opt_range>", "Display memory contents as screen code text."},
    {CMD_IGNORE, "<checknum> [<count>]",
     "Ignore a checkpoint a given number of crossings.  If no count is given,\nthe default value is 1."},
    {CMD_IO, nullptr, "Print out the I/O area of the emulated machine."},
    {CMD_KEYBUF, "\"<string>\"", "Put the specified string into the keyboard buffer."},
    {CMD_LOAD, "\"<filename>\" <device> [<address>]",
     "Load the specified file into memory at the specified address.  Without\nan address the file's own load address "
     "is used, and a program for the\nBASIC start goes there and sets the BASIC pointers.  Device 0 is the\nhost's "
     "file system, 8 to 11 the disk drives."},
    {CMD_LOAD_LABELS, "[<memspace>] \"<filename>\"",
     "Load a file containing a mapping of labels to addresses.  If no memory\nspace is specified, the default readspace "
     "is used."},
    {CMD_MEM_DISPLAY, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory.  If no datatype is given, the default\nis used.  If only one address is "
     "specified, the length of data\ndisplayed is based on the datatype.  If no addresses are given, the\n'dot' "
     "address is used."},
    {CMD_CHAR_DISPLAY, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as character data.  If only one address\nis specified, only one character is "
     "displayed.  If no addresses are\ngiven, the ``dot'' address is used."},
    {CMD_MEMMAPSAVE, "\"<filename>\" [<format>]",
     "Save the memory map as a picture (not built into this monitor)."},
    {CMD_MEMMAPSHOW, "[<mask>] [<address_opt_range>]", "Show the memory map (not built into this monitor)."},
    {CMD_MEMMAPZAP, nullptr, "Clear the memory map (not built into this monitor)."},
    {CMD_MOVE, "<address_range> <address>",
     "Move memory from the source specified by the address range to\nthe destination specified by the address."},
    {CMD_SPRITE_DISPLAY, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as sprite data.  If only one address is\nspecified, only one sprite is displayed.  "
     "If no addresses are given,\nthe ``dot'' address is used."},
    {CMD_NEXT, nullptr,
     "Advance to the next instruction.  Subroutines are treated as\na single instruction."},
    {CMD_PLAYBACK, "\"<filename>\"",
     "Monitor commands from the specified file are read and executed.  This\ncommand stops at the end of file or "
     "when a STOP command is read."},
    {CMD_PRINT, "<expression>", "Evaluate the specified expression and output the result."},
    {CMD_PWD, nullptr, "Show the host's current working directory."},
    {CMD_QUIT, nullptr, "Exit the emulator immediately."},
    {CMD_RADIX, "[H|D|O|B]",
     "Set the default radix to hex, decimal, octal, or binary.  With no\nargument, the current radix is printed."},
    {CMD_RECORD, "\"<filename>\"",
     "After this command, all commands entered are written to the specified\nfile until the STOP command is "
     "entered."},
    {CMD_REGISTERS, "[<reg_name> = <number> [, <reg_name> = <number>]*]",
     "Assign respective registers.  With no parameters, display register\nvalues."},
    {CMD_RESET, "[<type>]", "Reset the machine or drive. Type: 0 = soft, 1 = hard, 8-11 = drive."},
    {CMD_RESOURCE_GET, "\"<resource>\"", "Displays the value of the resource."},
    {CMD_RESOURCE_SET, "\"<resource>\" \"<value>\"", "Sets the value of the resource."},
    {CMD_RETURN, nullptr, "Continues execution and returns to the monitor just before the next\nRTS or RTI is executed."},
    {CMD_SAVE, "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file,\nwith address1 as its load address in front."},
    {CMD_SAVE_LABELS, "[<memspace>] \"<filename>\"",
     "Save labels to a file.  If no memory space is specified, all of the\nlabels of the default space are saved."},
    {CMD_SCREEN, nullptr, "Displays the contents of the screen."},
    {CMD_SCREENSHOT, "\"<filename>\" [<format>]",
     "Take a screenshot. Format is:\ndefault = BMP, 1 = PCX, 2 = PNG, 3 = GIF, 4 = IFF."},
    {CMD_SHOW_LABELS, "[<memspace>]",
     "Display current label mappings.  If no memory space is specified, show\nall labels of the default space."},
    {CMD_SIDEFX, "[on|off|toggle]",
     "Control how monitor generated reads affect memory locations that have\nread side-effects.  If the argument is "
     "'on' then reads may cause\nside-effects.  If the argument is 'off' then reads don't cause\nside-effects.  If the "
     "argument is 'toggle' then the current mode is\nswitched.  No argument displays the current state."},
    {CMD_STEP, "[<count>]",
     "Single-step through instructions.  COUNT allows stepping\nmore than a single instruction at a time."},
    {CMD_STOP, nullptr, "Stop recording commands.  See `record'."},
    {CMD_TAPECTRL, "<command>",
     "Control the datasette. Valid commands:\n0 = stop, 1 = start, 2 = forward, 3 = rewind, 4 = record,\n5 = reset, "
     "6 = reset counter."},
    {CMD_TRACE, "[address [address]]",
     "Set a tracepoint.  If a single address is specified, set a tracepoint\nfor that address.  If two addresses are "
     "specified, set a tracepoint\nfor the memory locations between the two addresses."},
    {CMD_UNTIL, "[<address>]",
     "If no address is given, the currently valid breakpoints are printed.\nIf an address is given, a temporary "
     "breakpoint is set for that address\nand the monitor is left; the breakpoint is gone once it is hit."},
    {CMD_UNDUMP, "\"<filename>\"", "Read a snapshot of the machine from the file specified."},
    {CMD_WATCH, "[loadstore] [address [address]]",
     "Set a watchpoint.  If a single address is specified, set a watchpoint\nfor that address.  If two addresses "
     "are specified, set a watchpoint\nfor the memory locations between the two addresses.\nIf `load' or `store' is "
     "specified, set the watchpoint only for loads\nor stores; otherwise for both."},
};

}  // namespace

// The table has internal linkage, so other files reach it through this function. The count pointer
// is written through untested and must point to a real variable. The returned rows are static
// constant storage: they stay valid for the whole run and must not be freed.
const mon_help_row_t *mon_help_table(unsigned int *count)
{
    *count = static_cast<unsigned int>(std::size(help_rows));
    // The array decays to a pointer to its first row and loses its length, which is why the size
    // has to go out through count; valid indexes run from 0 to *count - 1.
    return help_rows;
}

// Without a command it prints all names in two columns; otherwise it searches for one row and
// prints its details. A match returns at once, so reaching the last statement means that no row
// fitted.
void mon_print_help(const char *command)
{
    // Null and the empty string both ask for the list. The null test has to come first because the
    // second test reads through the pointer, and the strcasecmp calls further down need a real
    // string too.
    if (command == nullptr || *command == '\0') {
        mon_out("\nAvailable commands are:\n\n");
        // It is declared outside the loop because the layout of an entry depends on the one
        // printed before it.
        bool left_taken = false;  // an entry stands in the left column of the open line
        for (const mon_help_row_t &row : help_rows) {
            // Tested before each entry, so a long list can be cut short between two entries. It
            // breaks instead of returning so that the newlines after the loop still close a
            // half-filled line.
            if (mon_abort_flag) {
                break;
            }
            const mon_command_t *c = mon_command_of(row.command);
            std::string entry = c->name;
            // A command without an abbreviation has an empty string here, not null, since the
            // first character is read untested. Skipping it avoids printing an empty pair of
            // parentheses.
            if (*c->short_form != '\0') {
                // The first literal is wrapped in std::string because two C string pointers cannot
                // be joined with +. A name of 4 characters with an abbreviation of 1 gives 4 + 2 +
                // 1 + 1 = 8 characters.
                entry += std::string(" (") + c->short_form + ")";
            }
            // Two cases end the line: the entry fills the right column, or it is wider than 40 and
            // nothing can stand beside it. An entry of 41 characters that meets an empty left
            // column thus gets a line of its own, while one of exactly 40 still goes to the left.
            if (entry.size() > 40 || left_taken) {
                entry += '\n';
                left_taken = false;
            } else {
                // This can only pad, not cut, since longer entries took the other branch. An entry
                // of 8 characters gets 32 blanks, so its neighbour starts at column 40, counted
                // from 0.
                entry.resize(40, ' ');
                left_taken = true;
            }
            // The entry already holds its padding or its newline, so it goes out as finished text
            // with no format string.
            mon_out_text(entry.c_str());
        }
        // When the last entry stands alone in the left column, the first newline ends its line and
        // the second leaves a blank one. After a completed line both show as blank lines.
        mon_out("\n\n");
        return;
    }
    // A linear search from the top in which the first fitting row wins. If one command's name
    // equalled another's abbreviation, the order of the table would decide between them.
    for (const mon_help_row_t &row : help_rows) {
        const mon_command_t *c = mon_command_of(row.command);
        // Letter case is ignored but the whole word must match: the first few letters of a name do
        // not find it unless they are its abbreviation. A trailing blank or argument in the
        // command text would make both comparisons fail.
        if (strcasecmp(c->name, command) == 0 || (*c->short_form != '\0' && strcasecmp(c->short_form, command) == 0)) {
            if (row.text == nullptr) {
                mon_out("No help available for `%s'\n", command);
                return;
            }
            // Rows of commands without arguments have a null syntax, and a null pointer must not
            // reach %s, so an empty string takes its place. The name comes from the command table
            // and not from the typed word, so someone who typed the abbreviation sees the full
            // name.
            mon_out("\nSyntax: %s %s\n", c->name, row.syntax != nullptr ? row.syntax : "");
            // The line is left out altogether when there is no abbreviation, so no label appears
            // with nothing after it.
            if (*c->short_form != '\0') {
                mon_out("Abbreviation: %s\n", c->short_form);
            }
            // The description is an argument of %s and not the format itself, so a percent sign in
            // a row would be printed as it stands. The newlines around it set it off with a blank
            // line on either side.
            mon_out("\n%s\n\n", row.text);
            // Leaving here also keeps the message for unknown commands from following a successful
            // lookup.
            return;
        }
    }
    // The word is echoed exactly as it was passed in, so the user can spot a typing error.
    mon_out("Command `%s' unknown.\n", command);
}
