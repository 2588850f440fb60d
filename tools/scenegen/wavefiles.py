"""16-bit PCM RIFF WAVE files: read into floats on the 16-bit scale, and write from them.

A file is written to a temporary name beside its destination and renamed into place when
complete, so a stopped or failed run never leaves a half-written recording under its name.
"""
import os
import tempfile
import wave

import numpy as np

FULL_SCALE = 32768.0


def read(path):
    """Returns (rate, samples) of a 16-bit PCM file: samples is float64, shape (frames,) for
    mono, (frames, channels) otherwise."""
    with wave.open(str(path), "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: not 16-bit PCM")
        channels = w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
        rate = w.getframerate()
    return rate, (data if channels == 1 else data.reshape(-1, channels))


def to_pcm16(samples, what):
    """Rounds samples on the 16-bit scale to int16; refuses to clip, which would change the
    scene instead of recording it."""
    rounded = np.rint(np.asarray(samples, dtype=np.float64))
    peak = float(np.max(np.abs(rounded))) if rounded.size else 0.0
    if peak > FULL_SCALE - 1:
        raise ValueError(f"{what} would clip (peak {peak:.0f} on the 16-bit scale): "
                         "lower the levels in the scene description")
    return rounded.astype("<i2")


def write(path, rate, samples, what):
    """Writes samples (frames,) or (frames, channels) as 16-bit PCM at rate Hz to path."""
    pcm = to_pcm16(samples, what)
    channels = 1 if pcm.ndim == 1 else pcm.shape[1]
    folder = os.path.dirname(os.path.abspath(path))
    handle, temp = tempfile.mkstemp(prefix=".scenegen-", suffix=".wav", dir=folder)
    try:
        with os.fdopen(handle, "wb") as f, wave.open(f, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm.tobytes())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temp, 0o666 & ~umask)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise
