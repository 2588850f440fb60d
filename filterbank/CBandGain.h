// The per-band noise-floor gain stage (the Hushline noise reduction) that both filter banks can
// run on their band values. For each band it keeps a smoothed level, a noise floor tracked from
// the minima of the level over windows of band-0 steps, and a gain between 0.2 and 1. Owns its
// five per-band arrays.
#pragma once

class CBandGain {
public:
    // First tracking window in steps; it doubles to kMaxTrackWindow.
    static constexpr int kFirstTrackWindow = 125;
    static constexpr int kMaxTrackWindow = 1000;
    // While the window is shorter than this, the floor follows the level directly (start-up).
    static constexpr int kSettledTrackWindow = 500;
    // The gain never falls below this (about -14 dB).
    static constexpr float kGainFloor = 0.2f;
    // Minima start above any 16-bit level, so the first window's level always replaces them.
    static constexpr float kMinimumStart = 32767.0f;

    CBandGain() = default;
    CBandGain(const CBandGain&) = delete;
    CBandGain& operator=(const CBandGain&) = delete;
    ~CBandGain();

    // Allocates and initialises the state of nK bands: level and noise 0, minima 32767, gain 1,
    // a fresh first window.
    void Allocate(int nK);
    // Allocate, unless the state exists already: switching a stage on again resumes it.
    void AllocateOnce(int nK) {
        if (m_pfLevel == nullptr) {
            Allocate(nK);
        }
    }
    void Free();
    // Restarts the tracking window length; the step count and the band state stay.
    void ResetTracker() { m_nTrackWindow = kFirstTrackWindow; }

    // Runs one step of band k on the band value x and returns x times the band's new gain. Band 0
    // must come first in every step: it counts the steps of the tracking window.
    float Apply(int k, float x);

    float* m_pfLevel = nullptr;
    float* m_pfNoise = nullptr;
    float* m_pfMin1 = nullptr;
    float* m_pfMin2 = nullptr;
    float* m_pfGain = nullptr;
    int m_nTrackCount = 0;
    int m_nTrackWindow = kFirstTrackWindow;
};
