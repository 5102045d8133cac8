// The chips the 1570/1571 and the 1581 add to the IEC family (their CIAs and the WD1770),
// plugged into the family's glue: made, started, reset or switched off by the unit's
// type, saved, freed, mapped into the unit's pages, given the 1581's ATN edge, the D81
// images and the frame.
#pragma once

// Hands the family the chips' record (once, at set-up, before the units are made).
void iecdrive_chips_register(void);
