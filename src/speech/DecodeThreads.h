#pragma once
// How many worker threads whisper.cpp gets for one transcription.
//
// ggml's workers meet at a spinning barrier after every operation, so one worker that has no
// processor stalls all the others: on a busy machine six workers take seconds per token where
// two take milliseconds, while on a quiet one every core helps. The count therefore follows
// what is free at the moment a transcription starts: the processors this process may run on,
// one worker per physical core, a CPU quota of its control group, and the share of them that
// other programs, by their runnable threads right now, leave to this one.

namespace DecodeThreads {

struct Processors
{
    int allowed = 1;        // logical processors in this process's affinity mask
    int physical = 1;       // physical cores among them (hyper-threads share a core's units)
    double quota = 0;       // the control group's CPU quota in processors; 0 when unlimited
    int othersRunnable = 0; // threads of other programs wanting a processor now, among the allowed ones
};

// At least 2 (1 on a single processor) and at most 8 (whisper.cpp gains little beyond 8).
int choose(const Processors &processors);

// Reads the affinity mask, the CPU topology, the control group's quota and the kernel's count
// of runnable threads (sampled nine times over 16 ms; the median is taken, so a passing burst
// or lull does not decide).
Processors observe();

} // namespace DecodeThreads
