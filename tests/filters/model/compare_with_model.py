#!/usr/bin/python3
"""Compares the C++ front end (run through frontend_run) with the independent model of the
filter chain, sample by sample, on generated recordings at every supported rate, mono and stereo,
with every switch combination; then on streams fed in other block sizes (tiny ones, and ones
larger than a pass), with the switches changed in the middle, some loud enough to clip. Prints
one table row per case and exits with status 1 when any case differs by more than
single-precision rounding can explain.

Rounding shows as isolated one-LSB steps where a value sits on a truncation boundary. The
Zoomcone cancellers can also turn a decision settled by the last bits of a float into a different
but equally valid course. A Zoomcone case that disagrees more than that is measured against the
model's own spread: the model is run again with rounding-sized jitter on its analysis transforms,
and the case passes when the C++ front end differs from the model no more than those runs do."""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

# The model sits beside this script; importing it must leave no bytecode in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chain_model  # noqa: E402

RATES = (8000, 11025, 16000, 22050, 32000, 44100, 48000)
# Noise delay on the second microphone in samples, whole and fractional.
NOISE_DELAY = {8000: 1.0, 11025: 1.5, 16000: 2.0, 22050: 2.5, 32000: 3.0, 44100: 3.5, 48000: 4.0}
# The side noise reaches the second microphone weaker, so the reference carries noise in every band
# and no band's beam cancels to almost nothing.
NOISE_FAR_GAIN = 0.8
SWITCHES = ((0, 0), (1, 0), (0, 1), (1, 1))
SECONDS = 2.0
# Beyond the recording's whole seconds, so the last block is short and, in mono, holds an odd
# number of samples that the front end keeps back.
EXTRA_SAMPLES = 37
# A value lying on a truncation boundary comes out one LSB apart; allow such steps in at most one
# sample of a thousand, and nothing beyond two LSB.
MAX_LSB = 2
MAX_DIFFERING = 0.001
JITTER_RUNS = 16

# Switch changes in the middle of a stream: (fraction of the recording, zoomcone, hushline) from
# which on the switches hold, after the first block's switches.
SCHEDULES = {
    # Off, Zoomcone, both, Hushline, off and both on again at the same rate.
    "tour": ((0, 0), ((0.15, 1, 0), (0.3, 1, 1), (0.45, 0, 1), (0.6, 0, 0), (0.75, 1, 1))),
    # Every change re-initialises one part and leaves the others running.
    "swap": ((1, 0), ((0.2, 0, 1), (0.4, 1, 0), (0.6, 1, 1), (0.8, 0, 1))),
    # Hushline pauses inside the beam-former, whose gain stage then resumes where it stopped.
    "pause": ((0, 1), ((0.2, 0, 0), (0.4, 1, 1), (0.6, 1, 0), (0.8, 1, 1))),
    # Nothing reaches the front end while both are off, so back on it carries on unrestarted.
    "resume": ((0, 1), ((0.3, 0, 0), (0.6, 0, 1))),
}
# rate, channels, block bytes, seconds, schedule, loud. 6-byte blocks leave bytes in both carries
# and output in the overflow queues on most calls; 12000 bytes take several passes per call.
STREAMS = (
    (11025, 2, 4098, 2.0, "tour", False),
    (11025, 1, 1002, 2.0, "pause", True),
    (16000, 2, 1002, 1.0, "swap", True),
    (22050, 2, 12000, 2.0, "swap", True),
    (22050, 1, 6, 0.3, "resume", False),
    (32000, 1, 4094, 1.0, "tour", True),
    (44100, 2, 4098, 2.0, "tour", True),
    (44100, 1, 12000, 2.0, "swap", False),
    (48000, 2, 6, 0.25, "pause", False),
    (48000, 1, 4098, 2.0, "resume", True),
    (48000, 2, 1002, 2.0, "resume", False),
    (48000, 2, 12000, 1.0, "swap", True),
)
# The loud recordings carry a gated square wave whose edges, after the DC blocker and the banks,
# overshoot the 16-bit range; the input itself stays below full scale, so every full-scale output
# value is a clipped one.
LOUD_SQUARE = 26000.0
LOUD_INPUT_LIMIT = 32000


def front_source(n, rate, rng):
    """Voiced syllables: a gliding harmonic tone in bursts with pauses between them."""
    t = np.arange(n) / rate
    f0 = 140.0 + 25.0 * np.sin(2 * np.pi * 0.7 * t)
    phase = 2 * np.pi * np.cumsum(f0) / rate
    voice = sum(np.sin(h * phase) / h for h in range(1, 9) if h * 165.0 < rate / 2)
    envelope = np.zeros(n)
    start = int(0.05 * rate)
    while start < n:
        length = int(rng.uniform(0.15, 0.35) * rate)
        burst = np.sin(np.pi * np.arange(length) / length) ** 2
        envelope[start:start + length] = burst[:n - start]
        start += length + int(rng.uniform(0.1, 0.3) * rate)
    return 4000.0 * voice * envelope


def delayed(signal, delay):
    """Circular delay by a whole or fractional number of samples."""
    spectrum = np.fft.rfft(signal)
    freq = np.fft.rfftfreq(len(signal))
    return np.fft.irfft(spectrum * np.exp(-2j * np.pi * freq * delay), len(signal))


def recording(rate, channels, seconds=SECONDS, loud=False):
    """A front talker equal on both microphones, side noise reaching the second one later and
    weaker, and a different DC offset on each; mono is the first microphone. Loud adds a 50 Hz
    square wave to both, in bursts of 0.1 s every 0.3 s."""
    rng = np.random.default_rng(rate * 10 + channels)
    n = int(seconds * rate) + EXTRA_SAMPLES
    source = front_source(n, rate, rng)
    if loud:
        t = np.arange(n) / rate
        source += LOUD_SQUARE * np.sign(np.sin(2 * np.pi * 50.0 * t)) * (t % 0.3 < 0.1)
    noise = 700.0 * rng.standard_normal(n)
    first = source + noise + 300.0
    if channels == 1:
        signal = first
    else:
        second = source + NOISE_FAR_GAIN * delayed(noise, NOISE_DELAY[rate]) - 180.0
        signal = np.stack([first, second], axis=1).reshape(-1)
    limit = LOUD_INPUT_LIMIT if loud else 32767
    return np.clip(np.round(signal), -limit - 1, limit).astype('<i2')


def block_changes(schedule, samples, block_bytes):
    """The (block, zoomcone, hushline) changes of a schedule for a recording cut into blocks."""
    total = 2 * len(samples)
    return tuple((int(at * total) // block_bytes, z, h) for at, z, h in schedule)


def run_driver(driver, folder, rate, channels, zoomcone, hushline, block_bytes=4096, changes=()):
    path_in, path_out = os.path.join(folder, "in.raw"), os.path.join(folder, "out.raw")
    subprocess.run([driver, str(rate), str(channels), str(zoomcone), str(hushline),
                    path_in, path_out, str(block_bytes), *(f"{b}:{z}:{h}" for b, z, h in changes)],
                   check=True)
    return np.fromfile(path_out, '<i2')


def difference(cpp, model):
    """(differing samples, max |difference| in LSB, difference level in dB below the output)."""
    if len(cpp) != len(model):
        return None
    diff = cpp.astype(np.int64) - model.astype(np.int64)
    differing = int(np.count_nonzero(diff))
    if differing == 0:
        return 0, 0, float("inf")
    power = float(np.sum(cpp.astype(np.float64) ** 2))
    below = 10 * np.log10(power / float(np.sum(diff.astype(np.float64) ** 2)))
    return differing, int(np.abs(diff).max()), below


def within_rounding(found, length):
    return found is not None and found[1] <= MAX_LSB and found[0] <= MAX_DIFFERING * length


def within_spread(found, model, samples, stream):
    """Runs the jittered model until it differs from the plain model at least as much as the C++
    front end does (on top of the rounding allowance); returns the spread seen and whether it
    covers the C++ difference."""
    differing = largest = 0
    for seed in range(JITTER_RUNS):
        jittered = chain_model.run_chain(samples, jitter_seed=seed, **stream)
        spread = difference(model, jittered)
        differing, largest = max(differing, spread[0]), max(largest, spread[1])
        if (found[0] <= differing + MAX_DIFFERING * len(model)
                and found[1] <= max(largest, MAX_LSB)):
            return differing, largest, True
    return differing, largest, False


def judge(driver, folder, samples, stream):
    """Runs both on one stream (the run_chain arguments after the samples); returns the C++
    output, the model's, their difference and the verdict."""
    cpp = run_driver(driver, folder, **stream)
    model = chain_model.run_chain(samples, **stream)
    found = difference(cpp, model)
    verdict = "ok" if within_rounding(found, len(cpp)) else "DIFFERS"
    beam_formed = stream["channels"] == 2 and (
        stream["zoomcone"] or any(z for _, z, _ in stream.get("changes", ())))
    if verdict == "DIFFERS" and found is not None and beam_formed:
        differing, largest, covered = within_spread(found, model, samples, stream)
        spread = f"model spread {differing} samples, {largest} LSB"
        verdict = f"ok ({spread})" if covered else f"DIFFERS ({spread})"
    return cpp, model, found, verdict


def numbers(found):
    """The differing, max LSB and dB-below columns of a row."""
    if found is None:
        return "-", "-", "-"
    return found[0], found[1], "exact" if found[2] == float("inf") else f"{found[2]:.1f}"


def compare_case(driver, folder, samples, rate, channels, zoomcone, hushline):
    """Returns the table row and whether the case passes."""
    stream = dict(rate=rate, channels=channels, zoomcone=zoomcone, hushline=hushline)
    cpp, model, found, verdict = judge(driver, folder, samples, stream)
    passthrough = not hushline and (not zoomcone or channels == 1)
    if passthrough and not (np.array_equal(cpp, samples) and np.array_equal(model, samples)):
        verdict = "NOT A COPY"
    row = (rate, channels, zoomcone, hushline, len(cpp), len(model), *numbers(found), verdict)
    return row, verdict.startswith("ok")


def compare_stream(driver, folder, rate, channels, block_bytes, seconds, schedule, loud):
    """Returns the table row and whether the stream passes; a loud stream must also clip."""
    samples = recording(rate, channels, seconds, loud)
    samples.tofile(os.path.join(folder, "in.raw"))
    (zoomcone, hushline), later = SCHEDULES[schedule]
    stream = dict(rate=rate, channels=channels, zoomcone=zoomcone, hushline=hushline,
                  block_bytes=block_bytes, changes=block_changes(later, samples, block_bytes))
    cpp, model, found, verdict = judge(driver, folder, samples, stream)
    clipped = int(np.count_nonzero(np.abs(cpp.astype(np.int32)) == 32767))
    if loud and clipped == 0 and verdict.startswith("ok"):
        verdict = "NOT CLIPPED"
    row = (rate, channels, block_bytes, schedule, "loud" if loud else "-", clipped, len(cpp),
           len(model), *numbers(found), verdict)
    return row, verdict.startswith("ok")


def main(argv):
    parser = argparse.ArgumentParser(
        description="Runs frontend_run and the independent model of the filter chain on "
                    "generated recordings (all rates, mono and stereo, every Zoomcone/Hushline "
                    "combination; streams in other block sizes with switch changes, some loud "
                    "enough to clip), prints a table of their differences and exits with status 1 "
                    "when any case differs beyond single-precision rounding.")
    parser.add_argument("driver", metavar="FRONTEND_RUN", help="path of the frontend_run program")
    args = parser.parse_args(argv)
    header = ("rate", "ch", "zoom", "hush", "C++ samples", "model samples", "differing",
              "max LSB", "dB below", "verdict")
    line = "{:>6} {:>3} {:>5} {:>5} {:>12} {:>14} {:>10} {:>8} {:>9}  {}"
    print(line.format(*header))
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for rate in RATES:
            for channels in (1, 2):
                samples = recording(rate, channels)
                samples.tofile(os.path.join(folder, "in.raw"))
                for zoomcone, hushline in SWITCHES:
                    row, passed = compare_case(args.driver, folder, samples, rate, channels,
                                               zoomcone, hushline)
                    print(line.format(*row), flush=True)
                    failures += not passed
        header = ("rate", "ch", "block", "switches", "input", "clipped", "C++ samples",
                  "model samples", "differing", "max LSB", "dB below", "verdict")
        line = "{:>6} {:>3} {:>6} {:>8} {:>5} {:>7} {:>12} {:>14} {:>10} {:>8} {:>9}  {}"
        print()
        print(line.format(*header))
        for stream in STREAMS:
            row, passed = compare_stream(args.driver, folder, *stream)
            print(line.format(*row), flush=True)
            failures += not passed
    print(f"{failures} case(s) differ beyond rounding" if failures else "all cases agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
