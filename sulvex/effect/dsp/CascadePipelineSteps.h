// The pipelined cascade's steps, for one vector form. Included, inside an unnamed namespace, by
// each form's own file after its Lanes (vector type, width and lane operations) are defined;
// it includes nothing itself, so that no shared inline code is built for a wider instruction set.
//
// Lanes::Vec, Lanes::kWidth and:
//   load(p), loadAligned(p), store(p, v), add, sub, mul, zero()
//   pairOnTop(p): the frame at p (left, right) in the two top lanes
//   shiftIn(prev, cur): lanes (prev[W-2], prev[W-1], cur[0], .., cur[W-3]): each section takes
//     the output of the section before it
//   select(bits, a, b): a in the lanes whose bit is set, else b
//   storeTopPair(p, v): the two top lanes to p

// K: the steps between a section and the next one working on the same frame. With K = 1 every
// step waits on the whole of the step before it; with K = 2 a step waits only on each section's
// own recursion, and the outputs have a step more to reach the next section. y[k] holds the
// outputs of the steps t = k mod K.
template <int V, int K>
struct PipelineState {
    typename Lanes::Vec b0[V], b1[V], b2[V], a1[V], a2[V], w1[V], w2[V], y[K][V];
};

// One section step of vector v: w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2, in that order.
// Masked: only the lanes whose bit is set take their new memory.
template <int V, int K, bool Masked>
inline void stepVector(PipelineState<V, K>& s, typename Lanes::Vec* y, int v, typename Lanes::Vec in, unsigned bits)
{
    using L = Lanes;
    const typename L::Vec w = L::sub(L::sub(in, L::mul(s.a1[v], s.w1[v])), L::mul(s.a2[v], s.w2[v]));
    y[v] = L::add(L::add(L::mul(s.b0[v], w), L::mul(s.b1[v], s.w1[v])), L::mul(s.b2[v], s.w2[v]));
    if (Masked) {
        s.w2[v] = L::select(bits, s.w1[v], s.w2[v]);
        s.w1[v] = L::select(bits, w, s.w1[v]);
    } else {
        s.w2[v] = s.w1[v];
        s.w1[v] = w;
    }
}

// Step t: section j works on frame t - K j, its input the output of section j - 1 K steps
// before (y, which the step replaces); the offset goes to the vector that holds the second
// cascade's first section (section S / 2).
template <int V, int K, bool Masked>
inline void step(PipelineState<V, K>& s, typename Lanes::Vec* y, const double* frame, typename Lanes::Vec offset,
                 unsigned lanes)
{
    using L = Lanes;
    constexpr int W = L::kWidth;
    constexpr int offsetVector = V / 2;
    typename L::Vec in[V];
    in[0] = L::shiftIn(L::pairOnTop(frame), y[0]);
    for (int v = 1; v < V; ++v)
        in[v] = L::shiftIn(y[v - 1], y[v]);
    in[offsetVector] = L::add(in[offsetVector], offset);
    for (int v = 0; v < V; ++v)
        stepVector<V, K, Masked>(s, y, v, in[v], (lanes >> (v * W)) & ((1u << W) - 1u));
}

template <int V, int K>
struct Pipeline {
    using L = Lanes;
    static constexpr int W = L::kWidth;
    static constexpr int kLanes = V * W;
    static constexpr int S = kLanes / 2;
    static constexpr int kDelay = K * (S - 1);  // steps from a frame's input to its output

    PipelineState<V, K> s;
    typename L::Vec offset;
    double* x;
    int n;

    // The lanes of the sections that have a frame at step t: t - n < K j <= t.
    unsigned lanesAt(int t) const
    {
        const int lo = t - n + 1 > 0 ? (t - n + K) / K : 0;
        const int hi = t / K < S - 1 ? t / K : S - 1;
        if (lo > hi)
            return 0;
        return ((1u << (2 * (hi + 1))) - 1u) & ~((1u << (2 * lo)) - 1u);
    }

    template <int k>
    void stepAt(int t)
    {
        if (t >= kDelay && t < n)
            step<V, K, false>(s, s.y[k], x + 2 * t, offset, 0);
        else
            step<V, K, true>(s, s.y[k], x + 2 * (t < n ? t : n - 1), offset, lanesAt(t));
        if (t >= kDelay)
            L::storeTopPair(x + 2 * (t - kDelay), s.y[k][V - 1]);
    }

    void run()
    {
        const int steps = n + kDelay;
        for (int t = 0; t < steps; t += K) {
            stepAt<0>(t);
            if (K > 1 && t + 1 < steps)
                stepAt<(K > 1 ? 1 : 0)>(t + 1);
        }
    }
};

template <int V, int K>
void runPipeline(const Arbel::CascadePipelineJob& job)
{
    static_assert(K == 1 || K == 2, "one or two steps between sections");
    using L = Lanes;
    using P = Pipeline<V, K>;
    constexpr int W = L::kWidth;
    constexpr int kLanes = P::kLanes;
    constexpr int S = P::S;
    P p;
    const double* c = job.coefficients;
    for (int v = 0; v < V; ++v) {
        p.s.b0[v] = L::load(c + 0 * kLanes + v * W);
        p.s.b1[v] = L::load(c + 1 * kLanes + v * W);
        p.s.b2[v] = L::load(c + 2 * kLanes + v * W);
        p.s.a1[v] = L::load(c + 3 * kLanes + v * W);
        p.s.a2[v] = L::load(c + 4 * kLanes + v * W);
        p.s.w1[v] = L::load(job.memory1 + v * W);
        p.s.w2[v] = L::load(job.memory2 + v * W);
        for (int k = 0; k < K; ++k)
            p.s.y[k][v] = L::zero();
    }
    // 1e-19 in the lanes of the second cascade's first section, -0 (which adds nothing, also to a
    // zero) elsewhere.
    alignas(64) double offsets[kLanes];
    for (int k = 0; k < kLanes; ++k)
        offsets[k] = k / 2 == S / 2 ? 1e-19 : -0.0;
    p.offset = L::load(offsets + (V / 2) * W);
    p.x = job.frames;
    p.n = job.count;
    p.run();
    for (int v = 0; v < V; ++v) {
        L::store(job.memory1 + v * W, p.s.w1[v]);
        L::store(job.memory2 + v * W, p.s.w2[v]);
    }
}
