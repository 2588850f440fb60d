"""The processors under test, run as programs on files: the filter chain through nkfilter with a
switch combination, and the SpeexDSP peer through nkspeexpeer. Each run reports the processor
time its process used (user + system, from the kernel's accounting of the child), the least of
a few runs, so that a busy moment of the machine does not count against either."""
import os
import subprocess
import tempfile

# The switch combinations as nkfilter takes them.
COMBINATIONS = (
    ("off", []),
    ("Zoomcone", ["--zoomcone"]),
    ("Hushline", ["--hushline"]),
    ("both", ["--zoomcone", "--hushline"]),
)
PEER = "SpeexDSP"
REPEATS = 3


class RunError(RuntimeError):
    """A processor failed; the message carries its own."""


def _run_once(command):
    """Runs command; returns (processor seconds of its process, its standard output)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if process.returncode != 0:
            raise RunError(f"{os.path.basename(command[0])} failed ({process.returncode}): "
                           f"{err.read().decode(errors='replace').strip()}")
        return usage.ru_utime + usage.ru_stime, out.read().decode()


def _run(command):
    """Runs command REPEATS times; returns the least processor seconds and that run's output."""
    return min((_run_once(command) for _ in range(REPEATS)), key=lambda run: run[0])


def chain(nkfilter, stereo_in, mono_out, switches):
    """nkfilter on the stereo recording with the switches; returns its processor seconds."""
    return _run([nkfilter, stereo_in, mono_out] + switches)[0]


def peer(speexpeer, mono_in, mono_out):
    """nkspeexpeer on the mono channel; returns (process seconds, seconds in the suppressor)."""
    seconds, out = _run([speexpeer, mono_in, mono_out])
    fields = out.split()
    try:
        inside = float(fields[fields.index("cpu_seconds") + 1])
    except (ValueError, IndexError) as e:
        raise RunError(f"nkspeexpeer printed no processor time: {out!r}") from e
    return seconds, inside
