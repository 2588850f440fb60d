"""The quality report as Markdown: how it was measured, the demonstration recording's figures,
the tables over angle and noise type, and the noise reducer beside its peer."""
import numpy as np

METHOD = """\
How the figures are measured. Each scene is generated with its components apart (front speech,
side sources, microphone noise, at both microphones). Each processor's output is aligned by its
measured lag behind the front speech, the first {skip:g} s (start-up) are left out, and the rest
is cut into {segment:g} s segments. In each segment the output is fitted by least squares with
FIR filters ({taps} taps) applied to every component at both microphones; the fitted side part
is what reaches the listener of the side sources, the fitted front part what is kept of the
speech. *Side att.* and *front att.* compare those parts' energy with the same component's
energy in the unprocessed second channel (positive = quieter). *Residual* is what the fit
cannot explain, in dB below the output: processing that changes faster than a segment or is not
linear (the noise reducers' moving band gains, adaptation within a segment) lands there and is
counted in neither attenuation, so the attenuations are trustworthy only where the residual is
well below them. *SI-SDR* is the scale-invariant signal-to-distortion ratio of the output against
the front speech at the second microphone (its own reverberation included), *gain* its
improvement over the unprocessed second channel; everything that is not the front speech,
distortion of the speech included, counts against it. The chain adapts from zero at the start
of each run, so the figures include its adaptation. CPU is the processor time (user + system)
of the whole program run (read, process, write), the least of {repeats} runs, per second of
audio: nkfilter runs the two-channel front end (both noise reducers, or the beam-former),
nkspeexpeer SpeexDSP's suppressor on the one channel; *in suppressor* is the time spent in
speex_preprocess_run alone."""


# The figures that are averaged over angles.
NUMBERS = ("side_attenuation_db", "front_attenuation_db", "si_sdr_gain_db", "cpu_s", "inside_s")


def _row(cells):
    return "| " + " | ".join(cells) + " |"


def _table(header, rows):
    lines = [_row(header), _row(["---"] * len(header))]
    lines += [_row(r) for r in rows]
    return "\n".join(lines)


def demo_table(figures, processors, seconds, side_labels):
    header = (["processing", "lag (samples)", "side att. (dB)"]
              + [f"{label} att. (dB)" for label in side_labels]
              + ["front att. (dB)", "residual (dB)", "SI-SDR (dB)", "SI-SDR gain (dB)",
                 "CPU (ms per s of audio)"])
    rows = []
    for p in processors:
        f = figures[p]
        each = [f"{value:.1f}" for value in f["each_side"].values()]
        rows.append([p, f"{f['lag']}", f"{f['side_attenuation_db']:.1f}"] + each + [
                     f"{f['front_attenuation_db']:.1f}", f"{f['residual_db']:.1f}",
                     f"{f['si_sdr_db']:.1f}", f"{f['si_sdr_gain_db']:+.1f}",
                     f"{1000 * f['cpu_s'] / seconds:.2f}"])
    return _table(header, rows)


def grid_table(figures, noises, angles, processors, key):
    header = ["noise", "angle"] + list(processors)
    rows = [[noise, f"{angle}°"] + [f"{figures[(noise, angle, p)][key]:.1f}" for p in processors]
            for noise in noises for angle in angles]
    return _table(header, rows)


def peer_table(grid, demo, noises, angles, seconds_grid, seconds_demo, ours, peer):
    """Hushline and the peer side by side: per noise type the mean over the angles, and the
    demonstration recording."""
    header = ["scene", "processing", "side att. (dB)", "front att. (dB)", "SI-SDR gain (dB)",
              "CPU (ms per s of audio)", "in suppressor (ms per s)"]
    rows = []

    def add(scene, values, seconds):
        for p in (ours, peer):
            f = values[p]
            inside = f"{1000 * f['inside_s'] / seconds:.2f}" if "inside_s" in f else "—"
            rows.append([scene, p, f"{f['side_attenuation_db']:.1f}",
                         f"{f['front_attenuation_db']:.1f}", f"{f['si_sdr_gain_db']:+.1f}",
                         f"{1000 * f['cpu_s'] / seconds:.2f}", inside])

    for noise in noises:
        mean = {p: {key: float(np.mean([grid[(noise, a, p)][key] for a in angles]))
                    for key in NUMBERS if key in grid[(noise, angles[0], p)]}
                for p in (ours, peer)}
        add(f"{noise}, mean over angles", mean, seconds_grid)
    add("demonstration recording", demo, seconds_demo)
    return _table(header, rows)


def verdicts(grid, demo, noises, angles, ours, peer, seconds_grid, seconds_demo):
    """One line per scene: which of the two is better on each figure, with the figures (CPU in
    ms per second of audio)."""
    checks = (("si_sdr_gain_db", "SI-SDR gain", True), ("side_attenuation_db", "side att.", True),
              ("front_attenuation_db", "front att. (less is better)", False),
              ("cpu_ms_per_s", "CPU", False))
    scenes = [(noise, {p: {k: float(np.mean([grid[(noise, a, p)][k] for a in angles]))
                           for k in ("si_sdr_gain_db", "side_attenuation_db",
                                     "front_attenuation_db", "cpu_s")}
                       for p in (ours, peer)}, seconds_grid) for noise in noises]
    scenes.append(("demonstration recording", demo, seconds_demo))
    lines = []
    for name, values, seconds in scenes:
        said = []
        for key, label, higher in checks:
            if key == "cpu_ms_per_s":
                a, b = (1000 * values[p]["cpu_s"] / seconds for p in (ours, peer))
            else:
                a, b = values[ours][key], values[peer][key]
            better = peer if (b > a) == higher else ours
            said.append(f"{label}: {better} ({ours} {a:.3g}, {peer} {b:.3g})")
        lines.append(f"- {name}: " + "; ".join(said))
    return "Better on each figure:\n\n" + "\n".join(lines)


def markdown(command, settings, demo, side_labels, grid, noises, angles, processors):
    """The whole report."""
    parts = [
        "# Quality of the noise-cancellation functions",
        f"Reproduce with:\n\n    {command}",
        METHOD.format(**settings),
        "## The demonstration recording",
        f"NorvikDemo.wav as the build generates it ({settings['demo_seconds']:g} s). "
        "Spectrograms: spectrograms.png.",
        demo_table(demo, processors, settings["demo_seconds"], side_labels),
        "## Over angle and noise type",
        f"Front speech as in the demonstration, one side source at the front speech's level "
        f"({settings['grid_seconds']:g} s, {settings['distance']:g} m from the array, the same "
        "room). Plots: angles.png.",
        "### Side-source attenuation (dB)",
        grid_table(grid, noises, angles, processors, "side_attenuation_db"),
        "### SI-SDR improvement over the unprocessed second channel (dB)",
        grid_table(grid, noises, angles, processors, "si_sdr_gain_db"),
        "### Residual the fit leaves (dB below the output)",
        grid_table(grid, noises, angles, processors, "residual_db"),
        "## Hushline beside SpeexDSP's noise suppressor",
        peer_table(grid, demo, noises, angles, settings["grid_seconds"],
                   settings["demo_seconds"], "Hushline", "SpeexDSP"),
        verdicts(grid, demo, noises, angles, "Hushline", "SpeexDSP", settings["grid_seconds"],
                 settings["demo_seconds"]),
    ]
    return "\n\n".join(parts) + "\n"
