// The benchmark program's subcommands. Each bench_*.cpp registers one or more commands;
// `sorrel-bench NAME [ARGS]` runs one, `sorrel-bench` lists them.
#pragma once

typedef int (*bench_main_t)(int argc, char **argv);

struct bench_command_t {
    const char *name;
    const char *help;
    bench_main_t run;
};

int bench_register(const bench_command_t &command);

#define BENCH_COMMAND(name, help, fn) \
    static const int bench_registered_##fn = bench_register(bench_command_t{name, help, fn})
