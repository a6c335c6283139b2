#!/usr/bin/python3
# The limit a receiver is measured against: a detector that knows the timing.
#
#   bench/ideal_slot.py NOISY.wav CLEAN.wav KEYING TONE_HZ WPM [DOPPLER_HZ DELAY_MS [amplitude|statistics]]
#
# prints the text it decodes from NOISY.wav. KEYING is the generator's key-down intervals
# ("start end" in seconds, one a line), CLEAN.wav the same audio without noise (faded as NOISY.wav
# is, when it is; DELAY_MS its second path's delay). The unit of 1.2 / WPM seconds is laid from
# the first mark on, half the generator's 5 ms rise and half the second path's delay late (where
# a mark is at half its height); each slot of
# one unit is correlated with the tone (noncoherently: its phase unknown) and called a mark or a
# space by the likelihood ratio of a tone of known amplitude in white noise of known power:
# a mark when log I0(r a / s^2) > a^2 / (2 s^2), r the slot's magnitude, a the tone's, s^2 the
# noise's per component. The noise power is that of NOISY - CLEAN (from its median spread, so
# that static crashes do not count); the tone's amplitude at a
# slot is the channel's at that moment, from the clean audio's marks on either side of it (never
# from the slot itself, so the answer is not looked up), interpolated over time. Runs of marks
# are dots (one slot) or dashes, runs of spaces element (one), character (two to four) or word
# gaps. It cannot see what a real receiver must find first: the tone, the speed, where a slot
# begins, the signal's level and the noise's.
#
# A channel whose Doppler spread (DOPPLER_HZ) turns the tone's phase within a slot (more than a
# quarter turn: flutter) has no amplitude to know from one slot to the next, and in the nulls of
# a slower one the amplitude from the slots about may be far from the slot's own. Then (by
# default in flutter, or when "statistics" is asked for) the slot is
# cut into pieces of a quarter of 1 / DOPPLER_HZ (its first 5 ms and the delay left out, where the
# mark before it dies away: any energy counts here), each piece's power summed, and the sum called
# by the likelihood ratio of Rayleigh-faded pieces of the mean power the clean marks have
# against noise alone: the limit for a detector that knows the channel's statistics, not its
# state.
import sys
import wave

import numpy as np

MORSE = {
    ".-": "A", "-...": "B", "-.-.": "C", "-..": "D", ".": "E", "..-.": "F", "--.": "G", "....": "H",
    "..": "I", ".---": "J", "-.-": "K", ".-..": "L", "--": "M", "-.": "N", "---": "O", ".--.": "P",
    "--.-": "Q", ".-.": "R", "...": "S", "-": "T", "..-": "U", "...-": "V", ".--": "W", "-..-": "X",
    "-.--": "Y", "--..": "Z", "-----": "0", ".----": "1", "..---": "2", "...--": "3", "....-": "4",
    ".....": "5", "-....": "6", "--...": "7", "---..": "8", "----.": "9", "..--..": "?", "-..-.": "/",
    ".-.-.-": ".", "--..--": ",", "-...-": "=", ".-.-.": "+", "-....-": "-",
}


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit(f"ideal_slot: {path}: not mono 16-bit")
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    return data, rate


def log_i0(z):
    z = np.asarray(z, dtype=np.float64)
    small = z < 500
    out = np.empty_like(z)
    out[small] = np.log(np.i0(z[small]))
    big = z[~small]
    out[~small] = big - 0.5 * np.log(2 * np.pi * big)
    return out


def main():
    if len(sys.argv) not in (6, 8, 9):
        sys.exit("usage: ideal_slot.py NOISY.wav CLEAN.wav KEYING TONE_HZ WPM [DOPPLER_HZ DELAY_MS [amplitude|statistics]]")
    doppler = float(sys.argv[6]) if len(sys.argv) >= 8 else 0.0
    delay = float(sys.argv[7]) / 1000 if len(sys.argv) >= 8 else 0.0
    mode = sys.argv[8] if len(sys.argv) == 9 else "auto"
    rise = 0.005
    noisy, rate = read_wav(sys.argv[1])
    clean, clean_rate = read_wav(sys.argv[2])
    if clean_rate != rate or len(clean) != len(noisy):
        sys.exit("ideal_slot: the clean and the noisy file differ in rate or length")
    keying = np.loadtxt(sys.argv[3], ndmin=2)
    tone, wpm = float(sys.argv[4]), float(sys.argv[5])
    unit = 1.2 / wpm
    t0 = keying[0, 0] + rise / 2 + delay / 2
    end = keying[-1, 1] + 7 * unit
    slots = int(round((end - t0) / unit))
    edges = np.round((t0 + np.arange(slots + 1) * unit) * rate).astype(np.int64)
    if edges[-1] >= len(noisy):
        sys.exit("ideal_slot: the file ends less than 7 units after its last mark")
    n = np.arange(len(noisy))
    carrier = np.exp(-2j * np.pi * tone * n / rate)
    # reduceat's last sum runs to the end of the array: one sum too many, dropped.
    y = np.add.reduceat(noisy * carrier, edges)[:-1]
    c = np.add.reduceat(clean * carrier, edges)[:-1]
    length = np.diff(edges).astype(np.float64)
    # The white noise's power from its median spread: a static crash is not Gaussian noise.
    d = noisy - clean
    noise_var = (1.4826 * np.median(np.abs(d - np.median(d)))) ** 2
    s2 = length * noise_var / 2  # each component's noise variance in a slot

    # The channel's amplitude: the clean marks' (slots wholly inside a key-down interval), per
    # second of slot, interpolated to every slot from the marks on either side but itself.
    middles = t0 + (np.arange(slots) + 0.5) * unit
    inside = np.zeros(slots, dtype=bool)
    for start, stop in keying:
        inside |= (middles > start + 0.25 * unit) & (middles < stop - 0.25 * unit)
    marks = np.flatnonzero(inside)
    per_sample = np.abs(c[marks]) / length[marks]
    gain = np.empty(slots)
    for k in range(slots):
        i = np.searchsorted(marks, k)
        left = i - 1
        right = i + 1 if i < len(marks) and marks[i] == k else i
        if left < 0 and right >= len(marks):
            gain[k] = per_sample.mean()
        elif left < 0:
            gain[k] = per_sample[right]
        elif right >= len(marks):
            gain[k] = per_sample[left]
        else:
            f = (k - marks[left]) / (marks[right] - marks[left])
            gain[k] = per_sample[left] * (1 - f) + per_sample[right] * f
    if mode not in ("auto", "amplitude", "statistics"):
        sys.exit(f"ideal_slot: '{mode}' is not amplitude or statistics")
    if mode == "statistics" or (mode == "auto" and doppler * unit > 0.25):
        pieces = max(1, int(np.ceil(unit * doppler * 4)))
        # Each slot's window from the keying's slot start past the rise and the delay to the
        # keying's slot end (the slots above are that half late), cut into pieces; the sum from a
        # window's end runs over the next slot's guard and is dropped.
        guard = int(round((rise / 2 + delay / 2) * rate))
        cuts = np.round(np.linspace(edges[:-1] + guard, edges[1:] - guard, pieces + 1).T).astype(np.int64)
        flat = cuts.reshape(-1)
        sums = lambda x: np.add.reduceat(x * carrier, flat).reshape(slots, pieces + 1)[:, :-1].reshape(-1)
        yp, cp = sums(noisy), sums(clean)
        piece_len = np.diff(cuts, axis=1).astype(np.float64).reshape(-1)
        slot_of = np.repeat(np.arange(slots), pieces)
        # Per piece: noise variance per component sp, the marks' mean power p over the file.
        sp = piece_len * noise_var / 2
        in_mark = inside[slot_of]
        p = np.mean(np.abs(cp[in_mark]) ** 2 / piece_len[in_mark] ** 2) * piece_len ** 2
        # |y|^2 is exponential of mean 2 sp (noise) or 2 sp + p (a Rayleigh-faded tone).
        llr = np.abs(yp) ** 2 * (1 / (2 * sp) - 1 / (2 * sp + p)) - np.log((2 * sp + p) / (2 * sp))
        mark = np.bincount(slot_of, weights=llr, minlength=slots) > 0
    else:
        a = gain * length
        r = np.abs(y)
        mark = log_i0(r * a / s2) > a * a / (2 * s2)

    text, code, run, state = [], "", 0, False
    for m in list(mark) + [False] * 8:
        if m == state:
            run += 1
            continue
        if state:
            code += "." if run == 1 else "-"
        else:
            if run >= 2 and code:
                text.append(MORSE.get(code, "*"))
                code = ""
            if run >= 5 and text and text[-1] != " ":
                text.append(" ")
        state, run = m, 1
    if code:
        text.append(MORSE.get(code, "*"))
    print("".join(text).strip())


if __name__ == "__main__":
    main()
