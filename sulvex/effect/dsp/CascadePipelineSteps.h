// The pipelined cascade's steps, for one vector form. Included, inside an unnamed namespace, by
// each form's own file after its Lanes (vector type, width and lane operations) are defined and
// the SSE2 operations declared; it includes nothing itself, so that no shared inline code is built for a wider instruction set.
//
// Lanes::Vec, Lanes::kWidth, Lanes::kFused and:
//   load(p), store(p, v), add, sub, mul, div, zero(), set1(d)
//   mulAdd(a, b, c) = a b + c and mulSubFrom(a, b, c) = c - a b: with one rounding where
//     kFused (else the steps do not use them)
//   broadcastPair(p): the pair p (left, right) in every two lanes
//   shiftIn(prev, cur): lanes (prev[W-2], prev[W-1], cur[0], .., cur[W-3]): each section takes
//     the output of the section before it
//   select(bits, a, b): a in the lanes whose bit is set, else b
//   roundToFloat(v): each lane rounded to a float, as a double
//   extractPair<k>(v): lanes 2k and 2k + 1

// The layout of one or two filter pairs in series: N1 stages in each of the first pair's two
// cascades, N2 in each of the second's (0: one pair); S = 2 (N1 + N2) sections per channel, W / 2
// in each of V vectors. Section j sits in vector j mod V, in its lanes 2 (j / V) and
// 2 (j / V) + 1 (left, right): the section before it is in the same lanes of the vector before,
// so that only the first vector's input is moved across lanes (from the last vector's). Lanes
// past the last section are idle. Offsets of 1e-19 go before the second cascade of each pair and
// before the second pair, whose input is the first pair's output as a float.
template <int N1, int N2>
struct Layout {
    static constexpr int W = Lanes::kWidth;
    static constexpr int kPerVector = W / 2;
    static constexpr int S = 2 * (N1 + N2);
    static constexpr int V = (S + kPerVector - 1) / kPerVector;
    static constexpr int kLanes = V * W;
    static constexpr int lane(int section) { return (section % V) * W + 2 * (section / V); }
    static constexpr bool offsetBefore(int section)
    {
        return section == N1 || (N2 > 0 && (section == 2 * N1 || section == 2 * N1 + N2));
    }
    static constexpr bool offsetIn(int v)
    {
        for (int j = 0; j < S; ++j)
            if (j % V == v && offsetBefore(j))
                return true;
        return false;
    }
    // The lanes of vector v whose input is rounded to a float: the second pair's first section.
    static constexpr unsigned roundLanes(int v)
    {
        return N2 > 0 && (2 * N1) % V == v ? 3u << (2 * ((2 * N1) / V)) : 0u;
    }
    // Where the last section's lanes are: vector and pair of lanes in it.
    static constexpr int kOutVector = (S - 1) % V;
    static constexpr int kOutPair = (S - 1) / V;

    // The lanes of vector v that hold sections up to h (upTo) and from l on (from).
    struct Masks {
        unsigned upTo[V][S];
        unsigned from[V][S];
        constexpr Masks() : upTo(), from()
        {
            for (int v = 0; v < V; ++v)
                for (int h = 0; h < S; ++h)
                    for (int k = 0; k < kPerVector; ++k) {
                        const int j = k * V + v;
                        if (j < S && j <= h)
                            upTo[v][h] |= 3u << (2 * k);
                        if (j < S && j >= h)
                            from[v][h] |= 3u << (2 * k);
                    }
        }
    };
    static constexpr Masks kMasks{};
};

// The fused forms also take each section's b0 out of its steps: a section runs on its input
// divided by the b0 of every section before it (from the start of each filter pair), with its
// other taps divided by its own b0, so that
//     y' = x' + t1;  t1 = (b1 / b0) x' - a1 y' + t2;  t2 = (b2 / b0) x' - a2 y'
// gives y' = y / (b0 of this section and those before it), t1 and t2 likewise: the same
// recursion with one multiply fewer and an add in its place. The offsets are divided alike, so
// that each stays 1e-19 of the section's real input; the memory and the last output are scaled
// back at either end of the run, and the second pair's input is scaled back before it is
// rounded to a float.
constexpr bool kFactored = Lanes::kFused;

// K: the steps between a section and the next one working on the same frame. With K = 1 every
// step waits on the whole of the step before it; with K = 2 a step waits only on each section's
// own recursion, and the outputs have a step more to reach the next section. y[k] holds the
// outputs of the steps t = k mod K.
template <int V, int K>
struct PipelineState {
    typename Lanes::Vec b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V], offset[V], y[K][V];
    // Factored: the scale of the second pair's input in its lanes (1 elsewhere) and of the last
    // section's output.
    typename Lanes::Vec roundScale;
    __m128d outScale;
};

// One section step of vector v in the transposed direct form II: y = b0 x + s1;
// s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. Without fused multiply-adds in the per-sample path's
// order; with them, y and the new memory each take one rounding per product instead of two.
// Masked: only the lanes whose bit is set take their new memory.
template <int V, int K, bool Masked>
inline void stepVector(PipelineState<V, K>& s, typename Lanes::Vec* y, int v, typename Lanes::Vec in, unsigned bits)
{
    using L = Lanes;
    typename L::Vec out, s1, s2;
    if constexpr (kFactored) {
        // b1, b2 hold b1 / b0 and b2 / b0 (see kFactored).
        out = L::add(in, s.s1[v]);
        s1 = L::mulSubFrom(s.a1[v], out, L::mulAdd(s.b1[v], in, s.s2[v]));
        s2 = L::mulSubFrom(s.a2[v], out, L::mul(s.b2[v], in));
    } else if constexpr (L::kFused) {
        out = L::mulAdd(s.b0[v], in, s.s1[v]);
        s1 = L::mulSubFrom(s.a1[v], out, L::mulAdd(s.b1[v], in, s.s2[v]));
        s2 = L::mulSubFrom(s.a2[v], out, L::mul(s.b2[v], in));
    } else {
        out = L::add(L::mul(s.b0[v], in), s.s1[v]);
        s1 = L::add(L::sub(L::mul(s.b1[v], in), L::mul(s.a1[v], out)), s.s2[v]);
        s2 = L::sub(L::mul(s.b2[v], in), L::mul(s.a2[v], out));
    }
    y[v] = out;
    if (Masked) {
        s.s1[v] = L::select(bits, s1, s.s1[v]);
        s.s2[v] = L::select(bits, s2, s.s2[v]);
    } else {
        s.s1[v] = s1;
        s.s2[v] = s2;
    }
}

// Step t: section j works on frame t - K j, its input the output of section j - 1 K steps
// before (y, which the step replaces).
// Step t: section j works on frame t - K j, its input the output of section j - 1 K steps
// before (y, which the step replaces). lo..hi: the sections with a frame (masked steps).
template <class Lay, int K, bool Masked>
inline void step(PipelineState<Lay::V, K>& s, typename Lanes::Vec* y, __m128d frame, int lo, int hi)
{
    using L = Lanes;
    constexpr int V = Lay::V;
    typename L::Vec in[V];
    in[0] = L::shiftIn(L::broadcastPair(frame), y[V - 1]);
    for (int v = 1; v < V; ++v)
        in[v] = y[v - 1];
    for (int v = 0; v < V; ++v) {
        if (Lay::roundLanes(v) != 0) {
            typename L::Vec real = in[v];
            if constexpr (kFactored)
                real = L::mul(real, s.roundScale);
            in[v] = L::select(Lay::roundLanes(v), L::roundToFloat(real), in[v]);
        }
        if (Lay::offsetIn(v))
            in[v] = L::add(in[v], s.offset[v]);
    }
    for (int v = 0; v < V; ++v) {
        unsigned bits = 0;
        if (Masked) {
            bits = Lay::kMasks.upTo[v][hi] & Lay::kMasks.from[v][lo];
            // A vector with no section at work (not begun, or done) is left as it is: the
            // sections after it take nothing from it before they are idle too.
            if (bits == 0)
                continue;
        }
        stepVector<V, K, Masked>(s, y, v, in[v], bits);
    }
}

template <class Lay, int K>
struct Pipeline {
    using L = Lanes;
    static constexpr int V = Lay::V;
    static constexpr int S = Lay::S;
    static constexpr int kDelay = K * (S - 1);  // steps from a frame's input to its output

    PipelineState<V, K> s;
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    int n;

    // The sections that have a frame at step t: t - n < K j <= t (none when lo > hi); both
    // within 0..S - 1.
    int lowest(int t) const { return t - n + 1 > 0 ? (t - n + K) / K : 0; }
    int highest(int t) const { return t / K < S - 1 ? t / K : S - 1; }

    // Frame i as doubles, with the first section's offset.
    __m128d frame(int i) const
    {
        return _mm_add_pd(_mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(inLeft + i), _mm_load_ss(inRight + i))),
                          _mm_set1_pd(1e-19));
    }

    template <int k>
    void stepAt(int t)
    {
        if (t >= kDelay && t < n)
            step<Lay, K, false>(s, s.y[k], frame(t), 0, S - 1);
        else
            step<Lay, K, true>(s, s.y[k], frame(t < n ? t : n - 1), lowest(t), highest(t));
        if (t >= kDelay) {
            __m128d pair = L::template extractPair<Lay::kOutPair>(s.y[k][Lay::kOutVector]);
            if constexpr (kFactored)
                pair = _mm_mul_pd(pair, s.outScale);
            const __m128 f = _mm_cvtpd_ps(pair);
            _mm_store_ss(outLeft + t - kDelay, f);
            _mm_store_ss(outRight + t - kDelay, _mm_shuffle_ps(f, f, 1));
        }
    }

    void run()
    {
        const int steps = n + kDelay;
        for (int t = 0; t < steps; t += K) {
            stepAt<0>(t);
            if (K > 1 && t + 1 < steps)
                stepAt<(K > 1 ? 1 : 0)>(t + 1);
            if (K > 2 && t + 2 < steps)
                stepAt<(K > 2 ? 2 : 0)>(t + 2);
        }
    }
};

// Factored: whether every section's b0, and the products of them that scale the sections'
// values (from the start of each pair), keep those values well inside the range of a double.
template <int N1, int N2>
bool factorsFit(const double* coefficients)
{
    constexpr int kRow = Arbel::CascadePipelineJob::kMaxLanes;
    constexpr int S = 2 * (N1 + N2);
    double product[2] = {1.0, 1.0};
    for (int j = 0; j < S; ++j)
        for (int c = 0; c < 2; ++c) {
            const int l = 2 * j + c;
            const double b0 = coefficients[l];
            if (!(b0 > 1e-30 || b0 < -1e-30) || !(b0 < 1e30 && b0 > -1e30))
                return false;
            for (int r = 1; r < 5; ++r)
                if (!(coefficients[r * kRow + l] - coefficients[r * kRow + l] == 0.0))
                    return false;
            product[c] = (N2 > 0 && j == 2 * N1 ? 1.0 : product[c]) * b0;
            if (!(product[c] > 1e-250 || product[c] < -1e-250) || !(product[c] < 1e250 && product[c] > -1e250))
                return false;
        }
    return true;
}

template <int N1, int N2, int K>
bool runPipeline(const Arbel::CascadePipelineJob& job)
{
    static_assert(K >= 1 && K <= 3, "one to three steps between sections");
    using L = Lanes;
    using Lay = Layout<N1, N2>;
    constexpr int V = Lay::V;
    constexpr int W = L::kWidth;
    constexpr int kRow = Arbel::CascadePipelineJob::kMaxLanes;
    static_assert(2 * Lay::S <= kRow, "the job's rows hold every section");
    static_assert(Lay::kLanes <= kRow, "the laid-out rows hold every lane");
    Pipeline<Lay, K> p;
    // The job's lanes (2 j + channel for section j) in the layout's; 1e-19 in the offset lanes of
    // the sections that take an offset, -0 (which adds nothing, also to a zero) elsewhere.
    // Factored: row 0 holds the product of b0 of the section and those before it in its pair
    // (1 in idle lanes), rows 1 and 2 b1 / b0 and b2 / b0, the offsets are divided by the
    // product before the section.
    double* const rows = job.laidOut;
    if (!job.laidOutValid) {
        if (kFactored && !factorsFit<N1, N2>(job.coefficients))
            return false;
        for (int r = 0; r < 5; ++r)
            for (int l = 0; l < Lay::kLanes; ++l)
                rows[r * kRow + l] = kFactored && r == 0 ? 1.0 : 0.0;
        for (int l = 0; l < Lay::kLanes; ++l)
            rows[5 * kRow + l] = -0.0;
        double before[2] = {1.0, 1.0};
        for (int j = 0; j < Lay::S; ++j)
            for (int c = 0; c < 2; ++c) {
                const int l = Lay::lane(j) + c;
                for (int r = 0; r < 5; ++r)
                    rows[r * kRow + l] = job.coefficients[r * kRow + 2 * j + c];
                if (Lay::offsetBefore(j))
                    rows[5 * kRow + l] = 1e-19;
                if constexpr (kFactored) {
                    if (N2 > 0 && j == 2 * N1)
                        before[c] = 1.0;
                    const double b0 = rows[l];
                    rows[1 * kRow + l] /= b0;
                    rows[2 * kRow + l] /= b0;
                    if (Lay::offsetBefore(j))
                        rows[5 * kRow + l] = 1e-19 / before[c];
                    before[c] *= b0;
                    rows[l] = before[c];
                }
            }
    }
    alignas(64) double memory[2][Lay::kLanes];
    for (int m = 0; m < 2; ++m)
        for (int l = 0; l < Lay::kLanes; ++l)
            memory[m][l] = 0.0;
    for (int j = 0; j < Lay::S; ++j)
        for (int c = 0; c < 2; ++c) {
            memory[0][Lay::lane(j) + c] = job.memory1[2 * j + c];
            memory[1][Lay::lane(j) + c] = job.memory2[2 * j + c];
        }
    for (int v = 0; v < V; ++v) {
        p.s.b0[v] = L::load(rows + 0 * kRow + v * W);
        p.s.b1[v] = L::load(rows + 1 * kRow + v * W);
        p.s.b2[v] = L::load(rows + 2 * kRow + v * W);
        p.s.a1[v] = L::load(rows + 3 * kRow + v * W);
        p.s.a2[v] = L::load(rows + 4 * kRow + v * W);
        p.s.offset[v] = L::load(rows + 5 * kRow + v * W);
        p.s.s1[v] = L::load(memory[0] + v * W);
        p.s.s2[v] = L::load(memory[1] + v * W);
        if constexpr (kFactored) {
            p.s.s1[v] = L::div(p.s.s1[v], p.s.b0[v]);
            p.s.s2[v] = L::div(p.s.s2[v], p.s.b0[v]);
        }
        for (int k = 0; k < K; ++k)
            p.s.y[k][v] = L::zero();
    }
    if constexpr (kFactored) {
        // The second pair's first section takes the product of the first pair's b0s back.
        alignas(64) double scale[Lay::kLanes];
        for (int l = 0; l < Lay::kLanes; ++l)
            scale[l] = 1.0;
        if (N2 > 0)
            for (int c = 0; c < 2; ++c)
                scale[Lay::lane(2 * N1) + c] = rows[Lay::lane(2 * N1 - 1) + c];
        p.s.roundScale = L::load(scale + (N2 > 0 ? (2 * N1) % V : 0) * W);
        p.s.outScale = _mm_loadu_pd(rows + Lay::lane(Lay::S - 1));
    }
    p.inLeft = job.inLeft;
    p.inRight = job.inRight;
    p.outLeft = job.outLeft;
    p.outRight = job.outRight;
    p.n = job.count;
    p.run();
    for (int v = 0; v < V; ++v) {
        if constexpr (kFactored) {
            p.s.s1[v] = L::mul(p.s.s1[v], p.s.b0[v]);
            p.s.s2[v] = L::mul(p.s.s2[v], p.s.b0[v]);
        }
        L::store(memory[0] + v * W, p.s.s1[v]);
        L::store(memory[1] + v * W, p.s.s2[v]);
    }
    for (int j = 0; j < Lay::S; ++j)
        for (int c = 0; c < 2; ++c) {
            job.memory1[2 * j + c] = memory[0][Lay::lane(j) + c];
            job.memory2[2 * j + c] = memory[1][Lay::lane(j) + c];
        }
    return true;
}

// The entry of one form: every layout the job can name; false for any other.
template <int K>
bool runAnyPipeline(const Arbel::CascadePipelineJob& job)
{
    if (job.firstStages < 1 || job.secondStages < 0 || job.secondStages >= 8)
        return false;
    switch (job.firstStages * 8 + job.secondStages) {
    case 1 * 8: return runPipeline<1, 0, K>(job);
    case 2 * 8: return runPipeline<2, 0, K>(job);
    case 3 * 8: return runPipeline<3, 0, K>(job);
    case 4 * 8: return runPipeline<4, 0, K>(job);
    case 5 * 8: return runPipeline<5, 0, K>(job);
    case 6 * 8: return runPipeline<6, 0, K>(job);
#define ARBEL_PIPELINE_SERIES(a)                                                                   \
    case a * 8 + 1: return runPipeline<a, 1, K>(job);                                        \
    case a * 8 + 2: return runPipeline<a, 2, K>(job);                                        \
    case a * 8 + 3: return runPipeline<a, 3, K>(job);                                        \
    case a * 8 + 4: return runPipeline<a, 4, K>(job);
        ARBEL_PIPELINE_SERIES(1)
        ARBEL_PIPELINE_SERIES(2)
        ARBEL_PIPELINE_SERIES(3)
        ARBEL_PIPELINE_SERIES(4)
#undef ARBEL_PIPELINE_SERIES
    default: return false;
    }
}
