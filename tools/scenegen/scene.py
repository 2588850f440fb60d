"""A scene rendered: each source through the room to the two microphones, the microphones' own
noise, their sum as the recording, and the room-noise recording of the real-time mode.

The components are kept apart (front speech, side sources, microphone noise), each exactly as
it lies in the recording, so an evaluation can tell what a filter did to each."""
import numpy as np

import arraymodel
import sources
import wavefiles

# The real-time mode plays the room noise in blocks of 240 samples and drops a last, partial
# block when it loops, so the room noise is a whole number of these blocks long: then the loop
# the listener hears is the file's own seamless period.
ROOM_NOISE_BLOCK = 240
# Random streams: one per source (front 0, sides from 1), and these for the rest.
MIC_NOISE_STREAM = 1000
ROOM_NOISE_STREAM = 1001


def stream(scene, index):
    """The random generator of one stream of the scene: fixed by the seed and the index."""
    return np.random.default_rng([int(scene["seed"]), index])


def side_key(index):
    """The key of one side source's component in render()'s result."""
    return f"side {index}"


def recording_length(scene):
    return int(round(scene["seconds"] * scene["rate_hz"]))


def render(scene):
    """The demonstration recording and its components, each of shape (frames, 2) on the 16-bit
    scale: "front" (the front source), "sides" (every side source), "mic_noise" and "mix", their
    sum; and each side source alone under side_key(its index)."""
    rate, length = scene["rate_hz"], recording_length(scene)
    front = scene["front"]
    parts = {"front": arraymodel.pick_up(scene, front,
                                         sources.render(front, length, rate, stream(scene, 0)))}
    sides = np.zeros((length, 2))
    for i, source in enumerate(scene["sides"]):
        x = sources.render(source, length, rate, stream(scene, i + 1))
        parts[side_key(i)] = arraymodel.pick_up(scene, source, x)
        sides += parts[side_key(i)]
    parts["sides"] = sides
    rms = wavefiles.FULL_SCALE * 10 ** (scene["array"]["self_noise_dbfs"] / 20)
    parts["mic_noise"] = rms * stream(scene, MIC_NOISE_STREAM).standard_normal((length, 2))
    parts["mix"] = parts["front"] + parts["sides"] + parts["mic_noise"]
    return parts


def room_noise(scene):
    """The room noise of the real-time mode: mono, a whole number of playback blocks, periodic
    over its length so that it loops without a seam."""
    description = scene["room_noise"]
    rate = scene["rate_hz"]
    blocks = max(1, int(round(description["seconds"] * rate / ROOM_NOISE_BLOCK)))
    length = blocks * ROOM_NOISE_BLOCK
    x = sources.noise(description.get("kind", "fan"), length, rate,
                      stream(scene, ROOM_NOISE_STREAM))
    return x * (wavefiles.FULL_SCALE * 10 ** (description["level_dbfs"] / 20)
                / np.sqrt(np.mean(x**2)))
