/*
 * Creates, deletes and empties per-band queue arrays: the queues come from new, the pointer array
 * from AllocZeroed.
 */
#include "filters/common/BandQueues.h"

#include "filters/common/ZeroedAlloc.h"

CFloatQueue** CreateBandQueues(int nK, int nSize) {
    CFloatQueue** ppQueues = AllocZeroed<CFloatQueue*>(nK);
    for (int i = 0; i < nK; ++i) {
        ppQueues[i] = new CFloatQueue;
        // Delay 0, so each queue starts empty.
        ppQueues[i]->Init(nSize, 0);
    }
    return ppQueues;
}

void DeleteBandQueues(CFloatQueue**& ppQueues, int nK) {
    if (ppQueues == nullptr) {
        return;
    }
    for (int i = 0; i < nK; ++i) {
        delete ppQueues[i];
    }
    // FreeZeroed nulls the caller's pointer, so a repeated delete returns early.
    FreeZeroed(ppQueues);
}

void ResetBandQueues(CFloatQueue** ppQueues, int nK) {
    for (int i = 0; i < nK; ++i) {
        ppQueues[i]->Reset();
    }
}
