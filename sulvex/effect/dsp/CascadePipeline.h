// The steep filter's cascade in pipelined vector form: the sections of both channels sit side
// by side in the lanes of vectors (lane 2s + channel for section s), and section s works on the
// sample one step behind section s - 1, so that the recursions of all sections advance together
// instead of each sample waiting on every section in turn. A run of n frames takes
// n + sections - 1 steps: the steps at either end run with the sections that have no frame left
// idle (their memory untouched). Each section computes exactly what the per-sample form does, in
// the same order, so the output is the same bit for bit.
//
// One entry point per instruction set, each in a file of its own compiled for that set (and
// without fused multiply-adds); the caller picks one by the processor query. Plain data only:
// the wider forms' files include nothing else.
#pragma once

namespace Arbel {

struct CascadePipelineJob {
    static constexpr int kMaxSections = 12;
    // Sections per channel, even, 2..kMaxSections: two cascades of sections / 2 each, the
    // second's input offset by 1e-19.
    int sections;
    // b0, b1, b2, a1, a2 of every lane, in rows of 2 x sections.
    const double* coefficients;
    // w1 and w2 of every lane; read before the run and written after it.
    double* memory1;
    double* memory2;
    // count frames, left and right interleaved, 16-byte aligned: the input (with its offset
    // added) in, the output of the last section out.
    double* frames;
    int count;
};

// The three forms; the wider two only on processors that have their instructions. AVX-512 takes
// section counts that are multiples of 4.
void runCascadePipelineSse2(const CascadePipelineJob& job);
void runCascadePipelineAvx2(const CascadePipelineJob& job);
void runCascadePipelineAvx512(const CascadePipelineJob& job);

} // namespace Arbel
