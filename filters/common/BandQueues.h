// Arrays of K band queues, one per sub-band, as the filters keep them between their banks: the
// array and its queues come from and go back to the filters' allocator together.
#pragma once

#include "filters/common/CFloatQueue.h"

// K queues, each Init(nSize, 0), in a zero-filled pointer array.
CFloatQueue** CreateBandQueues(int nK, int nSize);
// Deletes the queues and the array; nulls the owner's pointer. A null array is left alone.
void DeleteBandQueues(CFloatQueue**& ppQueues, int nK);
// Empties every queue in place.
void ResetBandQueues(CFloatQueue** ppQueues, int nK);
