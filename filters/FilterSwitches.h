// How a caller switches the two functions of the front end: one request per function, Zoomcone
// first and Hushline second, the order the demonstration's workers use, so every caller leaves
// the front end in the same state.
#pragma once

#include "filters/CNKFilters.h"

// Requests both switches (0 off, non-zero on); they apply at the next Process.
void RequestSwitches(CNKFilters& filters, int nZoomcone, int nHushline);
