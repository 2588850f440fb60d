// The signals of a simulated two-microphone recording, in double precision on the 16-bit sample
// scale: steady pink noise, a speech-like voiced signal with syllables and pauses, a microphone's
// low cut, and a delay by a fraction of a sample, which is how a source off to the side reaches
// the second microphone later than the first. Every signal is deterministic for its seed.
#pragma once

#include <cstdint>
#include <vector>

// Pink (1/f) noise by the Voss-McCartney method, scaled to an RMS of dRms. Its spectrum keeps
// falling down to a fraction of a hertz, so about half its power lies below 30 Hz.
std::vector<double> PinkNoise(int nSamples, uint32_t nSeed, double dRms);

// x through a second-order Butterworth high-pass with its corner at dCornerHz: the low cut of a
// microphone and its preamplifier, which keep the recording's sound within the audio band.
std::vector<double> HighPassed(const std::vector<double>& x, int nRate, double dCornerHz);

// A voiced, speech-like signal at nRate Hz: harmonics of a fundamental that glides between about
// 100 and 220 Hz, shaped by two formant-like peaks, cut into syllables with short gaps and into
// words with longer pauses. Scaled to a peak of dPeak.
std::vector<double> SpeechLike(int nSamples, int nRate, uint32_t nSeed, double dPeak);

// x delayed by dDelay >= 0 samples, by band-limited (windowed-sinc) interpolation; samples before
// the start of x count as zero, the length stays that of x.
std::vector<double> Delayed(const std::vector<double>& x, double dDelay);
