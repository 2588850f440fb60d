#include "filterbank/CBandGain.h"

#include <cmath>

#include "filters/common/ZeroedAlloc.h"

namespace {

// Level smoothing: new level = 0.05 |x| + 0.95 level.
constexpr float kLevelNew = 0.05f;
constexpr float kLevelOld = 0.95f;
// The floor follows the level at this ratio while the tracker settles.
constexpr float kStartupFloorRatio = 0.99f;
// Slow rise and ten times faster fall of the floor towards the level.
constexpr float kRiseOld = 0.9995f;
constexpr float kRiseNew = 0.0005f;
constexpr float kFallOld = 0.995f;
constexpr float kFallNew = 0.005f;
// Gain smoothing at low signal-to-noise ratio.
constexpr float kGainOld = 0.95f;
constexpr float kGainNew = 0.05f;
// "Below twice the minimum" and "noise above half the level": the one factor kept in double.
constexpr double kHalf = 0.5;
// A doubled window above this is cut to kMaxTrackWindow.
constexpr int kWindowCutAbove = 998;

}  // namespace

CBandGain::~CBandGain() {
    Free();
}

void CBandGain::Allocate(int nK) {
    Free();
    m_pfLevel = AllocZeroed<float>(nK);
    m_pfNoise = AllocZeroed<float>(nK);
    m_pfMin1 = AllocZeroed<float>(nK);
    m_pfMin2 = AllocZeroed<float>(nK);
    m_pfGain = AllocZeroed<float>(nK);
    for (int k = 0; k < nK; ++k) {
        m_pfMin1[k] = kMinimumStart;
        m_pfMin2[k] = kMinimumStart;
        m_pfGain[k] = 1.0f;
    }
    m_nTrackCount = 0;
    m_nTrackWindow = kFirstTrackWindow;
}

void CBandGain::Free() {
    FreeZeroed(m_pfLevel);
    FreeZeroed(m_pfNoise);
    FreeZeroed(m_pfMin1);
    FreeZeroed(m_pfMin2);
    FreeZeroed(m_pfGain);
}

float CBandGain::Apply(int k, float x) {
    const float fLevel = kLevelNew * std::fabs(x) + kLevelOld * m_pfLevel[k];
    m_pfLevel[k] = fLevel;

    if (k == 0 && ++m_nTrackCount > m_nTrackWindow) {
        m_nTrackCount = 0;
        if (m_nTrackWindow < kMaxTrackWindow) {
            m_nTrackWindow *= 2;
            if (m_nTrackWindow > kWindowCutAbove) {
                m_nTrackWindow = kMaxTrackWindow;
            }
        }
    }

    // Min1: the smallest level since the previous window began; Min2: since this one began.
    if (m_nTrackCount == 0) {
        m_pfMin1[k] = m_pfMin2[k];
        m_pfMin2[k] = fLevel;
    } else {
        m_pfMin1[k] = fLevel < m_pfMin1[k] ? fLevel : m_pfMin1[k];
        m_pfMin2[k] = fLevel < m_pfMin2[k] ? fLevel : m_pfMin2[k];
    }

    if (m_nTrackWindow < kSettledTrackWindow) {
        m_pfNoise[k] = kStartupFloorRatio * fLevel;
    }
    // The floor moves only while the level stays below twice the recent minimum, so a burst of
    // signal does not lift it.
    if (m_pfMin1[k] > kHalf * fLevel) {
        if (fLevel > m_pfNoise[k]) {
            m_pfNoise[k] = kRiseOld * m_pfNoise[k] + kRiseNew * fLevel;
        } else {
            m_pfNoise[k] = kFallOld * m_pfNoise[k] + kFallNew * fLevel;
        }
    }

    const float fAboveNoise = fLevel - m_pfNoise[k];
    const float fTarget = fAboveNoise > 0.0f ? fAboveNoise / fLevel : 0.0f;
    if (m_pfNoise[k] > kHalf * fLevel) {
        m_pfGain[k] = kGainOld * m_pfGain[k] + kGainNew * fTarget;
    } else {
        m_pfGain[k] = fTarget;
    }
    if (m_pfGain[k] < kGainFloor) {
        m_pfGain[k] = kGainFloor;
    }
    return x * m_pfGain[k];
}
