// The steep filter's cascade in pipelined vector form: the sections of both channels (the first
// cascade's, the second's, and those of a second filter pair in series after them) sit side by
// side in the lanes of vectors, and section s works on the sample a step or two behind section
// s - 1, so that the recursions of all sections advance together instead of each sample waiting
// on every section in turn. A run of n frames takes n + K (sections - 1) steps (K the steps
// between sections): the steps at either end run with the sections that have no frame idle
// (their memory untouched). Each section runs the transposed direct form II of the per-sample
// form: the SSE2 form in the same order and roundings, so its output is the per-sample form's
// bit for bit; the AVX2 and AVX-512 forms with fused multiply-adds and each section's b0 taken
// out of its steps (one multiply fewer), which change only the last bits (far below -120 dB of
// the signal). Those two turn down coefficients whose b0 or products of them are out of range.
//
// One entry point per instruction set, each in a file of its own compiled for that set; the
// caller picks one by the processor query (the AVX2 form needs FMA as well). Plain data only:
// the wider forms' files include nothing else.
#pragma once

namespace Arbel {

struct CascadePipelineJob {
    static constexpr int kMaxLanes = 32;
    // Rows of the coefficients in a form's own lane order: b0, b1, b2, a1, a2 and the offset
    // each section's input takes.
    static constexpr int kLaidOutRows = 6;
    // Stages in each of the first pair's two cascades (1..6), and in each of the second pair's
    // (0: no second pair; else 1..4, with the first pair's 1..4).
    int firstStages;
    int secondStages;
    // b0, b1, b2, a1, a2 of every section, lane 2 s + channel for section s, in rows of
    // kMaxLanes (only the sections' lanes are read).
    const double* coefficients;
    // kLaidOutRows rows of kMaxLanes: the coefficients in the form's lane order. When valid,
    // they are there from a run of the same form with the same coefficients, and coefficients is
    // not read; otherwise the run writes them.
    double* laidOut;
    bool laidOutValid;
    // s1 and s2 of every section's lanes, numbered as above; read before the run and written
    // after it.
    double* memory1;
    double* memory2;
    // count frames of each channel in, the last section's output out as floats (in place
    // allowed); the input takes the 1e-19 offset of the first section.
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    int count;
};

// The three forms; the wider two only on processors that have their instructions. Each returns
// false, having read and written nothing, for a layout (stage counts) it has no steps for: the
// caller then runs the job's sections another way.
bool runCascadePipelineSse2(const CascadePipelineJob& job);
bool runCascadePipelineAvx2(const CascadePipelineJob& job);
bool runCascadePipelineAvx512(const CascadePipelineJob& job);

} // namespace Arbel
