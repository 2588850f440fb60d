#!/usr/bin/python3
"""nkscenegen: writes the demonstration recordings from a scene description."""
import argparse
import os
import sys

sys.dont_write_bytecode = True
import scene  # noqa: E402  (after the bytecode switch: the tree stays free of caches)
import scenefile  # noqa: E402
import wavefiles  # noqa: E402

DESCRIPTION = """\
Simulates the product's two-microphone array in a room, as SCENE.json describes it, and
writes into OUTDIR:
  NorvikDemo.wav    the demonstration recording: stereo 16-bit PCM, first channel the first
                    microphone, second channel the second
  NorvikDemoRT.wav  the room noise of the real-time mode: mono 16-bit PCM that loops without
                    a seam (a whole number of 240-sample playback blocks)
and with --components the recording's parts, time-aligned with it, which sum to it:
  NorvikDemo-front.wav, NorvikDemo-sides.wav, NorvikDemo-micnoise.wav (stereo 16-bit PCM).
The same scene and seed give the same bytes. Each file is written under a temporary name
beside its destination and renamed into place when complete.
Exit status: 0 done, 1 failure, 2 wrong arguments."""

COMPONENTS = (("front", "NorvikDemo-front.wav"), ("sides", "NorvikDemo-sides.wav"),
              ("mic_noise", "NorvikDemo-micnoise.wav"))


def main(argv):
    parser = argparse.ArgumentParser(prog="nkscenegen", description=DESCRIPTION,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scene", metavar="SCENE.json", help="the scene description")
    parser.add_argument("outdir", metavar="OUTDIR", help="an existing folder for the recordings")
    parser.add_argument("--seed", type=int, help="overrides the scene's seed")
    parser.add_argument("--components", action="store_true",
                        help="also write the recording's components")
    args = parser.parse_args(argv)
    try:
        description = scenefile.load(args.scene)
        if args.seed is not None:
            description["seed"] = args.seed
            scenefile.check(description)
        if not os.path.isdir(args.outdir):
            raise FileNotFoundError(f"{args.outdir} is not a folder")
        rate = description["rate_hz"]
        parts = scene.render(description)
        wavefiles.write(os.path.join(args.outdir, "NorvikDemo.wav"), rate, parts["mix"],
                        "the recording")
        if args.components:
            for key, name in COMPONENTS:
                wavefiles.write(os.path.join(args.outdir, name), rate, parts[key], name)
        wavefiles.write(os.path.join(args.outdir, "NorvikDemoRT.wav"), rate,
                        scene.room_noise(description), "the room noise")
    except (OSError, ValueError, RuntimeError) as e:
        print(f"nkscenegen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
