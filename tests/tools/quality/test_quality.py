"""The quality report: its measurement recovers known attenuations, the SpeexDSP peer program
keeps a recording's length and refuses what it cannot take, and the report tool, run on a short
scene, writes its tables and plots with figures that make sense."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path[:0] = [os.path.join(TOP, "tools", "quality"), os.path.join(TOP, "tools", "scenegen")]
import numpy as np  # noqa: E402
import metrics  # noqa: E402
import wavefiles  # noqa: E402

BUILD = os.environ.get("NORVIK_BUILD_DIR", os.path.join(TOP, "build"))
SPEEXPEER = os.path.join(BUILD, "tools", "quality", "nkspeexpeer")
REPORT = os.path.join(TOP, "tools", "quality", "nkquality.py")
DEMO_SCENE = os.path.join(TOP, "tools", "scenegen", "demo_scene.json")
RATE = 11025


class Measurement(unittest.TestCase):
    """A made-up output whose parts are known: half the front speech and a tenth of the side
    source, both delayed and filtered alike, plus a little of the microphone noise."""

    def setUp(self):
        rng = np.random.default_rng(4)
        n = 8 * RATE
        # Speech-like: noise switched on and off; the side source and microphone noise steady.
        front = rng.standard_normal(n) * 1000 * (np.sin(np.arange(n) / 900.0) > -0.3)
        side = rng.standard_normal(n) * 800
        mic = rng.standard_normal(n) * 30
        self.parts = {"front": np.stack([front, front], 1),
                      "side 0": np.stack([np.roll(side, 2), side], 1),
                      "mic_noise": np.stack([mic[::-1], mic], 1)}
        self.parts["sides"] = self.parts["side 0"]
        self.parts["mix"] = front[:, None] + self.parts["sides"] + self.parts["mic_noise"]
        self.lag = 120
        smoothing = np.array([0.25, 0.5, 0.25])

        def through(x):
            return np.concatenate([np.zeros(self.lag), np.convolve(x, smoothing, "same")])[:n]

        self.output = through(0.5 * front + 0.1 * side + mic)

    def test_recovers_lag_and_attenuations(self):
        f = metrics.measure(self.output, self.parts, RATE, 1.0, ["side 0"])
        self.assertEqual(f["lag"], self.lag)
        # The smoothing filter takes off what lies in the white signals' upper band: the same
        # for the speech and the side source, measured as part of each.
        taken = 10 * np.log10(1.0 / (0.25**2 * 2 + 0.5**2))
        self.assertAlmostEqual(f["side_attenuation_db"], 20.0 + taken, delta=0.2)
        self.assertAlmostEqual(f["each_side"]["side 0"], f["side_attenuation_db"])
        self.assertAlmostEqual(f["front_attenuation_db"], 6.02 + taken, delta=0.2)
        self.assertLess(f["residual_db"], -40.0)

    def test_the_unprocessed_channel_scores_zero(self):
        f = metrics.measure(self.parts["mix"][:, 1], self.parts, RATE, 1.0, ["side 0"])
        self.assertEqual(f["lag"], 0)
        self.assertAlmostEqual(f["side_attenuation_db"], 0.0, delta=0.01)
        self.assertAlmostEqual(f["front_attenuation_db"], 0.0, delta=0.01)
        self.assertAlmostEqual(f["si_sdr_gain_db"], 0.0, delta=1e-9)

    def test_si_sdr_ignores_scale_and_counts_the_rest(self):
        target = self.parts["front"][:, 1]
        noise = self.parts["sides"][:, 1]
        estimate = target + 0.1 * noise
        ratio = np.sum(target**2) / np.sum((0.1 * noise) ** 2)
        self.assertAlmostEqual(metrics.si_sdr(estimate, target), 10 * np.log10(ratio),
                               delta=0.05)
        self.assertAlmostEqual(metrics.si_sdr(3.0 * estimate, target),
                               metrics.si_sdr(estimate, target), places=9)


class SpeexPeer(unittest.TestCase):
    def test_keeps_the_length_including_a_partial_last_frame(self):
        with tempfile.TemporaryDirectory(prefix="quality-test.") as folder:
            source = os.path.join(folder, "in.wav")
            out = os.path.join(folder, "out.wav")
            x = np.random.default_rng(1).standard_normal(1005) * 500
            wavefiles.write(source, RATE, x, "the input")
            run = subprocess.run([SPEEXPEER, source, out], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertRegex(run.stdout, r"^frames 10 frame_samples 110 cpu_seconds [0-9.]+\n$")
            rate, y = wavefiles.read(out)
            self.assertEqual((rate, y.shape), (RATE, (1005,)))

    def test_refuses_stereo_and_missing_input_and_writes_nothing(self):
        with tempfile.TemporaryDirectory(prefix="quality-test.") as folder:
            stereo = os.path.join(folder, "stereo.wav")
            wavefiles.write(stereo, RATE, np.zeros((100, 2)), "the input")
            for source, expected in ((stereo, "not mono 16-bit PCM"),
                                     (os.path.join(folder, "none.wav"), "cannot be opened")):
                run = subprocess.run([SPEEXPEER, source, os.path.join(folder, "out.wav")],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 1)
                self.assertIn(expected, run.stderr)
            self.assertEqual(sorted(os.listdir(folder)), ["stereo.wav"])


class Report(unittest.TestCase):
    """nkquality on a six-second demonstration scene and one four-second angle scene."""

    def test_writes_tables_and_plots_with_sane_figures(self):
        with tempfile.TemporaryDirectory(prefix="quality-test.") as folder:
            with open(DEMO_SCENE, encoding="utf-8") as f:
                scene = json.load(f)
            scene["seconds"] = 6
            scene["sides"][0]["active_s"] = [[2.0, 4.0]]
            short = os.path.join(folder, "scene.json")
            with open(short, "w", encoding="utf-8") as f:
                json.dump(scene, f)
            out = os.path.join(folder, "report")
            run = subprocess.run([sys.executable, "-B", REPORT, "--out", out, "--build", BUILD,
                                  "--scene", short, "--angles", "90", "--noises", "white",
                                  "--seconds", "4"], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["angles.png", "report.md",
                                                       "spectrograms.png"])
            with open(os.path.join(out, "report.md"), encoding="utf-8") as f:
                text = f.read()
            self.assertEqual(text, run.stdout)
            for png in ("angles.png", "spectrograms.png"):
                with open(os.path.join(out, png), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            rows = [line.split("|")[1:-1] for line in text.splitlines()
                    if line.startswith("| white | 90°")]
            # The attenuation table first: off, Zoomcone, Hushline, both, SpeexDSP.
            off, _, hushline, both, peer = (float(v) for v in rows[0][2:])
            self.assertEqual(off, 0.0)
            self.assertGreater(hushline, 3.0)
            self.assertGreater(both, hushline)
            self.assertGreater(peer, 3.0)

    def test_refuses_a_folder_that_is_not_empty(self):
        with tempfile.TemporaryDirectory(prefix="quality-test.") as folder:
            open(os.path.join(folder, "kept"), "w").close()
            run = subprocess.run([sys.executable, "-B", REPORT, "--out", folder, "--build", BUILD],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("is not empty", run.stderr)
            self.assertEqual(os.listdir(folder), ["kept"])


if __name__ == "__main__":
    unittest.main()
