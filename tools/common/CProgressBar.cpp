/*
 * Draws the bar behind a carriage return, so each redraw overwrites the same terminal line. The
 * line is ended once, by Finish or by destruction.
 */
#include "tools/common/CProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kBarWidth = 40;

}  // namespace

// Whether standard error is a terminal is decided once, here; Finish turns the bar off for good.
CProgressBar::CProgressBar(const std::string& sLabel, uint64_t nTotal)
    : m_sLabel(sLabel), m_nTotal(nTotal), m_bActive(isatty(STDERR_FILENO) == 1) {}

CProgressBar::~CProgressBar() {
    Finish();
}

void CProgressBar::Update(uint64_t nDone) {
    if (!m_bActive) {
        return;
    }
    const uint64_t nClamped = nDone < m_nTotal ? nDone : m_nTotal;
    // A total of zero shows as 100 %. For example, 3 done of 8 gives 37 %, and 37 × 40 / 100 gives
    // 14 filled cells.
    const int nPercent = m_nTotal == 0 ? 100 : static_cast<int>(nClamped * 100 / m_nTotal);
    if (nPercent == m_nShownPercent) {
        return;
    }
    m_nShownPercent = nPercent;
    const int nFilled = nPercent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", m_sLabel.c_str(),
                 std::string(static_cast<size_t>(nFilled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - nFilled), '.').c_str(), nPercent);
    std::fflush(stderr);
}

void CProgressBar::Finish() {
    // A newline is written only if something was drawn, so a bar that was never updated leaves no
    // empty line.
    if (m_bActive && m_nShownPercent >= 0) {
        std::fputc('\n', stderr);
    }
    m_bActive = false;
}
