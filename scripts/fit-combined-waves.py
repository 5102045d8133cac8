#!/usr/bin/env python3
# Fits the parameters of the fast SID engine's combined-waveform model
# (sound/fastsid/fastsid_waves.cpp) to what is known of the chip's combined waveforms:
#   6581 sawtooth+triangle: 216 nonzero entries, the first at index 126 (value 3), ends with 127;
#   6581 pulse+sawtooth+triangle: 16 nonzero entries, the first at index 1023 (value 63);
#   8580 sawtooth+triangle: 543 nonzero entries, ends with 255;
#   every table's maximum is 255 or 127.
#
# The model: when two or three waveforms are selected together, their outputs are wired onto
# the same twelve bit lines, so a line is high only where every selected waveform drives it
# high (the triangle taken as the accumulator shifted left by one: in a combination the
# triangle's top-half inversion does not take place, and a pulse that is high drives every
# line). A high line then stays high only when its neighbours hold it up: its support is
# 256 for itself plus, for every other high line at distance d, 256 * up^d when that line is
# above it and 256 * down^d when below (integers, rounded down), and it must reach the
# line's switching level. A table entry is the top eight lines of the result.
#
# Prints the parameters found; sound/fastsid/fastsid_waves.cpp holds the committed ones.
# Runs in a few minutes.
import sys

SCALE = 256


def weights(c):
    return [0] + [int(SCALE * c ** d) for d in range(1, 12)]


def lines(kind, x):
    if kind in ("ST", "PST"):
        return x & (x << 1) & 0xFFF
    if kind == "PS":
        return x
    return (x << 1) & 0xFFF  # PT: indexed by the triangle value shifted right by one


def supports(a, up, down):
    out = {}
    for b in range(4, 12):
        if not (a >> b) & 1:
            continue
        s = SCALE
        for k in range(b + 1, 12):
            if (a >> k) & 1:
                s += up[k - b]
        for k in range(b - 1, -1, -1):
            if (a >> k) & 1:
                s += down[b - k]
        out[b] = s
    return out


def table(kind, up, down, levels):
    t = []
    for x in range(2048 if kind == "PT" else 4096):
        v = 0
        for b, s in supports(lines(kind, x), up, down).items():
            if s >= levels[b]:
                v |= 1 << (b - 4)
        t.append(v)
    return t


def grid():
    for iu in range(1, 21):
        for idn in range(1, 21):
            yield iu / 20, idn / 20


def fit_uniform(kind, nonzero, check):
    """One switching level for every line: the widest window that gives the count."""
    best = None
    for cu, cd in grid():
        up, down = weights(cu), weights(cd)
        m = sorted((max(s.values()) if s else -1
                    for s in (supports(lines(kind, x), up, down) for x in range(4096))), reverse=True)
        hi, lo = m[nonzero - 1], m[nonzero]
        level = (hi + lo + 1) // 2
        if not lo < level <= hi:
            continue
        t = table(kind, up, down, {b: level for b in range(4, 12)})
        if check(t) and (best is None or hi - lo > best[0]):
            best = (hi - lo, cu, cd, level)
    return best


def fit_6581_st():
    """A level per line, as the 6581's sparse sawtooth+triangle needs: the run of high lines
    at index 126 keeps its lines 4 and 5 while the same run one line lower keeps nothing."""
    best = None
    for cu, cd in grid():
        up, down = weights(cu), weights(cd)
        sc = [supports(lines("ST", x), up, down) for x in range(4096)]
        low = {b: -1 for b in range(4, 12)}
        high = {b: 10 ** 9 for b in range(4, 12)}
        for x in range(126):
            for b, s in sc[x].items():
                low[b] = max(low[b], s)
        high[4], high[5], low[6] = min(high[4], sc[126][4]), min(high[5], sc[126][5]), max(low[6], sc[126][6])
        for b in range(4, 11):
            high[b] = min(high[b], sc[4095][b])
        low[11] = max(low[11], sc[4095][11])
        for b in range(4, 12):
            if high[b] > 10 ** 8:
                high[b] = low[b] + 2 * SCALE
        if any(high[b] <= low[b] + 1 for b in range(4, 12)):
            continue

        def levels(f):
            return {b: low[b] + 1 + int(f * (high[b] - low[b] - 1)) for b in range(4, 12)}

        def count(lv):
            return sum(1 for s in sc if any(v >= lv[b] for b, v in s.items()))

        good = [f / 200 for f in range(201) if count(levels(f / 200)) == 216]
        if good and (best is None or len(good) > best[0]):
            best = (len(good), cu, cd, levels(good[len(good) // 2]))
    return best


def main():
    st6581 = fit_6581_st()
    p6581 = fit_uniform("PST", 16, lambda t: [i for i, v in enumerate(t) if v][:1] == [1023]
                        and t[1023] == 63 and sum(1 for v in t if v) == 16 and max(t) in (127, 255))
    st8580 = fit_uniform("ST", 543, lambda t: t[4095] == 255 and max(t) == 255
                         and sum(1 for v in t if v) == 543)
    if st6581 is None or p6581 is None or st8580 is None:
        print("no fit found", file=sys.stderr)
        return 1
    print("6581 sawtooth+triangle: up %.2f down %.2f levels %s" % (st6581[1], st6581[2], st6581[3]))
    print("6581 pulse combinations: up %.2f down %.2f level %d" % p6581[1:])
    print("8580 (every combination): up %.2f down %.2f level %d" % st8580[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
