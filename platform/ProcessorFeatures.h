// The processor-feature probe: what the identification instruction reports, and whether a
// single-precision vector instruction really runs.
#pragma once

// The feature flags the processor reports in EDX for identification leaf 1; 0 when the
// instruction is not available (any processor other than x86).
unsigned int GetProcessorFeatureFlags();

// Runs one SSE register-to-register move under a guard against an illegal-instruction trap.
// Returns 1 when it ran, 0 when it trapped or the processor has no SSE at all.
int TrySseInstruction();
