// Deterministic test signals for the filters and filter banks: noise and tones on the filters'
// 16-bit numeric scale, interleaved as the front end and the beam-former take them.
#pragma once

#include <cmath>
#include <random>
#include <vector>

// n samples of noise spread evenly over -fAmplitude .. fAmplitude, from a fixed seed.
inline std::vector<float> UniformNoise(int n, float fAmplitude, unsigned nSeed) {
    std::mt19937 generator(nSeed);
    std::uniform_real_distribution<float> dist(-fAmplitude, fAmplitude);
    std::vector<float> out(static_cast<size_t>(n));
    for (float& v : out) {
        v = dist(generator);
    }
    return out;
}

// n samples of Gaussian noise of the given standard deviation, from a fixed seed.
inline std::vector<float> Noise(int n, float fSigma, unsigned nSeed) {
    std::mt19937 generator(nSeed);
    std::normal_distribution<float> dist(0.0f, fSigma);
    std::vector<float> out(static_cast<size_t>(n));
    for (float& v : out) {
        v = dist(generator);
    }
    return out;
}

inline std::vector<float> Tone(int n, double dHz, int nRate, float fAmplitude) {
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] =
            fAmplitude * static_cast<float>(std::sin(2.0 * M_PI * dHz * i / nRate));
    }
    return out;
}

// Left then right, frame by frame.
inline std::vector<float> Interleave(const std::vector<float>& left,
                                     const std::vector<float>& right) {
    std::vector<float> out;
    out.reserve(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}
