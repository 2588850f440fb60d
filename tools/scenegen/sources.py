"""The sources of a scene as mono signals at the scene's rate, before the room and the array:
speech from real recorded voice (the short recordings that alsa-utils installs) and from
espeak-ng, babble, and steady noises (white, pink, fan). Noises are built in the frequency
domain over the whole length, so they are periodic: a noise loops without a seam.
Every signal is a function of its description and its seed alone."""
import os
import subprocess

import numpy as np
from scipy import signal

import wavefiles

REAL_VOICE_DIR = "/usr/share/sounds/alsa"
ESPEAK = "espeak-ng"
# Level meter: speech level is the RMS over 20 ms frames within 30 dB of the loudest frame
# (pauses do not count); a noise's level is its plain RMS.
LEVEL_FRAME_S = 0.02
LEVEL_RANGE_DB = 30.0
# Speech starts and stops with a short raised-cosine ramp so a cut never clicks.
RAMP_S = 0.01
DEFAULT_PAUSE_S = 0.4


def resample(x, rate_in, rate_out):
    """x from rate_in to rate_out Hz by polyphase filtering (exact rational ratio)."""
    g = np.gcd(int(rate_in), int(rate_out))
    return signal.resample_poly(x, int(rate_out) // g, int(rate_in) // g)


def real_voice(name, rate):
    """One of the real voice recordings installed by alsa-utils (e.g. "Front_Center")."""
    path = os.path.join(REAL_VOICE_DIR, name + ".wav")
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{path} is missing: install alsa-utils")
    rate_in, x = wavefiles.read(path)
    return resample(x if x.ndim == 1 else x[:, 0], rate_in, rate)


def espeak(text, voice, speed, pitch, rate):
    """text spoken by espeak-ng with the given voice, words per minute and pitch (0 to 99)."""
    try:
        out = subprocess.run([ESPEAK, "-v", voice, "-s", str(speed), "-p", str(pitch),
                              "--stdout", text], check=True, capture_output=True).stdout
    except FileNotFoundError as e:
        raise FileNotFoundError("espeak-ng is missing: install espeak-ng") from e
    except subprocess.CalledProcessError as e:
        raise RuntimeError(f"espeak-ng failed: {e.stderr.decode(errors='replace')}") from e
    # espeak-ng streams: its header's sizes are placeholders, so the samples are simply what
    # follows the 44-byte header; its rate is in the header.
    rate_in = int.from_bytes(out[24:28], "little")
    pcm = np.frombuffer(out[44:len(out) - (len(out) - 44) % 2], dtype="<i2")
    return resample(pcm.astype(np.float64), rate_in, rate)


def passage(description, rate):
    """One passage of a speech source: {"recording": NAME} or {"espeak": TEXT, "voice": ...}."""
    if "recording" in description:
        return real_voice(description["recording"], rate)
    return espeak(description["espeak"], description.get("voice", "en-us"),
                  description.get("speed", 150), description.get("pitch", 50), rate)


def speech_level(x, rate):
    """The RMS of x over its active frames (see LEVEL_RANGE_DB)."""
    frame = max(1, int(LEVEL_FRAME_S * rate))
    frames = x[:len(x) // frame * frame].reshape(-1, frame)
    power = np.mean(frames**2, axis=1)
    if power.size == 0 or power.max() == 0:
        return 0.0
    active = power >= power.max() * 10 ** (-LEVEL_RANGE_DB / 10)
    return float(np.sqrt(np.mean(power[active])))


def ramped(x, rate):
    """x with raised-cosine ramps at both ends."""
    n = min(len(x) // 2, int(RAMP_S * rate))
    if n > 0:
        ramp = 0.5 - 0.5 * np.cos(np.pi * (np.arange(n) + 0.5) / n)
        x = x.copy()
        x[:n] *= ramp
        x[-n:] *= ramp[::-1]
    return x


def speech(description, length, rate, offset=0):
    """A speech source: its passages one after the other with pauses, cycling through the list,
    inside each of its active stretches (the whole length when none are given). offset starts
    the cycle at another passage."""
    clips = [ramped(passage(p, rate), rate) for p in description["passages"]]
    pause = int(description.get("pause_s", DEFAULT_PAUSE_S) * rate)
    stretches = description.get("active_s") or [[0, length / rate]]
    out = np.zeros(length)
    index = offset
    for start_s, end_s in stretches:
        at, end = int(start_s * rate), min(length, int(end_s * rate))
        while at < end:
            clip = clips[index % len(clips)]
            index += 1
            n = min(len(clip), end - at)
            out[at:at + n] = ramped(clip[:n], rate) if n < len(clip) else clip
            at += n + pause
    return out


def babble(description, length, rate):
    """Several talkers at once: every passage starts its own voice, cycling through all."""
    count = len(description["passages"])
    return sum(speech(description, length, rate, offset=i) for i in range(count))


def periodic_noise(length, rate, rng, shape):
    """Gaussian noise of period length whose power spectrum follows shape(frequencies)."""
    freqs = np.fft.rfftfreq(length, 1.0 / rate)
    spectrum = (rng.standard_normal(freqs.size) + 1j * rng.standard_normal(freqs.size))
    spectrum *= np.sqrt(shape(freqs))
    spectrum[0] = 0.0
    return np.fft.irfft(spectrum, length)


def pink_shape(freqs):
    """1/f power, levelled off below 20 Hz so the lowest bins do not dominate."""
    return 1.0 / np.maximum(freqs, 20.0)


def fan_shape(freqs):
    """A fan or air conditioner: a broad rumble falling off above a few hundred hertz, the hiss
    of the air up to a few kilohertz, and the hum of the blades at 95 Hz and its harmonics,
    slightly spread; nothing much below 50 Hz, which no loudspeaker of the demonstration plays."""
    rumble = 1.0 / (1.0 + (freqs / 300.0) ** 2) + 0.05 / (1.0 + (freqs / 2500.0) ** 4)
    hum = sum(0.6 / k * np.exp(-0.5 * ((freqs - 95.0 * k) / 3.0) ** 2) for k in range(1, 5))
    low_cut = (freqs / 50.0) ** 4 / (1.0 + (freqs / 50.0) ** 4)
    return (rumble + hum) * low_cut


def noise(kind, length, rate, rng):
    """A steady noise of the given kind ("white", "pink", "fan"), periodic over length."""
    if kind == "white":
        return periodic_noise(length, rate, rng, np.ones_like)
    if kind == "pink":
        return periodic_noise(length, rate, rng, pink_shape)
    return periodic_noise(length, rate, rng, fan_shape)


def render(description, length, rate, rng):
    """The source's signal, length samples at rate Hz, at its level_dbfs."""
    kind = description["kind"]
    if kind == "speech":
        x = speech(description, length, rate)
    elif kind == "babble":
        x = babble(description, length, rate)
    else:
        x = noise(kind, length, rate, rng)
    speechlike = kind in ("speech", "babble")
    level = speech_level(x, rate) if speechlike else float(np.sqrt(np.mean(x**2)))
    if level == 0.0:
        raise ValueError(f"a {kind} source came out silent")
    return x * (wavefiles.FULL_SCALE * 10 ** (description["level_dbfs"] / 20) / level)
