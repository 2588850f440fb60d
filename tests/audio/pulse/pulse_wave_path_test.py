#!/usr/bin/python3
"""The wave audio path against a real PulseAudio daemon with a null sink.

Usage: pulse_wave_path_test.py output|input|no-server --nkplay NKPLAY --probe WAVE_PATH_PROBE

output     nkplay plays a stereo recording whose second channel is a known signal; parecord
           records the sink's monitor; the signal must be there whole, without a gap, and the
           first channel not at all.
input      pacat plays a known signal into the sink while wave_path_probe records the sink's
           monitor, the default source, through CWaveIn; the signal must be there whole, and
           every completed buffer full.
no-server  with PULSE_SERVER naming a socket nobody listens on, nkplay and wave_path_probe fail
           at once with status 1 and say why.

Each case starts its own daemon in a temporary folder and always stops it and removes the
folder, also when the case fails. Prints the figures it measured."""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

RATE = 11025
# The sink runs at a common desktop rate, so the sound server resamples both ways.
SINK_RATE = 48000
SINK = "norvik_null"
# The player's buffers hold 4096 bytes: 2048 mono samples. No gap may be that long.
BUFFER_SAMPLES = 2048
# The recorder's buffers.
INPUT_BUFFER_BYTES = 480
# What the signal is looked for in, piece by piece, to see where it might be broken.
PIECE = 1024
SIGNAL_SECONDS = 3.0
# Band of the test signal: well inside the 5512 Hz that 11025 Hz carries, so resampling up to
# the sink's rate and back changes it little.
BAND_HZ = (200.0, 4000.0)
SIGNAL_RMS = 4000.0
# Normalised correlation that counts as "the signal is there". Resampled to the sink's rate and
# back, the signal keeps a correlation above 0.99 (above 0.97 for a 1024-sample piece), while
# unrelated noise stays below 0.05 (0.17 for a piece) and a piece that a gap breaks in two
# matches with its larger part only (0.5 to 0.7). 0.9 lies well between.
FOUND = 0.9
UNRELATED = 0.1
# A stretch this many times quieter than the signal (40 dB down) is silence.
SILENCE_RATIO = 0.01
SILENCE_WINDOW = 32
# Zeros around the signal while it is delayed by a fraction of a sample, so its ends do not wrap.
SHIFT_PAD = 256
# Fractions of a sample tried, from one sample early to one late.
DELAYS = np.linspace(-1.0, 1.0, 81)
# A null sink that has been idle stalls a new stream for up to 2 s; a silent stream keeps it
# running from this long before a case starts until its end. The stream asks for a short
# latency: the sink takes the shortest its streams ask for, and with the 2 s it would otherwise
# choose, a new stream makes it rewind and the monitor records the rewound audio twice.
WARM_UP_SECONDS = 3.0
WARM_UP_LATENCY_MSEC = 20
START_TIMEOUT_SECONDS = 10.0
RUN_TIMEOUT_SECONDS = 20.0
# How long the recording goes on after the last sample was played (the server's latency).
RECORD_TAIL_SECONDS = 0.5
# The input case records this much longer than the signal lasts.
RECORD_EXTRA_SECONDS = 2.0
# Recording really begins at the capture thread's next turn after the start, up to one device
# period (some 23 ms) later; what arrives before that is dropped. The signal starts well after.
RECORD_LEAD_IN_SECONDS = 0.25
# A refused open must not take longer than this.
PROMPT_SECONDS = 5.0

PR_SET_PDEATHSIG = 1
LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


class Failed(Exception):
    pass


def check(condition, why):
    if not condition:
        raise Failed(why)


def die_with_parent():
    """The daemon and its helpers go when this script goes, however it ends."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def band_noise(seconds, seed):
    """Noise in BAND_HZ with the RMS SIGNAL_RMS, as 16-bit samples: no silent stretch."""
    n = int(seconds * RATE)
    rng = np.random.default_rng(seed)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    hz = np.fft.rfftfreq(n, 1.0 / RATE)
    spectrum[(hz < BAND_HZ[0]) | (hz > BAND_HZ[1])] = 0.0
    x = np.fft.irfft(spectrum, n)
    x *= SIGNAL_RMS / np.sqrt(np.mean(x * x))
    return np.clip(np.round(x), -32768, 32767).astype(np.int16)


def correlate(recording, signal_):
    """Cross-correlation of the signal with every position of the recording, by FFT."""
    n = len(recording) + len(signal_)
    size = 1 << (n - 1).bit_length()
    c = np.fft.irfft(np.fft.rfft(recording, size) * np.conj(np.fft.rfft(signal_, size)), size)
    return c[: len(recording) - len(signal_) + 1]


def normalised_peak(recording, signal_, lo=0, hi=None):
    """The lag within [lo, hi) where the signal matches best, and how well (1 = exactly)."""
    last = len(recording) - len(signal_) + 1
    lo, hi = max(lo, 0), last if hi is None else min(hi, last)
    if hi <= lo:
        return lo, 0.0
    part = recording[lo : hi + len(signal_) - 1]
    energy = np.convolve(part * part, np.ones(len(signal_)), "valid")
    score = correlate(part, signal_) / np.sqrt(
        np.maximum(energy, 1e-9) * np.dot(signal_, signal_)
    )
    best = int(np.argmax(score))
    return lo + best, float(score[best])


def delayed(signal_, delay):
    """The signal delayed by a fraction of a sample (it is band-limited: by its phase)."""
    n = len(signal_) + 2 * SHIFT_PAD
    spectrum = np.fft.rfft(np.pad(signal_, SHIFT_PAD), n)
    spectrum *= np.exp(-2j * np.pi * np.fft.rfftfreq(n) * delay)
    return np.fft.irfft(spectrum, n)[SHIFT_PAD : SHIFT_PAD + len(signal_)]


def longest_silence(samples):
    """The longest run of samples whose neighbourhood is silence."""
    window = np.ones(SILENCE_WINDOW) / SILENCE_WINDOW
    silent = np.sqrt(np.convolve(samples * samples, window, "same")) < SILENCE_RATIO * SIGNAL_RMS
    longest, run = 0, 0
    for s in silent:
        run = run + 1 if s else 0
        longest = max(longest, run)
    return longest


def find(recording, signal_):
    """Finds the signal in the recording, whole and piece by piece, prints the figures, and
    fails the case unless all of it is there, in order, nothing lost, and no gap as long as one
    of the player's buffers."""
    rec = recording.astype(np.float64)
    sig = signal_.astype(np.float64)
    lag, _ = normalised_peak(rec, sig)
    # Resampled to the sink's rate and back, the signal comes back on another sampling grid:
    # compared at whole samples only, a delay of half a sample alone would cost the upper band
    # half its correlation. The best fraction is found once; the clock is the same throughout.
    heard = rec[lag : lag + len(sig)]
    scores = {}
    for delay in DELAYS:
        candidate = delayed(sig, delay)
        scores[delay] = np.dot(heard, candidate) / np.sqrt(
            np.dot(heard, heard) * np.dot(candidate, candidate)
        )
    delay = max(scores, key=scores.get)
    peak = scores[delay]
    sig = delayed(sig, delay)
    gain = np.dot(heard, sig) / np.dot(sig, sig)
    # Each piece is looked for around where it belongs: a gap before it shifts it later, a loss
    # earlier. The last piece ends with the signal, so that a cut-off end shows.
    starts = sorted(set(range(0, len(sig) - PIECE + 1, PIECE)) | {len(sig) - PIECE})
    lags, peaks = [], []
    for start in starts:
        piece_lag, piece_peak = normalised_peak(
            rec,
            sig[start : start + PIECE],
            lag + start - BUFFER_SAMPLES,
            lag + start + BUFFER_SAMPLES + 1,
        )
        lags.append(piece_lag - start)
        peaks.append(piece_peak)
    found = [i for i, p in enumerate(peaks) if p > FOUND]
    steps = [(i, j, lags[j] - lags[i]) for i, j in zip(found, found[1:])]
    gaps = [step for _, _, step in steps if step != 0]
    silence = longest_silence(rec[lags[0] : lags[-1] + len(sig)]) if found else 0
    print(
        f"figures: found {lag + delay:.3f} samples into the recording, peak {peak:.4f}, "
        f"gain {20 * np.log10(abs(gain)):.2f} dB, {len(found)} of {len(peaks)} pieces found "
        f"(weakest peak {min(peaks):.4f}), gaps {gaps or 'none'} samples, "
        f"longest silence {silence} samples"
    )
    if len(found) < len(peaks):
        # What the recording held, to tell a missing signal from a damaged one.
        step = RATE // 4
        levels = [np.sqrt(np.mean(rec[i : i + step] ** 2)) for i in range(0, len(rec), step)]
        print("RMS by 0.25 s of the recording:", " ".join(f"{v:.0f}" for v in levels))
    check(found and found[0] == 0, "the signal's beginning is missing, or a buffer or more away")
    check(found[-1] == len(peaks) - 1, "the signal's end is missing, or a buffer or more away")
    for i, j, step in steps:
        check(step >= 0, f"{-step} samples lost around {starts[j]} samples into the signal")
        check(step < BUFFER_SAMPLES, f"a gap of {step} samples at {starts[j]} into the signal")
        # A piece may only be damaged by a gap inside it.
        check(step > 0 or j == i + 1, f"the signal is damaged at {starts[i + 1]} samples")
    check(silence < BUFFER_SAMPLES, f"a silent gap of {silence} samples")


class PulseServer:
    """A PulseAudio daemon of its own, with a null sink, in a temporary folder; the sink kept
    busy by a silent stream."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="norvik-pulse-")
        home = os.path.join(self.folder, "home")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(home)
        os.mkdir(runtime, 0o700)
        self.socket = os.path.join(self.folder, "pulse.sock")
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
        self.env["PULSE_SERVER"] = "unix:" + self.socket
        for name in ("PULSE_SINK", "PULSE_SOURCE", "SDL_AUDIODRIVER"):
            self.env.pop(name, None)
        self.processes = []
        self.log = open(os.path.join(self.folder, "pulseaudio.log"), "w+")

    def start(self, *command, **kwargs):
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", self.log)
        process = subprocess.Popen(command, preexec_fn=die_with_parent, **kwargs)
        self.processes.append(process)
        return process

    def run(self, *command):
        return subprocess.run(
            command, env=self.env, capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS
        )

    def __enter__(self):
        try:
            daemon = self.start(
                "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                "-L", f"module-null-sink sink_name={SINK} rate={SINK_RATE}",
                "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
            )
            deadline = time.monotonic() + START_TIMEOUT_SECONDS
            while self.run("pactl", "info").returncode != 0:
                check(daemon.poll() is None, "the daemon ended:\n" + self.log_text())
                check(time.monotonic() < deadline, "no answer from the daemon:\n" + self.log_text())
                time.sleep(0.05)
            self.start(
                "pacat", "--playback", "--raw", "--format=s16le", f"--rate={SINK_RATE}",
                "--channels=2", f"--latency-msec={WARM_UP_LATENCY_MSEC}", f"--device={SINK}",
                "/dev/zero",
            )
            time.sleep(WARM_UP_SECONDS)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(2)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def log_text(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()[-2000:]

    def wait_for_recording_stream(self):
        """Until a recording stream is connected to a source."""
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        while not self.run("pactl", "list", "short", "source-outputs").stdout.strip():
            check(time.monotonic() < deadline, "no recording stream connected")
            time.sleep(0.02)

    def file(self, name):
        return os.path.join(self.folder, name)

    def program_env(self):
        """What the program under test runs with: SDL's PulseAudio driver, this daemon, and,
        in a sanitizer build, the leak that SDL and libpulse leave behind passed over (whole
        stacks are taken, so that the suppression sees the libpulse call that allocated)."""
        env = dict(self.env, SDL_AUDIODRIVER="pulseaudio")
        options = [env.get("LSAN_OPTIONS"), "fast_unwind_on_malloc=0"]
        options.append("suppressions=" + LSAN_SUPPRESSIONS)
        env["LSAN_OPTIONS"] = ":".join(option for option in options if option)
        return env


def write_stereo_wave(path, first, second):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.stack([first, second], axis=1).astype("<i2").tobytes())


def case_output(args):
    signal_ = band_noise(SIGNAL_SECONDS, seed=1)
    other = band_noise(SIGNAL_SECONDS, seed=2)
    with PulseServer() as server:
        recording_path = server.file("monitor.raw")
        wav = server.file("played.wav")
        write_stereo_wave(wav, other, signal_)
        recorder = server.start(
            "parecord", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
            f"--device={SINK}.monitor", recording_path,
        )
        server.wait_for_recording_stream()
        started = time.monotonic()
        played = subprocess.run(
            [args.nkplay, wav], env=server.program_env(), capture_output=True, text=True,
            timeout=RUN_TIMEOUT_SECONDS,
        )
        took = time.monotonic() - started
        time.sleep(RECORD_TAIL_SECONDS)
        recorder.send_signal(signal.SIGINT)
        recorder.wait(RUN_TIMEOUT_SECONDS)
        print(f"nkplay: status {played.returncode} after {took:.2f} s: "
              f"{played.stdout.strip()} {played.stderr.strip()}")
        check(played.returncode == 0, "nkplay failed")
        check(took >= SIGNAL_SECONDS, f"nkplay ended before its {SIGNAL_SECONDS} s were heard")
        recording = np.fromfile(recording_path, dtype="<i2")
    print(f"recorded {len(recording) / RATE:.2f} s of the monitor")
    find(recording, signal_)
    _, first_peak = normalised_peak(recording.astype(np.float64), other.astype(np.float64))
    print(f"the first channel's peak: {first_peak:.4f}")
    check(first_peak < UNRELATED, f"the first channel was played (peak {first_peak:.3f})")


def case_input(args):
    signal_ = band_noise(SIGNAL_SECONDS, seed=3)
    with PulseServer() as server:
        chosen = server.run("pactl", "set-default-source", f"{SINK}.monitor")
        check(chosen.returncode == 0, "the monitor cannot be the default source: " + chosen.stderr)
        signal_path = server.file("signal.raw")
        recording_path = server.file("recorded.raw")
        signal_.astype("<i2").tofile(signal_path)
        probe = server.start(
            args.probe, "record", str(SIGNAL_SECONDS + RECORD_EXTRA_SECONDS), recording_path,
            env=server.program_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        )
        check(probe.stdout.readline().strip() == "recording", "the probe did not start recording")
        time.sleep(RECORD_LEAD_IN_SECONDS)
        player = server.run(
            "pacat", "--playback", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=1",
            f"--device={SINK}", signal_path,
        )
        check(player.returncode == 0, "pacat failed: " + player.stderr)
        out, err = probe.communicate(timeout=RUN_TIMEOUT_SECONDS)
        print(f"wave_path_probe: status {probe.returncode} {err.strip()}")
        check(probe.returncode == 0, "the probe failed")
        counts = [int(count) for count in out.split()]
        recording = np.fromfile(recording_path, dtype="<i2")
    print(f"{len(counts)} buffers completed, with {sorted(set(counts))} bytes recorded; "
          f"{len(recording) / RATE:.2f} s")
    check(counts and all(c == INPUT_BUFFER_BYTES for c in counts), "a buffer came back short")
    find(recording, signal_)


def case_no_server(args):
    folder = tempfile.mkdtemp(prefix="norvik-no-pulse-")
    try:
        env = dict(os.environ, SDL_AUDIODRIVER="pulseaudio")
        env["PULSE_SERVER"] = "unix:" + os.path.join(folder, "absent.sock")
        wav = os.path.join(folder, "noise.wav")
        write_stereo_wave(wav, band_noise(0.5, seed=4), band_noise(0.5, seed=5))
        for command, message in (
            ([args.nkplay, wav], "nkplay: no sound device could be opened ("),
            ([args.probe, "record", "1", os.path.join(folder, "recorded.raw")],
             "wave_path_probe: the recorder did not open ("),
        ):
            started = time.monotonic()
            result = subprocess.run(
                command, env=env, capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS
            )
            took = time.monotonic() - started
            print(f"{os.path.basename(command[0])}: status {result.returncode} after "
                  f"{took:.3f} s: {result.stderr.strip()}")
            check(result.returncode == 1, "expected status 1")
            check(message in result.stderr, "expected the message " + message)
            check(took < PROMPT_SECONDS, f"took {took:.2f} s")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("case", choices=["output", "input", "no-server"])
    parser.add_argument("--nkplay", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    started = time.monotonic()
    try:
        {"output": case_output, "input": case_input, "no-server": case_no_server}[args.case](args)
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        print(f"{args.case}: {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
