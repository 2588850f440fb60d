"""The two-microphone array in a room: where the microphones and the sources are, the impulse
response from a source to each microphone (the direct path and, optionally, the walls' echoes
by the image-source method), and the signal each microphone picks up.

Geometry: the array lies along x, the first microphone at -spacing/2, the second at +spacing/2;
straight ahead (broadside, 0 degrees) is +y. A source at a positive angle sits towards the first
microphone and reaches it first. Every path is delayed by its length over the speed of sound,
a fraction of a sample included, by band-limited (Kaiser-windowed sinc) interpolation; whole
sample rounding would put every side source at one of a few angles."""
import itertools

import numpy as np
from scipy import signal

# Interpolation kernel: 2 * HALF_TAPS + 1 taps; the Kaiser window keeps the error below about
# -60 dB up to 0.4 of the rate.
HALF_TAPS = 24
KAISER_BETA = 6.0
# Every source's direct sound reaches the array centre this many samples after it is emitted,
# so that the kernels of the nearest paths fit after time zero.
LEAD = HALF_TAPS + 8


def microphones(scene):
    """The two microphones' positions, shape (2, 3)."""
    centre = np.asarray(scene["room"]["array_at_m"], dtype=float)
    half = np.array([scene["array"]["spacing_m"] / 2, 0.0, 0.0])
    return np.stack([centre - half, centre + half])


def source_position(scene, source):
    """Where a source stands: at its distance from the array centre, at its angle, level with
    the array."""
    angle = np.radians(source["angle_deg"])
    direction = np.array([-np.sin(angle), np.cos(angle), 0.0])
    position = np.asarray(scene["room"]["array_at_m"], dtype=float) + source["distance_m"] * direction
    size = np.asarray(scene["room"]["size_m"], dtype=float)
    if np.any(position <= 0) or np.any(position >= size):
        raise ValueError(f"a source at {source['angle_deg']} degrees and {source['distance_m']} m "
                         "stands outside the room")
    return position


def image_sources(scene, position):
    """The source and its images in the walls up to the reflection order: positions (n, 3) and
    the number of reflections of each path (n,)."""
    size = np.asarray(scene["room"]["size_m"], dtype=float)
    order = int(scene["room"]["reflection_order"])
    positions, reflections = [], []
    span = range(-order, order + 1)
    for n in itertools.product(span, span, span):
        for q in itertools.product((0, 1), repeat=3):
            count = sum(abs(n[a] - q[a]) + abs(n[a]) for a in range(3))
            if count <= order:
                n_a, q_a = np.array(n), np.array(q)
                positions.append((1 - 2 * q_a) * position + 2 * n_a * size)
                reflections.append(count)
    return np.array(positions), np.array(reflections)


def kernel_taps(fraction):
    """The interpolation kernel for delays of integer part + fraction, fraction in [0, 1): taps
    for offsets -HALF_TAPS .. HALF_TAPS, one row per fraction."""
    offsets = np.arange(-HALF_TAPS, HALF_TAPS + 1)[None, :] - np.asarray(fraction)[:, None]
    inside = np.clip(1.0 - (offsets / (HALF_TAPS + 1)) ** 2, 0.0, 1.0)
    return np.sinc(offsets) * np.i0(KAISER_BETA * np.sqrt(inside)) / np.i0(KAISER_BETA)


def fractional_delay_filter(delays, gains, length):
    """An impulse response of length taps holding each gain at its (fractional) delay."""
    delays = np.asarray(delays, dtype=float)
    whole = np.floor(delays).astype(int)
    taps = kernel_taps(delays - whole) * np.asarray(gains, dtype=float)[:, None]
    response = np.zeros(length + 2 * HALF_TAPS + 1)
    for start, row in zip(whole, taps):
        if 0 <= start < length:
            response[start:start + row.size] += row
    return response[HALF_TAPS:HALF_TAPS + length]


def impulse_responses(scene, source):
    """The responses from the source to the two microphones, shape (2, taps). The direct path to
    the array centre has gain 1 and arrives after LEAD samples; the other paths are scaled by
    distance (1/r) and by the walls' reflection coefficient per reflection."""
    rate = scene["rate_hz"]
    c = scene["speed_of_sound_m_s"]
    beta = np.sqrt(1.0 - scene["room"]["wall_absorption"])
    position = source_position(scene, source)
    images, reflections = image_sources(scene, position)
    reference = source["distance_m"]
    responses = []
    for mic in microphones(scene):
        distance = np.linalg.norm(images - mic, axis=1)
        delays = LEAD + (distance - reference) / c * rate
        gains = beta ** reflections * reference / distance
        taps = int(np.ceil(delays.max())) + HALF_TAPS + 2
        responses.append(fractional_delay_filter(delays, gains, taps))
    length = max(len(r) for r in responses)
    return np.stack([np.pad(r, (0, length - len(r))) for r in responses])


def pick_up(scene, source, x):
    """What the two microphones pick up of the source signal x: shape (len(x), 2), the same
    length as x, with the microphones' low cut."""
    responses = impulse_responses(scene, source)
    mics = np.stack([signal.fftconvolve(x, h)[:len(x)] for h in responses], axis=1)
    return low_cut(scene, mics)


def low_cut(scene, mics):
    """The microphones' and preamplifier's low cut: a second-order Butterworth high-pass."""
    sos = signal.butter(2, scene["array"]["low_cut_hz"], "highpass", fs=scene["rate_hz"],
                        output="sos")
    return signal.sosfilt(sos, mics, axis=0)
