// The drive types and what each can do: the table of types with their names and buses,
// and the capability checks the families and the drive settings use.
#include "drive/drive.h"

#include <initializer_list>

namespace {

// Answers yes-or-no questions about drive type numbers from a constant table and, for the narrower
// capabilities, from short lists of types. A number found in neither gets 0 or a null name.
// drive_check_type joins these answers with live state: the machine's bus flags, the types units 8
// and 9 hold now, and whether the ROM is loaded. Nothing here changes that state.
struct type_row {
    unsigned int type;
    const char *name;
    int bus;   // DRIVE_BUS_*; 0 for no drive (any bus)
    bool dual;
    // The 1001 row has fdc without dual, so one flag cannot stand in for the other.
    bool fdc;
};

// A new type needs a row here and, separately, an entry in each one_of list below that fits it.
// DRIVE_TYPE_ANY has no row, so the table-based checks reject it.
const type_row types[] = {
    { DRIVE_TYPE_NONE, "no drive", 0, false, false },
    { DRIVE_TYPE_1541, "1541", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_1541II, "1541-II", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_1551, "1551", DRIVE_BUS_TCBM, false, false },
    { DRIVE_TYPE_1570, "1570", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_1571, "1571", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_1571CR, "1571CR", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_1581, "1581", DRIVE_BUS_IEC, false, false },
    { DRIVE_TYPE_2031, "2031", DRIVE_BUS_IEEE488, false, false },
    { DRIVE_TYPE_2040, "2040", DRIVE_BUS_IEEE488, true, true },
    { DRIVE_TYPE_3040, "3040", DRIVE_BUS_IEEE488, true, true },
    { DRIVE_TYPE_4040, "4040", DRIVE_BUS_IEEE488, true, true },
    { DRIVE_TYPE_1001, "1001", DRIVE_BUS_IEEE488, false, true },
    { DRIVE_TYPE_8050, "8050", DRIVE_BUS_IEEE488, true, true },
    { DRIVE_TYPE_8250, "8250", DRIVE_BUS_IEEE488, true, true },
};

// The pointer leads into the constant table and stays valid. Null means no row, so callers test
// for it; type 0 has a row.
const type_row *row_of(unsigned int type)
{
    for (const type_row &r : types) {
        if (r.type == type) {
            return &r;
        }
    }
    return nullptr;
}

bool one_of(unsigned int type, std::initializer_list<unsigned int> list)
{
    for (unsigned int t : list) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

int machine_bus_flags(void)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    // Without the hook the flags are 0, and DRIVE_TYPE_NONE is then the one type that passes
    // drive_check_bus.
    return m->bus_types_available != nullptr ? m->bus_types_available() : 0;
}

int machine_rom_loaded(unsigned int type)
{
    const drive_machine_hooks_t *m = drive_machine_hooks();
    // The hook reports 0 for loaded, so the sense is turned round. With no hook, drive_check_type
    // refuses even DRIVE_TYPE_NONE.
    return m->drive_rom_check_loaded != nullptr && m->drive_rom_check_loaded(type) == 0;
}

} // namespace

int drive_type_known(unsigned int type)
{
    return row_of(type) != nullptr;
}

const char *drive_type_name(unsigned int type)
{
    const type_row *r = row_of(type);
    return r != nullptr ? r->name : nullptr;
}

int drive_check_fdc(unsigned int type)
{
    const type_row *r = row_of(type);
    return r != nullptr && r->fdc;
}

int drive_check_dual(unsigned int type)
{
    const type_row *r = row_of(type);
    return r != nullptr && r->dual;
}

int drive_check_bus(unsigned int type, unsigned int unit, int bus_flags)
{
    (void)unit;
    const type_row *r = row_of(type);
    if (r == nullptr) {
        return 0;
    }
    // With bus_flags 1 (IEC alone) a 1541 passes, 1 & 1, and a 2031 fails, 1 & 2 = 0.
    return r->bus == 0 || (bus_flags & r->bus) != 0;
}

// A dual drive only as unit 8 with unit 9 empty; nothing beside a dual unit 8; and only a
// type whose ROM is loaded.
int drive_check_type(unsigned int type, unsigned int unit)
{
    if (!drive_check_bus(type, unit, machine_bus_flags())) {
        return 0;
    }
    // Unit 9 is judged by its present type, so it must be emptied first: a 4040 as unit 8 is
    // refused while unit 9 is a 1541.
    if (drive_check_dual(type) && (unit != 0 || drive_context[1]->drive->type != DRIVE_TYPE_NONE)) {
        return 0;
    }
    // Unit 8 is exempt, so a dual drive there can still change its own type.
    if (unit != 0 && drive_check_dual(drive_context[0]->drive->type)) {
        return 0;
    }
    return machine_rom_loaded(type);
}

int drive_check_expansion2000(unsigned int type)
{
    // The $8000 and $A000 checks reuse this list.
    return one_of(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II });
}

int drive_check_expansion4000(unsigned int type)
{
    // The $6000 block and the parallel cable reuse this list, so a change here reaches them too.
    return one_of(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1570, DRIVE_TYPE_1571, DRIVE_TYPE_1571CR });
}

int drive_check_expansion6000(unsigned int type)
{
    return drive_check_expansion4000(type);
}

int drive_check_expansion8000(unsigned int type)
{
    return drive_check_expansion2000(type);
}

int drive_check_expansiona000(unsigned int type)
{
    return drive_check_expansion2000(type);
}

int drive_check_parallel_cable(unsigned int type)
{
    return drive_check_expansion4000(type);
}

int drive_check_extend_policy(unsigned int type)
{
    return one_of(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570, DRIVE_TYPE_1571,
                          DRIVE_TYPE_1571CR, DRIVE_TYPE_2031 });
}

int drive_check_idle_method(unsigned int type)
{
    return one_of(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551 });
}
