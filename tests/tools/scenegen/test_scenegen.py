"""nkscenegen and the scene model: the same seed gives the same bytes, the recordings have the
format the program needs, the components add up to the recording, a side source reaches the two
microphones a fraction of a sample apart as the geometry says, the room noise loops without a
seam, and a wrong scene is refused without writing anything."""
import copy
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
GENERATOR_DIR = os.path.join(TOP, "tools", "scenegen")
sys.path.insert(0, GENERATOR_DIR)
import numpy as np  # noqa: E402
import arraymodel  # noqa: E402
import scene  # noqa: E402
import scenefile  # noqa: E402
import sources  # noqa: E402
import wavefiles  # noqa: E402

GENERATOR = os.path.join(GENERATOR_DIR, "nkscenegen.py")
DEMO_SCENE = os.path.join(GENERATOR_DIR, "demo_scene.json")
FILES = ("NorvikDemo.wav", "NorvikDemoRT.wav", "NorvikDemo-front.wav", "NorvikDemo-sides.wav",
         "NorvikDemo-micnoise.wav")


def generate(folder, *extra):
    return subprocess.run([sys.executable, "-B", GENERATOR, DEMO_SCENE, folder, "--components",
                           *extra], capture_output=True, text=True)


class Generated(unittest.TestCase):
    """The demonstration scene generated once, for the tests that read its files."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="scenegen-test.")
        cls.folder = cls.temp.name
        run = generate(cls.folder)
        if run.returncode != 0:
            raise AssertionError(f"nkscenegen failed: {run.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def read(self, name):
        return wavefiles.read(os.path.join(self.folder, name))

    def test_same_seed_gives_the_same_bytes_and_another_seed_other_bytes(self):
        with tempfile.TemporaryDirectory(prefix="scenegen-test.") as again, \
                tempfile.TemporaryDirectory(prefix="scenegen-test.") as other:
            self.assertEqual(generate(again).returncode, 0)
            self.assertEqual(generate(other, "--seed", "2").returncode, 0)
            for name in FILES:
                with open(os.path.join(self.folder, name), "rb") as a, \
                        open(os.path.join(again, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)
            with open(os.path.join(self.folder, "NorvikDemo.wav"), "rb") as a, \
                    open(os.path.join(other, "NorvikDemo.wav"), "rb") as b:
                self.assertNotEqual(a.read(), b.read())

    def test_recordings_have_the_programs_formats(self):
        rate, demo = self.read("NorvikDemo.wav")
        self.assertEqual((rate, demo.ndim, demo.shape[1]), (11025, 2, 2))
        self.assertTrue(20 <= len(demo) / rate <= 40)
        rate, room = self.read("NorvikDemoRT.wav")
        self.assertEqual((rate, room.ndim), (11025, 1))
        self.assertTrue(10 <= len(room) / rate <= 30)
        # The real-time player drops a last partial block of 240 samples when it loops.
        self.assertEqual(len(room) % scene.ROOM_NOISE_BLOCK, 0)

    def test_components_add_up_to_the_recording(self):
        _, mix = self.read("NorvikDemo.wav")
        total = sum(self.read(name)[1] for name in FILES[2:])
        # Four roundings to whole samples, half a step each.
        self.assertLessEqual(np.max(np.abs(mix - total)), 2.0)
        self.assertGreater(np.std(self.read("NorvikDemo-front.wav")[1]), 100.0)

    def test_room_noise_joins_its_end_to_its_start_like_any_two_samples(self):
        _, room = self.read("NorvikDemoRT.wav")
        self.assertLessEqual(abs(room[0] - room[-1]), np.max(np.abs(np.diff(room))))


class Scene(unittest.TestCase):
    """The scene model, driven directly."""

    def setUp(self):
        self.description = scenefile.load(DEMO_SCENE)

    def dry(self):
        """The demonstration scene without the walls' echoes."""
        description = copy.deepcopy(self.description)
        description["room"]["reflection_order"] = 0
        return description

    def test_side_source_reaches_the_far_microphone_a_fraction_of_a_sample_later(self):
        description = self.dry()
        rate, c = description["rate_hz"], description["speed_of_sound_m_s"]
        x = np.random.default_rng(5).standard_normal(1 << 15)
        for angle in (-70.0, 17.0, 37.0, 90.0):
            source = {"angle_deg": angle, "distance_m": 1.5}
            position = arraymodel.source_position(description, source)
            first, second = np.linalg.norm(arraymodel.microphones(description) - position, axis=1)
            expected = (second - first) / c * rate
            mics = arraymodel.pick_up(description, source, x)
            # Delay from the slope of the cross-spectrum's phase, in the band the kernel holds.
            spectrum = np.fft.rfft(mics[:, 1]) * np.conj(np.fft.rfft(mics[:, 0]))
            freqs = np.fft.rfftfreq(len(x))
            band = (freqs > 0.02) & (freqs < 0.35)
            slope = np.polyfit(2 * np.pi * freqs[band], np.unwrap(np.angle(spectrum[band])), 1)[0]
            self.assertAlmostEqual(-slope, expected, delta=0.01, msg=f"{angle} degrees")

    def test_front_source_is_the_same_on_both_microphones(self):
        x = np.random.default_rng(6).standard_normal(4096)
        mics = arraymodel.pick_up(self.dry(), self.description["front"], x)
        np.testing.assert_allclose(mics[:, 0], mics[:, 1], atol=1e-9 * np.max(np.abs(mics)))

    def test_echoes_arrive_after_the_direct_sound_and_weaker(self):
        response = arraymodel.impulse_responses(self.description, self.description["sides"][1])
        direct = arraymodel.impulse_responses(self.dry(), self.description["sides"][1])
        echoes = response[:, :direct.shape[1]] - direct
        echoes = np.concatenate([echoes, response[:, direct.shape[1]:]], axis=1)
        # Nothing of the echoes before the direct sound's kernel reaches its peak.
        peak = int(np.argmax(np.abs(direct[0])))
        self.assertLess(np.max(np.abs(echoes[:, :peak - arraymodel.HALF_TAPS])), 1e-12)
        self.assertLess(np.max(np.abs(echoes)), np.max(np.abs(direct)))
        self.assertGreater(np.max(np.abs(echoes)), 0.0)

    def test_noise_is_periodic_so_it_loops_without_a_seam(self):
        # A rumble with nothing above 100 Hz changes little from sample to sample, so a seam
        # would stand out: the step across the loop's join is measured against the steps inside.
        rate, length = 11025, 3 * 11025 + 17
        x = sources.periodic_noise(length, rate, np.random.default_rng(3),
                                   lambda f: 1.0 / (1.0 + (f / 100.0) ** 8))
        typical = np.std(np.diff(x))

        def seam(cut):
            return abs(x[0] - x[cut - 1]) / typical

        self.assertLess(seam(length), 3.0)
        # Looped early, the same noise breaks at the join.
        self.assertGreater(max(seam(length - k) for k in (150, 400, 900)), 10.0)

    def test_competing_talker_is_silent_outside_its_stretches(self):
        talker = self.description["sides"][0]
        rate = self.description["rate_hz"]
        length = scene.recording_length(self.description)
        x = sources.speech(talker, length, rate)
        active = np.zeros(length, dtype=bool)
        for start, end in talker["active_s"]:
            active[int(start * rate):int(end * rate)] = True
        self.assertTrue(np.all(x[~active] == 0.0))
        self.assertGreater(np.std(x[active]), 0.0)

    def test_sources_come_out_at_their_level(self):
        rate = self.description["rate_hz"]
        length = 5 * rate
        for source in (self.description["front"], self.description["sides"][1]):
            x = sources.render(source, length, rate, np.random.default_rng(1))
            speechlike = source["kind"] == "speech"
            level = sources.speech_level(x, rate) if speechlike else np.sqrt(np.mean(x**2))
            self.assertAlmostEqual(20 * np.log10(level / wavefiles.FULL_SCALE),
                                   source["level_dbfs"], delta=0.01)


class Refusals(unittest.TestCase):
    """A wrong scene or folder: exit status 1, a message that says what, no file written."""

    def refused(self, edit, expected):
        description = scenefile.load(DEMO_SCENE)
        edit(description)
        with tempfile.TemporaryDirectory(prefix="scenegen-test.") as folder:
            path = os.path.join(folder, "scene.json")
            with open(path, "w", encoding="utf-8") as f:
                import json
                json.dump(description, f)
            out = os.path.join(folder, "out")
            os.mkdir(out)
            run = subprocess.run([sys.executable, "-B", GENERATOR, path, out],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn(expected, run.stderr)
            self.assertEqual(os.listdir(out), [])

    def test_wrong_scenes(self):
        cases = [
            (lambda d: d["array"].pop("spacing_m"), "'spacing_m' is missing"),
            (lambda d: d.update(rate_hz=3000), "'rate_hz' must be a number from 4000"),
            (lambda d: d["front"].update(angle_deg=10), "straight ahead"),
            (lambda d: d["sides"][0].update(active_s=[[5, 99]]), "active_s[0]"),
            (lambda d: d["sides"][1].update(distance_m=9), "outside the room"),
            (lambda d: d["front"].update(level_dbfs=-1), "would clip"),
            (lambda d: d["room_noise"].update(kind="hum"), "'kind' must be one of"),
        ]
        for edit, expected in cases:
            with self.subTest(expected=expected):
                self.refused(edit, expected)


if __name__ == "__main__":
    unittest.main()
