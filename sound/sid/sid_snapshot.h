// The SID in a machine snapshot: "SID" with the sound settings and the registers the CPU
// wrote, and "SIDEXTENDED" with the software engine's inner state (oscillator phases, noise
// registers, envelope counters, the decaying bus), so that a restored machine goes on with
// each note where it was.
#pragma once

struct snapshot_s;

// Written after the CIAs; 0, or -1 when a module cannot be written.
int sid_snapshot_write_module(struct snapshot_s *s);
// Read in the same place. -1 (with nothing applied) for a missing, newer or damaged "SID"
// module; a missing, newer or damaged "SIDEXTENDED" is skipped and the engine keeps the state
// built from the registers.
int sid_snapshot_read_module(struct snapshot_s *s);
