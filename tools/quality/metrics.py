"""What a filter did to each part of a recording, measured from the output and the recording's
separately generated components.

The chain adapts as it runs, so the side sources cannot be passed alone through "the same
adapted state". Instead the output is explained, one segment at a time, by a least-squares fit
of short FIR filters applied to every component at both microphones (front speech, side sources,
microphone noise): the fitted side-source part is what of the side sources reaches the listener,
the fitted front part what is left of the speech. The fit is linear and holds one filter per
segment, so what the chain does faster than a segment or not linearly (the noise reducer's
changing gains, the adaptation within a segment) ends up in the unexplained residual, which is
reported beside the figures. SI-SDR compares the output with the front speech at the second
microphone after the output's measured lag is taken off."""
import numpy as np

# The output is searched for its lag behind the input up to this many samples.
MAX_LAG = 1024
# Least-squares fit: segments of this many seconds, and FIR filters with taps from -FIR_HALF to
# +FIR_HALF around the lag (the filter banks' residual phase and the microphones' spacing).
SEGMENT_S = 2.0
FIR_HALF = 16
# Relative ridge added to the normal equations: only to keep them solvable when a component is
# silent in a segment.
RIDGE = 1e-7


def measured_lag(output, reference):
    """The lag (samples) of output behind reference at which they correlate best."""
    n = len(output)
    size = 1 << int(np.ceil(np.log2(2 * n)))
    spectrum = np.fft.rfft(output, size) * np.conj(np.fft.rfft(reference[:n], size))
    correlation = np.fft.irfft(spectrum, size)[:MAX_LAG + 1]
    return int(np.argmax(np.abs(correlation)))


def aligned(output, parts, lag, skip):
    """The output with its lag taken off and the parts cut to the same stretch, starting skip
    samples into the recording (the chain's start-up is left out)."""
    n = min(len(output) - lag, min(len(p) for p in parts.values()))
    return (output[lag + skip:lag + n],
            {key: p[skip:n] for key, p in parts.items()})


def si_sdr(estimate, target):
    """Scale-invariant signal-to-distortion ratio (dB) of estimate against target."""
    scale = np.dot(estimate, target) / np.dot(target, target)
    wanted = scale * target
    return 10 * np.log10(np.sum(wanted**2) / np.sum((estimate - wanted) ** 2))


def _correlations(signals, y, reach):
    """r[(i, j)][m + reach] = sum over t of signals[i][t] * signals[j][t + m], and the same with
    y for j = "y", for |m| <= reach; the signals count as zero outside the segment."""
    size = 1 << int(np.ceil(np.log2(len(y) + 2 * reach + 1)))
    spectra = [np.fft.rfft(x, size) for x in signals] + [np.fft.rfft(y, size)]
    count = len(signals)
    r = {}
    for i in range(count):
        for j in list(range(i, count)) + ["y"]:
            other = spectra[count if j == "y" else j]
            full = np.fft.irfft(np.conj(spectra[i]) * other, size)
            r[(i, j)] = np.concatenate([full[size - reach:], full[:reach + 1]])
    return r


def _fit(signals, y):
    """FIR filters, taps -FIR_HALF .. FIR_HALF, one per signal, whose filtered signals together
    come closest to y (least squares, normal equations from the correlations)."""
    taps = 2 * FIR_HALF + 1
    r = _correlations(signals, y, 2 * FIR_HALF)
    count = len(signals)
    normal = np.zeros((count * taps, count * taps))
    right = np.zeros(count * taps)
    lags = np.arange(-FIR_HALF, FIR_HALF + 1)
    # Column (i, k) is signals[i][t - k]: its product with column (j, l) is r_ij[k - l], with y
    # it is r_iy[k].
    difference = lags[:, None] - lags[None, :] + 2 * FIR_HALF
    for i in range(count):
        right[i * taps:(i + 1) * taps] = r[(i, "y")][lags + 2 * FIR_HALF]
        for j in range(i, count):
            block = r[(i, j)][difference]
            normal[i * taps:(i + 1) * taps, j * taps:(j + 1) * taps] = block
            normal[j * taps:(j + 1) * taps, i * taps:(i + 1) * taps] = block.T
    normal += RIDGE * np.trace(normal) / len(normal) * np.eye(len(normal))
    return np.linalg.solve(normal, right).reshape(count, taps)


def _filtered(x, weights):
    """x through the FIR filter with taps for lags -FIR_HALF .. FIR_HALF, same length as x."""
    return np.convolve(x, weights)[FIR_HALF:FIR_HALF + len(x)]


def explained_parts(output, groups, rate):
    """Fits the output, segment by segment, with FIR-filtered signals of every group (a group is
    a list of signals, e.g. one component at both microphones). Returns the energy of each
    group's fitted part and of the residual, summed over the whole segments."""
    segment = int(SEGMENT_S * rate)
    energy = {key: 0.0 for key in groups}
    energy["residual"] = 0.0
    for start in range(0, len(output) - segment + 1, segment):
        y = output[start:start + segment]
        signals = [x[start:start + segment] for group in groups.values() for x in group]
        weights = iter(_fit(signals, y))
        fitted_total = np.zeros(segment)
        for key, group in groups.items():
            fitted = sum(_filtered(x[start:start + segment], next(weights)) for x in group)
            energy[key] += float(np.sum(fitted**2))
            fitted_total += fitted
        energy["residual"] += float(np.sum((y - fitted_total) ** 2))
    return energy


def measure(output, parts, rate, skip_s, side_keys):
    """The figures of one output against the recording's components (each (frames, 2)), with
    each side source's component under its key in side_keys. Returns lag, side attenuation (dB,
    all side sources, and "each_side" per key), front attenuation (dB), residual share (dB below
    the output), SI-SDR (dB) and its improvement over the unprocessed second channel."""
    lag = measured_lag(output, parts["front"][:, 1])
    skip = int(skip_s * rate)
    y, cut = aligned(output.astype(np.float64), parts, lag, skip)
    keys = ["front"] + list(side_keys) + ["mic_noise"]
    energy = explained_parts(y, {key: [cut[key][:, 0], cut[key][:, 1]] for key in keys}, rate)
    counted = len(y) // int(SEGMENT_S * rate) * int(SEGMENT_S * rate)

    def attenuation(key, energy_out):
        return 10 * np.log10(np.sum(cut[key][:counted, 1] ** 2) / energy_out)

    target = cut["front"][:, 1]
    unprocessed = cut["mix"][:, 1]
    return {
        "lag": lag,
        "side_attenuation_db": attenuation("sides", sum(energy[k] for k in side_keys)),
        "each_side": {k: attenuation(k, energy[k]) for k in side_keys},
        "front_attenuation_db": attenuation("front", energy["front"]),
        "residual_db": 10 * np.log10(energy["residual"] / np.sum(y[:counted] ** 2)),
        "si_sdr_db": si_sdr(y, target),
        "si_sdr_gain_db": si_sdr(y, target) - si_sdr(unprocessed, target),
    }
