/*
 * Parses command-line switch changes into a vector kept sorted by time, and hands them out in that
 * order as block ends advance. m_nApplied counts the changes already applied, and only ApplyBefore
 * moves it, always forward. So each change is applied at most once, and Pending returns the rest.
 */
#include "tools/nkfilter/CSwitchSchedule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "filters/FilterSetting.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The frame a time falls on; a hair of tolerance so that 1.0 s at 11025 Hz is frame 11025. Times
// beyond any frame count stay beyond every block.
int64_t FrameOf(double dSeconds, int nRate) {
    // The 1e-6 lets a product that is meant to be whole, but lands just below it through rounding
    // in dSeconds, still floor to that whole frame.
    const double dFrame = std::floor(dSeconds * nRate + 1e-6);
    // Comparing as a double before the cast avoids an out-of-range conversion; huge times then lie
    // beyond every block end.
    if (dFrame >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(dFrame);
}

}  // namespace

bool CSwitchSchedule::Add(const std::string& sText, std::string* psError) {
    const size_t nColon = sText.find(':');
    // The '=' is searched for only from the colon on.
    const size_t nEquals = sText.find('=', nColon == std::string::npos ? 0 : nColon);
    if (nColon == std::string::npos || nEquals == std::string::npos) {
        *psError = "\"" + sText + "\" is not TIME:FUNCTION=on|off";
        return false;
    }
    const std::string sTime = sText.substr(0, nColon);
    char* pEnd = nullptr;
    const double dSeconds = std::strtod(sTime.c_str(), &pEnd);
    // strtod must consume the whole time text. "1.5s", an empty time, "nan", "inf" and negative
    // times are refused, while forms such as "1e1" pass.
    if (sTime.empty() || *pEnd != '\0' || !std::isfinite(dSeconds) || dSeconds < 0.0) {
        *psError = "\"" + sTime + "\" in \"" + sText + "\" is not a time in seconds";
        return false;
    }
    // The function name is the text between the colon and the '='. Lowering it makes letter case
    // irrelevant.
    const std::string sFunction = Lower(sText.substr(nColon + 1, nEquals - nColon - 1));
    int nSelector = 0;
    if (sFunction == "zoomcone") {
        nSelector = FilterSetting::kZoomcone;
    } else if (sFunction == "hushline") {
        nSelector = FilterSetting::kHushline;
    } else {
        *psError = "\"" + sFunction + "\" in \"" + sText + "\" is neither zoomcone nor hushline";
        return false;
    }
    const std::string sValue = Lower(sText.substr(nEquals + 1));
    if (sValue != "on" && sValue != "off") {
        *psError = "\"" + sValue + "\" in \"" + sText + "\" is neither on nor off";
        return false;
    }
    const SwitchChange change{dSeconds, nSelector, sValue == "on" ? 1 : 0};
    // Later changes at the same time win, as later clicks would.
    const auto it = std::upper_bound(
        m_changes.begin(), m_changes.end(), change,
        [](const SwitchChange& a, const SwitchChange& b) { return a.dSeconds < b.dSeconds; });
    m_changes.insert(it, change);
    return true;
}

void CSwitchSchedule::ApplyBefore(int64_t nEndFrame, int nRate, int* pnZoomcone, int* pnHushline) {
    while (m_nApplied < m_changes.size() &&
           FrameOf(m_changes[m_nApplied].dSeconds, nRate) < nEndFrame) {
        const SwitchChange& change = m_changes[m_nApplied++];
        *(change.nSelector == FilterSetting::kZoomcone ? pnZoomcone : pnHushline) = change.nValue;
    }
}

std::vector<SwitchChange> CSwitchSchedule::Pending() const {
    // Returns every change from m_nApplied on, the ones whose frame no block reached.
    return std::vector<SwitchChange>(m_changes.begin() + static_cast<long>(m_nApplied),
                                     m_changes.end());
}
