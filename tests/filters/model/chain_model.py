#!/usr/bin/python3
"""Independent numpy model of the wave-file filter chain: 16-bit PCM in, the bytes the front end
gives back out. It follows the front end as the file worker drives it (the format set once, the
switches requested again whenever they change, consecutive blocks of any size) through the state
each switch change restarts or keeps, the DC blocker, the beam-former with its per-band
cancellers, the single-channel noise reducers, the decimators and both filter banks with their
gain stage. Values the chain keeps as 32-bit floats are numpy.float32 here and every float
operation is rounded the way single precision rounds it, so that the comparison with the C++
front end can be tight. Sums the chain accumulates at higher precision are done in double, and so
are the FFTs, whose results are then rounded to single precision. Paths the driven flow never
reaches (a full band queue, the two channels' banks or decimators out of step, an output carry
beyond four bytes) raise ModelError instead of guessing.

The per-band cancellers switch on thresholds and take the sign of their error, so a decision
settled by the last bits of a float can send them onto another, equally valid course. The optional
jitter adds noise of a few single-precision steps of each block's largest value to the analysis
transforms (about what another correct order of the float operations upstream of the cancellers
gives), so a caller can see how far rounding alone moves the output.

Usable as a module (run_chain) or as a command with the same arguments as frontend_run."""

import argparse
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

F32 = np.float32
F64 = np.float64

BLOCK_FLOATS = 4096
PI_F = float(F32(3.1415927))

# Constants of the recursive smoothers, each the nearest 32-bit float.
C_0_05, C_0_95, C_0_99 = F32(0.05), F32(0.95), F32(0.99)
C_0_9995, C_0_0005 = F32(0.9995), F32(0.0005)
C_0_995, C_0_005 = F32(0.995), F32(0.005)
C_0_9, C_0_1, C_0_999, C_0_001 = F32(0.9), F32(0.1), F32(0.999), F32(0.001)
C_HALF, C_TWO, C_ONE, C_FLOOR = F32(0.5), F32(2.0), F32(1.0), F32(0.2)

DECIMATE_2_HALF = [
    0.000561709283, 0.000242835129, -0.000601891777, -0.00034896846, 0.000707507192,
    0.000523353752, -0.00087272306, -0.00079317682, 0.0010858468, 0.00118625723,
    -0.00132901361, -0.00173038337, 0.00157797325, 0.00245283335, -0.00180190883,
    -0.00338020711, 0.00196317537, 0.00453874003, -0.00201676833, -0.00595535384,
    0.00190920976, 0.00765984459, -0.00157631445, -0.00968890917, 0.000938860991,
    0.0120933149, 0.000105708699, -0.0149508379, -0.00169945252, 0.0183907077,
    0.00405676197, -0.0226432327, -0.00753601594, 0.028151419, 0.0128137935,
    -0.0358598493, -0.0213821996, 0.0481317006, 0.0373738818, -0.0728058517,
    -0.078148514, 0.159701273, 0.43895486,
]
DECIMATE_3_HALF = [
    0.000326490408, 0.000373260467, 6.16165853e-05, -0.000338451558, -0.000447915372,
    -0.000120606834, 0.000382967934, 0.000582119625, 0.000214845466, -0.000451904227,
    -0.000784937234, -0.000363368425, 0.000533229555, 0.00106301822, 0.000586590555,
    -0.000610939576, -0.00142014865, -0.000905936351, 0.000665020256, 0.00185691495,
    0.0013435866, -0.000671393704, -0.0023705014, -0.00192243839, 0.000601752137,
    0.00295463367, 0.00266641937, -0.000423129444, -0.00359967514, -0.00360136526,
    9.69648609e-05, 0.0042928732, 0.00475680828, 0.000422757905, -0.00501875347,
    -0.00616927445, -0.00119304645, 0.00575963687, 0.00788822863, 0.00228854897,
    -0.00649627391, -0.00998695008, -0.00381429028, 0.00720855175, 0.0125833685,
    0.00593117392, -0.00787626114, -0.015882941, -0.00891090836, 0.00847987924,
    0.020276418, 0.0132677136, -0.00900133606, -0.0265969615, -0.0201277472,
    0.00942473579, 0.0369545855, 0.0325489864, -0.00973699149, -0.0585721843,
    -0.0627804995, 0.00992835779, 0.142139107, 0.270185322, 0.323101312,
]


class ModelError(RuntimeError):
    """A state the modelled flow does not reach; the model stops rather than guess."""


def bank_sizes(rate):
    """Bands K, hop N and half prototype length M of both filter banks for a rate."""
    return (32, 16, 128) if rate > 12000 else (16, 8, 64)


class FloatQueue:
    """A FIFO of floats; a value that meets a full queue is dropped."""

    def __init__(self, capacity):
        self.capacity = capacity
        self.values = np.zeros(0, F32)

    def count(self):
        return len(self.values)

    def push(self, values):
        room = self.capacity - len(self.values)
        self.values = np.concatenate([self.values, np.asarray(values, F32)[:room]])

    def pop(self, n):
        taken, self.values = self.values[:n], self.values[n:]
        return taken


class BandQueues:
    """K band FIFOs that always move together: every writer pushes one value to every band per
    step, so all K hold the same count and a row stands for one step of all bands."""

    def __init__(self, bands, capacity):
        self.capacity = capacity
        self.rows = np.zeros((0, bands), F32)

    def count(self):
        return len(self.rows)

    def push(self, rows):
        room = self.capacity - len(self.rows)
        if len(rows) > room:
            raise ModelError("band queue overflow")
        self.rows = np.concatenate([self.rows, rows.astype(F32)])

    def pop_all(self):
        rows, self.rows = self.rows, self.rows[:0]
        return rows


def hann_window(length):
    """The bank window: a Hann window of length + 2 points without its zero end points."""
    n = np.arange(length, dtype=F64)
    return (0.5 - 0.5 * np.cos(2.0 * np.pi * (n + 1.0) / (length + 1.0))).astype(F32)


def bank_prototype(half, divisor):
    """Windowed sinc of 2 * half + 1 taps, x = pi * i / divisor, normalised to sum 1."""
    i = np.arange(-half, half + 1, dtype=F64)
    x = PI_F * i / divisor
    sinc = np.ones_like(x)
    sinc[i != 0] = np.sin(x[i != 0]) / x[i != 0]
    windowed = sinc.astype(F32) * hann_window(2 * half + 1)
    total = F32(np.sum(windowed, dtype=F64))
    return windowed / total


def modulation(taps, bands):
    """Real and imaginary part of (-j)^b for the K-sample block b of every tap."""
    block = np.arange(taps) // bands % 4
    cos_part = np.array([1, 0, -1, 0], F32)[block]
    sin_part = np.array([0, -1, 0, 1], F32)[block]
    return cos_part, sin_part


def band_rotation(bands, hop):
    """Angle a = q * N * (2 pi (k + 0.25) / K - pi / K) for phase q and band k."""
    q = np.arange(hop, dtype=F64)[:, None]
    k = np.arange(bands, dtype=F64)[None, :]
    return q * hop * (2.0 * np.pi * (k + 0.25) / bands - np.pi / bands)


def complex_product(a_re, a_im, b_re, b_im):
    """Single-precision complex product, each partial product rounded before the sum."""
    return a_re * b_re - a_im * b_im, a_re * b_im + a_im * b_re


class AnalysisBank:
    """Splits one channel into K real bands decimated by N; every N samples one block adds one
    value to every band queue. Blocks are computed in batches of whatever a call completes."""

    def __init__(self, bands, hop, half, queues, jitter=None):
        self.K, self.N, self.M = bands, hop, half
        self.queues = queues
        self.jitter = jitter
        taps = 2 * half
        proto = bank_prototype(half, 2 * bands)[:taps]
        cos_part, sin_part = modulation(taps, bands)
        self.proto_re = (cos_part * proto).astype(F64)
        self.proto_im = (sin_part * proto).astype(F64)
        angle = band_rotation(bands, hop)
        self.post_re, self.post_im = np.cos(angle).astype(F32), (-np.sin(angle)).astype(F32)
        pre = np.pi * np.arange(bands, dtype=F64) / (2 * bands)
        self.pre_re, self.pre_im = np.cos(pre).astype(F32), (-np.sin(pre)).astype(F32)
        self.history = np.zeros(taps, F32)
        self.countdown = 0
        self.phase = 0
        self._blocks(self.history[None, :])

    def _blocks(self, windows):
        """One block per row of windows (oldest sample first), pushed to the band queues."""
        count = len(windows)
        data = windows.astype(F64).reshape(count, -1, self.K)
        re_terms = data * self.proto_re.reshape(-1, self.K)
        im_terms = data * self.proto_im.reshape(-1, self.K)
        poly_re = re_terms[:, 0::2, :].sum(axis=1).astype(F32)
        poly_im = im_terms[:, 1::2, :].sum(axis=1).astype(F32)
        fft_re, fft_im = complex_product(self.pre_re, self.pre_im, poly_re, poly_im)
        spectrum = np.fft.fft(fft_re.astype(F64) + 1j * fft_im.astype(F64), axis=1)
        if self.jitter is not None:
            step = np.abs(spectrum).max(axis=1, keepdims=True) * 2.0 ** -22
            spectrum += step * (self.jitter.standard_normal(spectrum.shape)
                                + 1j * self.jitter.standard_normal(spectrum.shape))
        rows = (self.phase + np.arange(count)) % self.N
        band = spectrum.real.astype(F32) * self.post_re[rows] \
            - spectrum.imag.astype(F32) * self.post_im[rows]
        self.queues.push(band * F32(8.0))
        self.phase = (self.phase + count) % self.N

    def split(self, samples):
        """Takes samples while band queues have room; returns (samples taken, queue not empty)."""
        free = self.queues.capacity - self.queues.count()
        available = len(samples)
        if free == 0 or available == 0:
            return 0, self.queues.count() > 0
        first = self.countdown if self.countdown else self.N
        if available < first:
            blocks, taken, self.countdown = 0, available, first - available
        else:
            blocks = min(free, 1 + (available - first) // self.N)
            taken = first + (blocks - 1) * self.N
            rest = 0 if blocks == free else available - taken
            taken += rest
            self.countdown = self.N - rest if rest else 0
        signal = np.concatenate([self.history, samples[:taken]])
        if blocks:
            ends = first + self.N * np.arange(blocks)
            self._blocks(sliding_window_view(signal, 2 * self.M)[ends])
        self.history = signal[-2 * self.M:]
        return taken, self.queues.count() > 0


class GainStage:
    """Per-band noise-floor tracker and gain: the Hushline noise reduction. Runs one step of all
    bands at a time; the tracking window is counted on band 0."""

    def __init__(self, bands):
        self.level = np.zeros(bands, F32)
        self.noise = np.zeros(bands, F32)
        self.min1 = np.full(bands, 32767.0, F32)
        self.min2 = np.full(bands, 32767.0, F32)
        self.gain = np.ones(bands, F32)
        self.track_count = 0
        self.track_window = 125

    def apply(self, band):
        level = C_0_05 * np.abs(band) + C_0_95 * self.level
        self.level = level
        self.track_count += 1
        if self.track_count > self.track_window:
            self.track_count = 0
            if self.track_window < 1000:
                self.track_window = 1000 if self.track_window * 2 > 998 else self.track_window * 2
        if self.track_count == 0:
            self.min1, self.min2 = self.min2, level
        else:
            self.min1 = np.minimum(self.min1, level)
            self.min2 = np.minimum(self.min2, level)
        if self.track_window < 500:
            self.noise = C_0_99 * level
        half = C_HALF * level
        rising = C_0_9995 * self.noise + C_0_0005 * level
        falling = C_0_995 * self.noise + C_0_005 * level
        tracked = np.where(level > self.noise, rising, falling)
        self.noise = np.where(self.min1 > half, tracked, self.noise)
        margin = level - self.noise
        ratio = np.zeros_like(level)
        np.divide(margin, level, out=ratio, where=margin > 0)
        smoothed = C_0_95 * self.gain + C_0_05 * ratio
        gain = np.where(self.noise > half, smoothed, ratio)
        self.gain = np.where(gain < C_FLOOR, C_FLOOR, gain).astype(F32)
        return band * self.gain


class SynthesisBank:
    """Joins K band queues into one signal: per step an inverse FFT of the rotated band values,
    shaped by the synthesis prototype and overlap-added; N samples complete per step."""

    def __init__(self, bands, hop, half, queues):
        self.K, self.N, self.M = bands, hop, half
        self.queues = queues
        taps = 2 * half
        proto = bank_prototype(half, bands)[:taps]
        cos_part, sin_part = modulation(taps, bands)
        self.even_block = (np.arange(taps) // bands) % 2 == 0
        self.proto_re = cos_part * proto
        self.proto_im_neg = -sin_part * proto
        angle = band_rotation(bands, hop)
        self.pre_re, self.pre_im = np.cos(angle).astype(F32), np.sin(angle).astype(F32)
        post = np.pi * np.arange(bands, dtype=F64) / (2 * bands)
        self.post_re = (hop * hop * np.cos(post)).astype(F32)
        self.post_im = (hop * hop * np.sin(post)).astype(F32)
        self.line = np.zeros(taps, F32)
        self.phase = 0
        self.gain_stage = None

    def enable_gain(self, on):
        if on and self.gain_stage is None:
            self.gain_stage = GainStage(self.K)
        self.gain_on = on

    def recombine(self):
        """Every step band 0 holds becomes N output samples."""
        values = self.queues.pop_all()
        steps = len(values)
        if steps == 0:
            return np.zeros(0, F32)
        if self.gain_on:
            values = np.array([self.gain_stage.apply(row) for row in values], F32)
        rows = (self.phase + np.arange(steps)) % self.N
        self.phase = (self.phase + steps) % self.N
        in_re, in_im = values * self.pre_re[rows], values * self.pre_im[rows]
        inverse = np.fft.ifft(in_re.astype(F64) + 1j * in_im.astype(F64), axis=1)
        z_re, z_im = complex_product(inverse.real.astype(F32), inverse.imag.astype(F32),
                                     self.post_re, self.post_im)
        blocks = 2 * self.M // self.K
        z_re, z_im = np.tile(z_re, blocks), np.tile(z_im, blocks)
        contribution = np.where(self.even_block, self.proto_re * z_re,
                                -(self.proto_im_neg * z_im)).astype(F32)
        return self._overlap_add(contribution)

    def _overlap_add(self, contribution):
        """Adds each step's 2M values into the line in step order, as the running overlap line
        does, then hands out N samples per step."""
        steps, taps, hop = len(contribution), 2 * self.M, self.N
        line = np.zeros(steps * hop + taps, F32)
        line[:taps] = self.line
        for j in reversed(range(taps // hop)):
            span = line[j * hop:j * hop + steps * hop].reshape(steps, hop)
            span += contribution[:, j * hop:(j + 1) * hop]
        self.line = line[steps * hop:].copy()
        return line[:steps * hop]


# Filter length of each band's canceller (bands numbered from 1), by band count.
CANCELLER_LENGTHS = {
    16: {1: 200, 2: 200, 15: 200, 16: 200, 3: 160, 4: 160, 13: 160, 14: 160,
         5: 80, 6: 80, 11: 80, 12: 80, 7: 40, 8: 40, 9: 40, 10: 40},
    32: {**{b: 100 for b in (1, 2, 3, 4, 29, 30, 31, 32)},
         **{b: 80 for b in (5, 6, 7, 8, 25, 26, 27, 28)},
         **{b: 40 for b in (9, 10, 11, 12, 21, 22, 23, 24)},
         **{b: 20 for b in range(13, 21)}},
}
# Bands whose detector compares half the beam envelope with the reference (band 2 uses 0.75,
# all others the whole envelope), by band count.
CANCELLER_HALF_RATIO_BANDS = {16: (3, 14, 15), 32: (3, 30, 31)}
PRIMING = 205


class Cancellers:
    """The per-band adaptive cancellers of the beam-former, all K run side by side: each band
    takes the same number of (beam, reference) pairs per pass and is independent of the others,
    so one step of all bands is one vector operation. Filter outputs are summed the way the
    4-wide vector path sums them: four lane sums, added lane 3 + lane 2 + lane 1 + lane 0."""

    def __init__(self, bands):
        lengths = np.array([CANCELLER_LENGTHS[bands][b] for b in range(1, bands + 1)])
        longest = lengths.max()
        self.mask = (np.arange(longest)[None, :] < lengths[:, None]).astype(F32)
        self.step2 = C_TWO * (F32(0.0225) / lengths.astype(F32))
        ratio = np.ones(bands, F32)
        ratio[1] = F32(0.75)
        ratio[[b - 1 for b in CANCELLER_HALF_RATIO_BANDS[bands]]] = F32(0.5)
        self.ratio = ratio
        shape = (bands, longest)
        self.coeff, self.update, self.history = (np.zeros(shape, F32) for _ in range(3))
        self.envelope_beam = np.zeros(bands, F32)
        self.envelope_ref = np.zeros(bands, F32)
        self.noise_floor = np.zeros(bands, F32)
        self.minimum_a = np.full(bands, 32767.0, F32)
        self.minimum_b = np.full(bands, 32767.0, F32)
        self.window_counter = 0
        self.decisions = 0
        self.adapt = np.zeros(bands, bool)
        self.update_phase = np.zeros(bands, bool)
        self.frozen = np.zeros(bands, bool)
        self.primed = 0
        self.beam_sum = np.zeros(bands, F32)
        self.ref_sum = np.zeros(bands, F32)
        self.error_level = self.beam_level = self.ref_level = None

    def reset(self):
        """Restarts adaptation from zero coefficients with a new priming. The detector's
        envelopes, floor, minima and window counter run on; the levels are replaced when the
        priming ends, and the priming refills the whole history before a filter output reads it,
        so neither needs touching here."""
        self.coeff[:] = 0
        self.update[:] = 0
        self.update_phase[:] = False
        self.frozen[:] = False
        self.decisions = 0
        self.primed = 0
        self.beam_sum[:] = 0
        self.ref_sum[:] = 0

    def _push_history(self, ref):
        self.history[:, 1:] = self.history[:, :-1]
        self.history[:, 0] = ref
        self.history *= self.mask

    def _detect(self, beam, ref):
        env = C_0_9 * self.envelope_beam + C_0_1 * np.abs(beam)
        self.envelope_beam = env
        self.window_counter += 1
        if self.window_counter > 1000:
            self.window_counter = 0
        if self.window_counter == 0:
            self.minimum_a, self.minimum_b = self.minimum_b, env
        else:
            self.minimum_a = np.minimum(self.minimum_a, env)
            self.minimum_b = np.minimum(self.minimum_b, env)
        follow = C_0_995 * self.noise_floor + C_0_005 * env
        self.noise_floor = np.where(self.minimum_a > C_HALF * env, follow, self.noise_floor)
        if self.decisions < 10:
            self.noise_floor = env
        self.envelope_ref = C_0_9 * self.envelope_ref + C_0_1 * np.abs(ref)
        self.adapt = (env < C_TWO * self.noise_floor) & (env * self.ratio < self.envelope_ref)
        self.decisions += 1

    def _cancel(self, beam, ref):
        """Filter output, error and the sign-error update for one pair of every band."""
        products = (self.coeff * self.history).reshape(len(beam), -1, 4)
        lanes = np.cumsum(products, axis=1, dtype=F32)[:, -1, :]
        error = beam - (((lanes[:, 3] + lanes[:, 2]) + lanes[:, 1]) + lanes[:, 0])
        ratio = self.beam_level / self.ref_level
        # The divisor never drops below the floor priming gives the error level, so that digital
        # silence cannot make the next step infinite.
        normaliser = ratio * ratio / np.maximum(self.error_level, F32(1.0))
        adapt = self.adapt
        stopping = ~adapt & ~self.frozen
        self.update[stopping] = 0
        self.frozen |= stopping
        if adapt.any():
            self.frozen &= ~adapt
            step = (np.sign(error).astype(F32) * normaliser)[:, None] * self.history
            self.update_phase ^= adapt
            starts = (adapt & self.update_phase)[:, None]
            completes = (adapt & ~self.update_phase)[:, None]
            self.update = np.where(starts, step,
                                   np.where(completes, self.update + step, self.update))
            self.coeff = np.where(completes, self.coeff + self.step2[:, None] * self.update,
                                  self.coeff)
        self.error_level = C_0_9 * self.error_level + C_0_1 * np.abs(error)
        self.ref_level = np.where(adapt, C_0_999 * self.ref_level + C_0_001 * np.abs(ref),
                                  self.ref_level)
        self.beam_level = np.where(adapt, C_0_999 * self.beam_level + C_0_001 * np.abs(beam),
                                   self.beam_level)
        return error

    def process(self, beams, refs):
        """One output row per (beam, reference) row."""
        out = []
        for beam, ref in zip(beams, refs):
            self._push_history(ref)
            self._detect(beam, ref)
            if self.primed < PRIMING:
                self.beam_sum = self.beam_sum + np.abs(beam)
                self.ref_sum = self.ref_sum + np.abs(ref)
                self.primed += 1
                if self.primed < PRIMING:
                    out.append(beam)
                    continue
                level = self.beam_sum * F32(1.0 / PRIMING)
                self.error_level = np.where(level < C_ONE, C_ONE, level)
                self.beam_level = self.error_level.copy()
                ref_level = self.ref_sum * F32(1.0 / PRIMING)
                self.ref_level = np.where(ref_level == 0, C_ONE, ref_level)
            out.append(self._cancel(beam, ref))
        return np.array(out, F32).reshape(-1, len(self.ratio))


def decimation_table(factor):
    """The whole symmetric low-pass: 86 taps for factor 2 (two centre taps), 129 for factor 3
    (one centre tap, not repeated in the mirrored half)."""
    half = DECIMATE_2_HALF if factor == 2 else DECIMATE_3_HALF
    mirror = half[::-1] if factor == 2 else half[-2::-1]
    return np.array(half + mirror, F32)


def rewound(history, pushes):
    """A delay line (oldest value first here) after its write position restarts at the last
    slot: the values stay in their slots, so the newest-first reading turns by the slot the write
    position had reached after pushes values since it last restarted."""
    length = len(history)
    cursor = (length - 1 - pushes) % length
    return np.roll(history[::-1], cursor + 1)[::-1].copy()


class Resampler:
    """Decimates one channel of an interleaved buffer in place and interpolates it back, for
    rates above 24000 Hz; at lower rates it passes the buffer through. Re-initialised at the same
    rate it keeps its histories (rewound) and the allocations."""

    EXTRA = 48
    BRANCH = 43

    def __init__(self):
        self.rate, self.stride, self.offset = 0, 1, 0
        self.active = False

    def init(self, rate, stride, offset):
        if rate <= 24000:
            self.rate, self.active = 0, False
            return
        self.active = True
        self.stride, self.offset = stride, offset
        self.extra = np.zeros(0, F32)
        if rate == self.rate:
            self.decimation_history = rewound(self.decimation_history, self.decimation_pushes)
            self.interpolation_history = rewound(self.interpolation_history,
                                                 self.interpolation_pushes)
        else:
            self.rate = rate
            self.factor = 2 if rate < 44100 else 3
            self.coeff = decimation_table(self.factor).astype(F64)
            self.decimation_history = np.zeros(len(self.coeff), F32)
            self.interpolation_history = np.zeros(self.BRANCH, F32)
            self.branches = self.coeff.reshape(self.BRANCH, self.factor).T
        self.decimation_pushes = self.interpolation_pushes = 0
        self.phase = self.factor

    def _positions(self, count):
        return self.offset + self.stride * np.arange(count)

    def _samples_in(self, n):
        return -(-n // self.stride) if n > 0 else 0

    def decimate(self, buffer, n):
        if not self.active:
            return n
        samples = buffer[self._positions(self._samples_in(n))]
        taps = len(self.coeff)
        signal = np.concatenate([self.decimation_history, samples])
        self.decimation_history = signal[-taps:]
        self.decimation_pushes = (self.decimation_pushes + len(samples)) % taps
        if len(samples) < self.phase:
            self.phase -= len(samples)
            return 0
        ends = np.arange(self.phase - 1, len(samples), self.factor)
        windows = sliding_window_view(signal, taps)[ends + 1].astype(F64)
        out = (windows @ self.coeff[::-1]).astype(F32)
        buffer[self._positions(len(out))] = out
        self.phase = self.factor - (len(samples) - 1 - ends[-1])
        return len(out) * self.stride

    def interpolate(self, source, n, destination, max_out):
        samples = source[self._positions(self._samples_in(n))]
        signal = np.concatenate([self.interpolation_history, samples])
        self.interpolation_history = signal[-self.BRANCH:]
        self.interpolation_pushes = (self.interpolation_pushes + len(samples)) % self.BRANCH
        newest_first = sliding_window_view(signal, self.BRANCH)[1:, ::-1].astype(F64)
        values = (self.factor * (newest_first @ self.branches.T)).astype(F32).reshape(-1)
        room = self._samples_in(max_out)
        pending = np.concatenate([self.extra, values])
        delivered = pending[:room]
        from_extra = min(len(self.extra), room)
        kept = self.extra[from_extra:]
        overflow = values[max(room - len(self.extra), 0):]
        self.extra = np.concatenate([kept, overflow])[:self.EXTRA]
        destination[self._positions(len(delivered))] = delivered
        return len(delivered) * self.stride


def take_first_block_drop(owner, synthesised):
    """Both chains drop the N samples of the analysis bank's initial zero block once."""
    if owner.first_block:
        owner.first_block = False
        if len(synthesised) >= owner.N:
            return synthesised[owner.N:]
    return synthesised


class NoiseReducer:
    """Hushline for one channel of an interleaved buffer: analysis bank, synthesis bank with
    the gain stage on, and the resampler above 24000 Hz. Built empty; init (re)starts it for a
    rate, set_channel picks the channel."""

    def __init__(self, jitter):
        self.jitter = jitter
        self.rate, self.offset, self.stride = 0, 0, 1
        self.noise_reduction = True
        self.overflow = FloatQueue(4100)
        self.resampler = Resampler()

    def init(self, rate):
        """A new rate rebuilds everything; the same rate empties the band queues and rebuilds
        both banks (fresh gain stage, the start-up drop again) and restarts the resampler with
        its histories kept."""
        if rate != self.rate:
            self.rate = rate
            self.K, self.N, self.M = bank_sizes(rate)
            self.work = np.zeros(0, F32)
        self.bands = BandQueues(self.K, 516)
        self.first_block = True
        self.decimating = rate > 24000
        self.analysis = AnalysisBank(self.K, self.N, self.M, self.bands, self.jitter)
        self.synthesis = SynthesisBank(self.K, self.N, self.M, self.bands)
        self.synthesis.enable_gain(self.noise_reduction)
        if self.decimating:
            self.resampler.init(rate, self.stride, self.offset)
        self.overflow = FloatQueue(4100)

    def set_channel(self, offset, stride):
        self.offset, self.stride = offset, stride
        self.resampler.init(self.rate, stride, offset)

    def set_noise_reduction(self, on):
        self.noise_reduction = on
        self.synthesis.enable_gain(on)

    def _core(self, source, n, destination, position, room):
        if n <= 0:
            return 0
        total = 0
        samples = source[self.offset:self.offset + n:self.stride]
        while True:
            taken, ready = self.analysis.split(samples)
            samples = samples[taken:]
            n -= taken * self.stride
            if not ready:
                return total
            out = take_first_block_drop(self, self.synthesis.recombine())
            total += len(out) * self.stride
            fits = min(len(out), -(-room // self.stride) if room > 0 else 0)
            destination[position:position + fits * self.stride:self.stride] = out[:fits]
            position += fits * self.stride
            room -= fits * self.stride
            self.overflow.push(out[fits:])
            total -= (len(out) - fits) * self.stride
            if n <= 0:
                return total

    def process(self, source, n, destination, out_max):
        if not self.decimating:
            held = min(self.overflow.count(), -(-out_max // self.stride) if out_max > 0 else 0)
            position = self.offset
            end = position + held * self.stride
            destination[position:end:self.stride] = self.overflow.pop(held)
            moved = held * self.stride
            return moved + self._core(source, n, destination, position + moved, out_max - moved)
        m = self.resampler.decimate(source, n)
        k = self.overflow.count() * self.stride + m
        if len(self.work) < k + 2:
            self.work = np.zeros(k + 2, F32)
        held = self.overflow.count()
        # The resampler reads the work buffer from the channel's offset, so the channel's
        # samples go to offset, offset + stride, ... there.
        position = self.offset
        self.work[position:position + held * self.stride:self.stride] = self.overflow.pop(held)
        moved = held * self.stride
        c = self._core(source, m, self.work, position + moved, k - moved)
        return self.resampler.interpolate(self.work, moved + c, destination, out_max)


class BeamFormer:
    """Zoomcone: both channels into K bands each, per band beam (L + R) / 2 and reference L - R,
    the cancellers, then the synthesis bank (its gain stage is Hushline) into one beam."""

    def __init__(self, jitter):
        self.jitter = jitter
        self.rate = 0
        self.noise_reduction = True
        self.overflow = FloatQueue(4100)
        self.left_resampler, self.right_resampler = Resampler(), Resampler()
        self.output_resampler = Resampler()

    def init(self, rate):
        """A new rate rebuilds everything; the same rate empties every queue, restarts the
        cancellers' priming and rebuilds the three banks, keeping the cancellers' detectors and
        the resamplers' histories."""
        if rate == self.rate:
            self.cancellers.reset()
        else:
            self.rate = rate
            self.K, self.N, self.M = bank_sizes(rate)
            self.decimating = rate > 24000
            self.cancellers = Cancellers(self.K)
            self.work = np.zeros(0, F32)
        queues = [BandQueues(self.K, 517) for _ in range(5)]
        self.left_bands, self.right_bands, self.beams, self.refs, self.outputs = queues
        if self.decimating:
            self.left_resampler.init(rate, 2, 0)
            self.right_resampler.init(rate, 2, 1)
            self.output_resampler.init(rate, 1, 0)
        self.overflow = FloatQueue(4100)
        self.left = AnalysisBank(self.K, self.N, self.M, self.left_bands, self.jitter)
        self.right = AnalysisBank(self.K, self.N, self.M, self.right_bands, self.jitter)
        self.synthesis = SynthesisBank(self.K, self.N, self.M, self.outputs)
        self.synthesis.enable_gain(self.noise_reduction)
        self.first_block = True

    def set_noise_reduction(self, on):
        self.noise_reduction = on
        self.synthesis.enable_gain(on)

    def _core(self, source, n, destination, position, room):
        if n <= 0:
            return 0
        total = 0
        left, right = source[0:n:2], source[1:n:2]
        while True:
            taken, _ = self.left.split(left)
            left = left[taken:]
            n -= 2 * taken
            taken_right, ready = self.right.split(right)
            right = right[taken_right:]
            if taken_right != taken:
                raise ModelError("analysis banks of the two channels out of step")
            if not ready:
                return total
            lefts, rights = self.left_bands.pop_all(), self.right_bands.pop_all()
            self.beams.push((lefts + rights) * C_HALF)
            self.refs.push(lefts - rights)
            self.outputs.push(self.cancellers.process(self.beams.pop_all(), self.refs.pop_all()))
            out = take_first_block_drop(self, self.synthesis.recombine())
            total += len(out)
            fits = min(len(out), max(room, 0))
            destination[position:position + fits] = out[:fits]
            position += fits
            room -= fits
            self.overflow.push(out[fits:])
            total -= len(out) - fits
            if n <= 0:
                return total

    def process(self, source, n, destination, out_max):
        if not self.decimating:
            held = min(self.overflow.count(), max(out_max, 0))
            destination[:held] = self.overflow.pop(held)
            return held + self._core(source, n, destination, held, out_max - held)
        decimated_left = self.left_resampler.decimate(source, n)
        decimated = self.right_resampler.decimate(source, n)
        if decimated_left != decimated:
            raise ModelError("decimators of the two channels out of step")
        k = self.overflow.count() + decimated
        if len(self.work) < k + 2:
            self.work = np.zeros(k + 2, F32)
        held = self.overflow.count()
        self.work[:held] = self.overflow.pop(held)
        c = self._core(source, decimated, self.work, held, k - held)
        return self.output_resampler.interpolate(self.work, held + c, destination, out_max)


def dc_coefficient(rate):
    for limit, a in ((8000, 0.98), (11025, 0.985), (16000, 0.99), (22050, 0.993)):
        if rate <= limit:
            return F32(a)
    return F32(0.995)


class FrontEnd:
    """The front end as the file worker drives it: built for 22050 Hz mono with both functions on,
    then the format and the switches requested, and Process on consecutive byte blocks, which
    first applies what was requested. Holds the byte carries, the DC blockers and the route."""

    def __init__(self, jitter_seed=None):
        self.current = {"zoomcone": 1, "hushline": 1, "rate": 22050, "channels": 1}
        self.requested = dict(self.current)
        self.first_configuration = True
        self.a = dc_coefficient(22050)
        self.b = -self.a
        self.x1 = [F32(0.0), F32(0.0)]
        self.y1 = [F32(0.0), F32(0.0)]
        self.carry = bytearray()
        self.out_extra = bytearray()
        self.buffer_in = np.zeros(BLOCK_FLOATS, F32)
        self.buffer_out = np.zeros(BLOCK_FLOATS, F32)
        jitter = None if jitter_seed is None else np.random.default_rng(jitter_seed)
        self.beamformer = BeamFormer(jitter)
        self.left = NoiseReducer(jitter)
        self.right = NoiseReducer(jitter)
        for part in (self.beamformer, self.left, self.right):
            part.init(22050)
            part.set_noise_reduction(True)
        self.right.set_channel(1, 2)

    def _configure(self):
        """The first setter call switches both functions off until they are requested."""
        if self.first_configuration:
            self.first_configuration = False
            self.requested["zoomcone"] = self.requested["hushline"] = 0

    def set_format(self, rate, channels):
        self._configure()
        if not 4000 <= rate <= 48000 or channels not in (1, 2):
            raise ModelError("the model covers 4000 to 48000 Hz, mono or stereo")
        self.requested["rate"], self.requested["channels"] = rate, channels
        self.a = dc_coefficient(rate)
        self.b = -self.a

    def set_filter(self, zoomcone, hushline):
        """Both switches requested, Zoomcone first, as the file worker does on every change."""
        self._configure()
        self.requested["zoomcone"], self.requested["hushline"] = zoomcone, hushline

    def _apply_requests(self):
        current, requested = self.current, self.requested
        rate_changes = requested["rate"] != current["rate"]
        if requested["zoomcone"] != current["zoomcone"] or rate_changes:
            current["zoomcone"] = requested["zoomcone"]
            self.beamformer.init(requested["rate"])
        if requested["hushline"] != current["hushline"] or rate_changes:
            current["hushline"] = requested["hushline"]
            current["rate"] = requested["rate"]
            for reducer in (self.left, self.right):
                reducer.init(current["rate"])
                reducer.set_noise_reduction(bool(current["hushline"]))
            self.beamformer.set_noise_reduction(bool(current["hushline"]))
        if requested["channels"] != current["channels"]:
            current["channels"] = requested["channels"]
            self.left.set_channel(0, current["channels"])

    def _dc_block(self, values):
        """y = a x + b x1 - b y1 per channel, with the channel's own state."""
        channels = self.current["channels"]
        for ch in range(channels):
            x = values[ch::channels]
            if len(x) == 0:
                continue
            previous = np.concatenate([[self.x1[ch]], x[:-1]]).astype(F32)
            feed = self.a * x + self.b * previous
            y = self.y1[ch]
            out = np.empty_like(x)
            for i, f in enumerate(feed):
                y = f - self.b * y
                out[i] = y
            self.x1[ch], self.y1[ch] = x[-1], y
            values[ch::channels] = out

    def _route(self, floats):
        """Runs one pass through the active filters; returns the output floats."""
        stereo = self.current["channels"] == 2
        if stereo and self.current["zoomcone"]:
            c = self.beamformer.process(self.buffer_in, floats, self.buffer_out, floats // 2)
            self.buffer_in[0:2 * c:2] = self.buffer_out[:c]
            self.buffer_in[1:2 * c:2] = self.buffer_out[:c]
            return self.buffer_in[:2 * c].copy()
        count = self.left.process(self.buffer_in, floats, self.buffer_out, floats)
        if stereo:
            self.right.process(self.buffer_in, floats, self.buffer_out, floats)
        return self.buffer_out[:count].copy()

    @staticmethod
    def _to_pcm(values):
        clipped = np.where(values > F32(32767), F32(32767),
                           np.where(values < F32(-32767), F32(-32767), values))
        return clipped.astype(np.int32).astype('<i2').tobytes()

    def process(self, block):
        """Applies the requests, then filters one block; returns the bytes the front end leaves at
        its start."""
        self._apply_requests()
        length = len(block)
        current = self.current
        if not current["hushline"] and (not current["zoomcone"] or current["channels"] == 1):
            return bytes(block)
        data = bytearray(block)
        kept = min((len(self.carry) + length) % 4, length)
        main = length - kept
        consumed = 0
        written = 0
        first = True
        while True:
            pending = bytearray()
            if first and self.carry and main > 0:
                need = 4 - len(self.carry)
                pending = self.carry + data[consumed:consumed + need]
                self.carry = bytearray()
                consumed += need
                main -= need
            take = min(main, 2 * BLOCK_FLOATS - len(pending))
            pending += data[consumed:consumed + take]
            consumed += take
            main -= take
            if first:
                self.carry += data[length - kept:length]
                first = False
            floats = len(pending) // 2
            self.buffer_in[:floats] = np.frombuffer(bytes(pending), '<i2').astype(F32)
            self._dc_block(self.buffer_in[:floats])
            pcm = self._to_pcm(self._route(floats))
            limit = consumed if main > 0 else length
            written = self._write(data, written, limit, pcm)
            if main <= 0:
                return bytes(data[:written])

    def _write(self, data, written, limit, pcm):
        """Carried output bytes first, then the new samples, never beyond the write limit."""
        pending = self.out_extra + pcm
        fits = max(min(len(pending), limit - written), 0)
        data[written:written + fits] = pending[:fits]
        self.out_extra = bytearray(pending[fits:])
        if len(self.out_extra) > 4:
            raise ModelError("output carry overflow")
        return written + fits


def run_chain(samples, rate, channels, zoomcone, hushline, jitter_seed=None, block_bytes=4096,
              changes=()):
    """Int16 samples (interleaved when stereo) through the front end in blocks of block_bytes;
    returns the concatenated output as int16. changes holds (block, zoomcone, hushline): the
    switches from that block on. As the file worker does, both switches are requested whenever
    either changes, and a block goes through the front end only while one is on; otherwise it is
    kept as it is. jitter_seed, when given, seeds the rounding-sized noise on the analysis
    transforms."""
    raw = np.asarray(samples, '<i2').tobytes()
    front = FrontEnd(jitter_seed)
    front.set_format(rate, channels)
    schedule = {block: (z, h) for block, z, h in changes}
    switches, requested = (zoomcone, hushline), None
    pieces = []
    for index, start in enumerate(range(0, len(raw), block_bytes)):
        switches = schedule.get(index, switches)
        if switches != requested:
            requested = switches
            front.set_filter(*switches)
        block = raw[start:start + block_bytes]
        pieces.append(front.process(block) if any(switches) else block)
    out = b"".join(pieces)
    if len(out) % 2:
        raise ModelError("odd number of output bytes")
    return np.frombuffer(out, '<i2')


def main(argv):
    parser = argparse.ArgumentParser(
        description="Independent model of the filter chain: filters IN.raw (16-bit little-endian "
                    "PCM, interleaved when CHANNELS is 2) in blocks with the given switches and "
                    "switch changes, as frontend_run does, and writes the output PCM to OUT.raw.")
    parser.add_argument("rate", metavar="RATE", type=int, help="sampling rate in Hz")
    parser.add_argument("channels", metavar="CHANNELS", type=int, choices=(1, 2), help="1 or 2")
    parser.add_argument("zoomcone", metavar="ZOOMCONE", type=int, choices=(0, 1), help="0 or 1")
    parser.add_argument("hushline", metavar="HUSHLINE", type=int, choices=(0, 1), help="0 or 1")
    parser.add_argument("input", metavar="IN.raw", help="raw PCM input")
    parser.add_argument("output", metavar="OUT.raw", help="raw PCM output")
    parser.add_argument("block_bytes", metavar="BLOCK_BYTES", type=int, nargs="?", default=4096,
                        help="bytes per block (default 4096)")
    parser.add_argument("changes", metavar="BLOCK:ZOOMCONE:HUSHLINE", nargs="*",
                        type=lambda text: tuple(int(v) for v in text.split(":")),
                        help="the switches from block BLOCK (counted from 0) on")
    args = parser.parse_args(argv)
    with open(args.input, "rb") as f:
        samples = np.frombuffer(f.read(), '<i2')
    out = run_chain(samples, args.rate, args.channels, args.zoomcone, args.hushline,
                    block_bytes=args.block_bytes, changes=args.changes)
    with open(args.output, "wb") as f:
        f.write(out.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
