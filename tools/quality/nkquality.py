#!/usr/bin/python3
"""nkquality: measures what Zoomcone and Hushline do to speech in noise, beside SpeexDSP's noise
suppressor, on generated scenes of the two-microphone array."""
import argparse
import copy
import os
import shlex
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tools", "scenegen"))
import metrics  # noqa: E402  (after the path and bytecode settings)
import plots  # noqa: E402
import report  # noqa: E402
import runs  # noqa: E402
import scene  # noqa: E402
import scenefile  # noqa: E402
import wavefiles  # noqa: E402

DESCRIPTION = """\
Generates scenes of the two-microphone array (the demonstration recording, and front speech
with one side source per noise type and angle), runs each through the filter chain with every
switch combination (nkfilter) and its second channel through SpeexDSP's noise suppressor
(nkspeexpeer), measures side-source attenuation, front-speech attenuation and SI-SDR against the
front speech, and writes into the output folder:
  report.md         the method and every table (also printed on standard output)
  spectrograms.png  the demonstration recording's second channel and each processor's output
  angles.png        side-source attenuation and SI-SDR improvement over the angle
Progress goes to standard error. Exit status: 0 done, 1 failure, 2 wrong arguments."""

NOISES = ("white", "pink", "talker")
ANGLES = (15, 30, 45, 60, 90)
# The grid's side source stands this far from the array, at the front speech's level.
GRID_DISTANCE_M = 1.5
# Left out of every measurement: the chain's start-up.
SKIP_S = 1.0


def parse(argv):
    parser = argparse.ArgumentParser(prog="nkquality", description=DESCRIPTION,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", help="output folder, new or empty (default: a new temporary "
                        "folder, printed)")
    parser.add_argument("--build", default=os.path.join(TOP, "build"),
                        help="the build folder with nkfilter and nkspeexpeer (default: %(default)s)")
    parser.add_argument("--scene", default=os.path.join(TOP, "tools", "scenegen", "demo_scene.json"),
                        help="the demonstration scene description (default: %(default)s)")
    parser.add_argument("--seconds", type=float, default=20.0,
                        help="length of each angle and noise scene (default: %(default)s)")
    parser.add_argument("--angles", default=",".join(map(str, ANGLES)),
                        help="side-source angles in degrees (default: %(default)s)")
    parser.add_argument("--noises", default=",".join(NOISES),
                        help="side-source types among white, pink, fan, talker, babble "
                        "(default: %(default)s)")
    args = parser.parse_args(argv)
    try:
        args.angles = [int(a) for a in args.angles.split(",")]
    except ValueError:
        parser.error(f"--angles: give whole degrees separated by commas, not {args.angles!r}")
    if not all(0 <= a <= 90 for a in args.angles):
        parser.error("--angles: each angle must be 0 to 90 degrees")
    args.noises = args.noises.split(",")
    unknown = [n for n in args.noises if n not in ("white", "pink", "fan", "talker", "babble")]
    if unknown:
        parser.error(f"--noises: unknown type {unknown[0]!r}")
    if not 4 <= args.seconds <= 600:
        parser.error("--seconds must be 4 to 600")
    return args


def progress(text):
    print(f"nkquality: {text}", file=sys.stderr, flush=True)


def side_source(base, noise, angle, seconds):
    """A scene like base with one side source of the noise type at angle, at the front speech's
    level; "talker" and "babble" speak the passages of base's first speaking side source."""
    variant = copy.deepcopy(base)
    variant["seconds"] = seconds
    source = {"kind": noise}
    if noise in ("talker", "babble"):
        talkers = [s for s in base["sides"] if s["kind"] == "speech"]
        if not talkers:
            raise scenefile.SceneError("the scene has no speaking side source to take passages "
                                       "from")
        source = {"kind": "speech" if noise == "talker" else "babble",
                  "passages": talkers[0]["passages"],
                  "pause_s": talkers[0].get("pause_s", 0.3)}
    source.update(angle_deg=angle, distance_m=GRID_DISTANCE_M,
                  level_dbfs=base["front"]["level_dbfs"])
    variant["sides"] = [source]
    return scenefile.check(variant)


def evaluate(description, tools, work):
    """Every processor on the scene: {processor: figures} and {processor: output samples}."""
    rate = description["rate_hz"]
    parts = scene.render(description)
    stereo = os.path.join(work, "in.wav")
    mono = os.path.join(work, "in-second.wav")
    wavefiles.write(stereo, rate, parts["mix"], "the scene")
    wavefiles.write(mono, rate, parts["mix"][:, 1], "the scene's second channel")
    side_keys = [scene.side_key(i) for i in range(len(description["sides"]))]
    figures, outputs = {}, {}
    for name, switches in runs.COMBINATIONS:
        out = os.path.join(work, f"{name}.wav")
        cpu = runs.chain(tools["nkfilter"], stereo, out, switches)
        outputs[name] = wavefiles.read(out)[1]
        measured = metrics.measure(outputs[name], parts, rate, SKIP_S, side_keys)
        figures[name] = dict(measured, cpu_s=cpu)
    out = os.path.join(work, "peer.wav")
    cpu, inside = runs.peer(tools["nkspeexpeer"], mono, out)
    outputs[runs.PEER] = wavefiles.read(out)[1]
    measured = metrics.measure(outputs[runs.PEER], parts, rate, SKIP_S, side_keys)
    figures[runs.PEER] = dict(measured, cpu_s=cpu, inside_s=inside)
    return figures, outputs, parts


def output_folder(requested):
    if requested is None:
        return tempfile.mkdtemp(prefix="norvik-quality.")
    os.makedirs(requested, exist_ok=True)
    if os.listdir(requested):
        raise FileExistsError(f"{requested} is not empty; give a new or empty folder")
    return requested


def main(argv):
    args = parse(argv)
    tools = {"nkfilter": os.path.join(args.build, "tools", "nkfilter", "nkfilter"),
             "nkspeexpeer": os.path.join(args.build, "tools", "quality", "nkspeexpeer")}
    try:
        for path in tools.values():
            if not os.access(path, os.X_OK):
                raise FileNotFoundError(f"{path} is missing: build it (scripts/setup)")
        base = scenefile.load(args.scene)
        out = output_folder(args.out)
        processors = [name for name, _ in runs.COMBINATIONS] + [runs.PEER]
        with tempfile.TemporaryDirectory(prefix="norvik-quality-work.") as work:
            progress("the demonstration recording")
            demo, outputs, parts = evaluate(base, tools, work)
            rate = base["rate_hz"]
            panels = [("input: second microphone", parts["mix"][:, 1])]
            panels += [(f"output: {p}", outputs[p]) for p in processors[1:]]
            plots.spectrograms(os.path.join(out, "spectrograms.png"), rate, panels)
            grid = {}
            total = len(args.noises) * len(args.angles)
            for noise in args.noises:
                for angle in args.angles:
                    progress(f"{noise} from {angle} degrees ({len(grid) // len(processors) + 1}"
                             f"/{total})")
                    figures, _, _ = evaluate(side_source(base, noise, angle, args.seconds),
                                             tools, work)
                    grid.update({(noise, angle, p): f for p, f in figures.items()})
        plots.over_angles(os.path.join(out, "angles.png"), args.angles, args.noises, grid,
                          processors)
        settings = {"skip": SKIP_S, "segment": metrics.SEGMENT_S,
                    "taps": 2 * metrics.FIR_HALF + 1, "repeats": runs.REPEATS,
                    "demo_seconds": base["seconds"], "grid_seconds": args.seconds,
                    "distance": GRID_DISTANCE_M}
        command = " ".join(["/usr/bin/python3 tools/quality/nkquality.py"]
                           + [shlex.quote(a) for a in argv])
        labels = [f"{s['kind']} at {s['angle_deg']}°" for s in base["sides"]]
        text = report.markdown(command.strip(), settings, demo, labels, grid, args.noises,
                               args.angles, processors)
        with open(os.path.join(out, "report.md"), "w", encoding="utf-8") as f:
            f.write(text)
    except (OSError, ValueError, RuntimeError) as e:
        print(f"nkquality: {e}", file=sys.stderr)
        return 1
    sys.stdout.write(text)
    progress(f"the report is in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
