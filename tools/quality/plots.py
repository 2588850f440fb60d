"""The report's figures as PNG files: spectrograms of the demonstration recording's second
channel and of what each processor made of it, and the measured figures over the side source's
angle for every noise type."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402
from scipy import signal  # noqa: E402

# Spectrogram: 512-sample frames (46 ms at 11025 Hz), three quarters overlapped, 70 dB shown.
FRAME = 512
RANGE_DB = 70.0


def spectrograms(path, rate, panels):
    """One spectrogram per (title, mono samples) panel, stacked, on one colour scale."""
    fig, axes = plt.subplots(len(panels), 1, figsize=(11, 2.3 * len(panels)), sharex=True,
                             constrained_layout=True)
    images = []
    for ax, (title, x) in zip(np.atleast_1d(axes), panels):
        freqs, times, power = signal.spectrogram(x, rate, nperseg=FRAME, noverlap=FRAME * 3 // 4)
        images.append((ax, title, freqs, times, 10 * np.log10(power + 1e-12)))
    top = max(level.max() for *_, level in images)
    for ax, title, freqs, times, level in images:
        mesh = ax.pcolormesh(times, freqs / 1000, level, vmin=top - RANGE_DB, vmax=top,
                             shading="auto", cmap="magma")
        ax.set_title(title, fontsize=10, loc="left")
        ax.set_ylabel("kHz")
    np.atleast_1d(axes)[-1].set_xlabel("seconds")
    fig.colorbar(mesh, ax=axes, label="dB", shrink=0.6)
    fig.savefig(path, dpi=90)
    plt.close(fig)


def over_angles(path, angles, noises, figures, processors):
    """For each noise type a column of two plots over the side source's angle: side-source
    attenuation and SI-SDR improvement, one line per processor. figures[(noise, angle,
    processor)] holds the measured dict."""
    fig, axes = plt.subplots(2, len(noises), figsize=(4.2 * len(noises), 6.5), squeeze=False,
                             constrained_layout=True)
    rows = (("side_attenuation_db", "side-source attenuation (dB)"),
            ("si_sdr_gain_db", "SI-SDR improvement (dB)"))
    for column, noise in enumerate(noises):
        for row, (key, label) in enumerate(rows):
            ax = axes[row][column]
            for processor in processors:
                values = [figures[(noise, angle, processor)][key] for angle in angles]
                ax.plot(angles, values, marker="o", label=processor,
                        linestyle="--" if processor == "SpeexDSP" else "-")
            ax.axhline(0.0, color="grey", linewidth=0.6)
            ax.set_xticks(angles)
            ax.grid(alpha=0.3)
            if row == 0:
                ax.set_title(f"{noise} from the side")
            else:
                ax.set_xlabel("angle of the side source (degrees)")
            if column == 0:
                ax.set_ylabel(label)
    axes[0][0].legend(fontsize=8)
    fig.savefig(path, dpi=90)
    plt.close(fig)
