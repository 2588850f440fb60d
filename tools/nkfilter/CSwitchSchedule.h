// The switch changes given on nkfilter's command line ("12.5:zoomcone=on"), applied as a click in
// the program would be: a change takes effect on the 4096-byte block that contains its time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SwitchChange {
    double dSeconds;
    // 1 Zoomcone, 0 Hushline: the selector of the request that carries it.
    int nSelector;
    int nValue;
};

class CSwitchSchedule {
public:
    // Parses "TIME:FUNCTION=on|off" (TIME in seconds from the start, FUNCTION zoomcone or
    // hushline, any letter case) and adds it. On failure says why in *psError.
    bool Add(const std::string& sText, std::string* psError);
    // Applies, in time order, every change not yet applied whose time falls before frame
    // nEndFrame of a recording at nRate Hz.
    void ApplyBefore(int64_t nEndFrame, int nRate, int* pnZoomcone, int* pnHushline);
    // The changes never applied: their time lies beyond what was processed.
    std::vector<SwitchChange> Pending() const;

private:
    std::vector<SwitchChange> m_changes;
    size_t m_nApplied = 0;
};
