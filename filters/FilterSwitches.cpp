/*
 * Sends both switch requests through one zeroed record, rewriting only selector and value,
 * Zoomcone first, then Hushline.
 */
#include "filters/FilterSwitches.h"

void RequestSwitches(CNKFilters& filters, int nZoomcone, int nHushline) {
    FilterSetting setting{};
    setting.nSelector = FilterSetting::kZoomcone;
    setting.nValue = nZoomcone;
    filters.SetFilter(setting);
    setting.nSelector = FilterSetting::kHushline;
    setting.nValue = nHushline;
    filters.SetFilter(setting);
}
