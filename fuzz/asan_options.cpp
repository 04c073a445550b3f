// AddressSanitizer's defaults for the fuzzing engine's binaries and the
// benchmark that measures them (ASAN_OPTIONS still overrides them). Each
// allocation and release records its call stack, 30 frames by default: a
// fuzzed pmic run makes hundreds of allocations (trace records, bus
// segments, firmware-call names), and the recording was a fifth of its
// host time. Two frames still name the allocating function in a report;
// the replay command keeps the full stacks for a finding it reproduces.
extern "C" const char *__asan_default_options() { return "malloc_context_size=2"; }
