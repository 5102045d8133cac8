// sorrel-bench: runs one benchmark subcommand and prints its figures.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench.h"

// A list inside a function is built at the first call, so a command registered during static
// initialization finds it ready whatever the order of the files.
static std::vector<bench_command_t> &commands()
{
    static std::vector<bench_command_t> list;
    return list;
}

int bench_register(const bench_command_t &command)
{
    // Duplicate names are kept; main runs the first match.
    commands().push_back(command);
    return static_cast<int>(commands().size());
}

static void usage(void)
{
    std::printf("usage: sorrel-bench COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const bench_command_t &c : commands()) {
        std::printf("  %-10s %s\n", c.name, c.help);
    }
}

int main(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        usage();
        // Help that was asked for is a success; a missing command is an error.
        return argc < 2 ? 1 : 0;
    }
    for (const bench_command_t &c : commands()) {
        if (std::strcmp(c.name, argv[1]) == 0) {
            // The command sees its own name as argv[0], so its options start at index 1.
            return c.run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "sorrel-bench: unknown command `%s'\n", argv[1]);
    usage();
    return 1;
}
