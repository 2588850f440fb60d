/*
 * Wraps one SpeexDSP preprocessor state: Init releases any earlier state, checks the rate and
 * creates a state for frames of rate / 100 samples with only denoising on. Process runs one frame
 * in place, and Release, also called by the destructor, destroys the state and zeroes the frame
 * size.
 */
#include "tools/quality/CSpeexDenoiser.h"

#include <speex/speex_preprocess.h>

namespace {

constexpr int kMinRate = 4000;
constexpr int kMaxRate = 48000;
constexpr int kFramesPerSecond = 100;  // 10 ms frames

}  // namespace

CSpeexDenoiser::~CSpeexDenoiser() {
    Release();
}

bool CSpeexDenoiser::Init(int nRate) {
    Release();
    if (nRate < kMinRate || nRate > kMaxRate) {
        return false;
    }
    // Integer division: 16000 Hz gives 160-sample frames, and 11025 Hz gives 110.
    m_nFrame = nRate / kFramesPerSecond;
    m_pState = speex_preprocess_state_init(m_nFrame, nRate);
    if (m_pState == nullptr) {
        m_nFrame = 0;
        return false;
    }
    spx_int32_t nOn = 1;
    spx_int32_t nOff = 0;
    speex_preprocess_ctl(m_pState, SPEEX_PREPROCESS_SET_DENOISE, &nOn);
    // Voice detection is off by default; setting it only prints a warning of SpeexDSP's.
    speex_preprocess_ctl(m_pState, SPEEX_PREPROCESS_SET_AGC, &nOff);
    speex_preprocess_ctl(m_pState, SPEEX_PREPROCESS_SET_DEREVERB, &nOff);
    return true;
}

void CSpeexDenoiser::Process(int16_t* pnFrame) {
    speex_preprocess_run(m_pState, pnFrame);
}

void CSpeexDenoiser::Release() {
    if (m_pState != nullptr) {
        speex_preprocess_state_destroy(m_pState);
        m_pState = nullptr;
    }
    m_nFrame = 0;
}
