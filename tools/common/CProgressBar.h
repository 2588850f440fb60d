// A one-line progress bar on standard error for long work, drawn only when standard error is a
// terminal (a pipe or a log file gets nothing). Redraws only when the shown percentage changes.
#pragma once

#include <cstdint>
#include <string>

class CProgressBar {
public:
    // sLabel is shown before the bar; nTotal is the amount of work that makes 100 %.
    CProgressBar(const std::string& sLabel, uint64_t nTotal);
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;
    ~CProgressBar();

    void Update(uint64_t nDone);
    // Ends the line; later updates draw nothing.
    void Finish();

private:
    std::string m_sLabel;
    uint64_t m_nTotal;
    int m_nShownPercent = -1;
    bool m_bActive;
};
