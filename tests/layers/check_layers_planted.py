#!/usr/bin/env python3
# Plants offences in a small tree with a layout table of its own and checks that
# scripts/check-layers --root reports each of them, at its line, and nothing else: an
# include of a higher layer and one of a sibling, a folder with code the table does not
# name and a named one the tree lacks, hook records filled field by field (a static record,
# an extern one, one reached through a pointer), and records handed to an installer that
# are not static const. The well-formed includes and installations beside them must pass.
import os
import subprocess
import sys
import tempfile

PLANTED = {
    "README.md": """\
# A tree

## Layout

| layer | folder | what |
| --- | --- | --- |
| 1 | `framework/` | the bottom |
| 2 | `machine/` | above it |
| 3 | `ui/` | one of two siblings |
| 3 | `sdl/` | the other |
| 4 | `app/` | the top |
| 5 | `missing/` | a layer the tree lacks |

## After the table

| 6 | `stray/` | not a row of the table: this section is another |
""",
    "ui/side.cpp": """\
#include "machine/machine.h"
#include "ui/own.h"
#include "own_too.h"
#include "sdl/window.h"
""",
    "app/top.cpp": """\
#include "sdl/window.h"
#include "ui/ui.h"
#include "framework/log.h"
#include "support/anything.h"
""",
    "sdl/window.h": "struct window;\n",
    "stray/code.cpp": "int stray;\n",
    "tests/anything.cpp": "#include \"app/top.h\"\n",
    "framework/upward.cpp": """\
#include "framework/log.h"
#include "machine/mem.h"
""",
    "framework/planted.h": """\
struct planted_machine_hooks_t {
    void (*changed)(void);
    void (*reset)(void);
};
void planted_set_machine_hooks(const planted_machine_hooks_t *hooks);
extern planted_machine_hooks_t planted_shared_hooks;
""",
    "machine/planted_owner.cpp": """\
#include "framework/planted.h"

namespace {
void changed(void) {}
void reset(void) {}
const planted_machine_hooks_t at_namespace_scope = {
    .changed = changed,
    .reset = reset,
};
}  // namespace

void fill_by_fields(void)
{
    static planted_machine_hooks_t hooks;
    hooks.changed = changed;
    hooks.reset = reset;
    planted_set_machine_hooks(&hooks);
}

void fill_the_shared_record(void)
{
    planted_shared_hooks.changed = changed;
}

void fill_through_a_pointer(planted_machine_hooks_t *target)
{
    planted_machine_hooks_t *p = target;
    p->reset = reset;
}

void install_a_local(void)
{
    const planted_machine_hooks_t local = {.changed = changed, .reset = reset};
    planted_set_machine_hooks(&local);
}

void install_well(void)
{
    static const planted_machine_hooks_t once = {
        .changed = changed,  // a comment: hooks.reset = reset;
        .reset = reset,
    };
    planted_set_machine_hooks(&once);
    planted_set_machine_hooks(&at_namespace_scope);
    planted_set_machine_hooks(nullptr);
    if (once.changed == changed) {
        reset();
    }
}

struct point_t { int x; };
void a_local_of_another_type(void)
{
    point_t hooks;
    hooks.x = 1;
}
""",
}

EXPECTED = {
    "ui/side.cpp:4: ui includes sdl/window.h (its sibling sdl)",
    "stray/: a folder with code that the README's layout table does not name",
    "missing/: named in the README's layout table but not in the tree",
    "framework/upward.cpp:2: framework includes machine/mem.h (machine)",
    "machine/planted_owner.cpp:15: the hook record hooks is filled field by field",
    "machine/planted_owner.cpp:16: the hook record hooks is filled field by field",
    "machine/planted_owner.cpp:17: planted_set_machine_hooks is handed hooks, which is not a static const record",
    "machine/planted_owner.cpp:22: the hook record planted_shared_hooks is filled field by field",
    "machine/planted_owner.cpp:28: the hook record p is filled field by field",
    "machine/planted_owner.cpp:34: planted_set_machine_hooks is handed local, which is not a static const record",
}


def main():
    script = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        for rel, text in PLANTED.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, script, "--root", top], capture_output=True, text=True)
    reported = set(run.stdout.splitlines())
    ok = run.returncode == 1 and reported == EXPECTED
    for line in sorted(EXPECTED - reported):
        print(f"not reported: {line}")
    for line in sorted(reported - EXPECTED):
        print(f"reported wrongly: {line}")
    if run.returncode != 1:
        print(f"check-layers exited with {run.returncode}, not 1")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
