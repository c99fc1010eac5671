/*
 * Blends one source pixel into one blue-green-red-alpha destination pixel, in place, for each
 * compositing operator. Callers pick a function from kTable by blend mode; most entries are AGG's
 * own templates, and the functions defined here fill the remaining slots. Source-over and plus
 * work on bytes, while the other local operators go through Px, with components in 0..1, and round
 * back to bytes in store. blend_pix_pre_exact stands outside the table and has its own rounding,
 * so its results can differ from srcOver by one.
 */
#include "sulvex/gui/draw/CompOps.h"

#include <agg_pixfmt_rgba.h>

#include <algorithm>

namespace agg
{

namespace
{
typedef rgba8 C;
typedef order_bgra O;
enum { R = O::R, G = O::G, B = O::B, A = O::A };

// Rounds up, so cover 255 returns v unchanged (200 gives 51255 >> 8 = 200) and a non-zero v under
// non-zero cover never drops to 0.
inline unsigned scaleByCover(unsigned v, unsigned cover) { return (v * cover + 255) >> 8; }
inline int8u clampByte(int v) { return int8u(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Dca' = Sca + Dca.(1 - Sa); Da' = Sa + Da - Sa.Da
void srcOver(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    unsigned sr = r, sg = g, sb = b, sa = a;
    if (cover < 255)
    {
        sr = scaleByCover(sr, cover);
        sg = scaleByCover(sg, cover);
        sb = scaleByCover(sb, cover);
        sa = scaleByCover(sa, cover);
    }
    // With sa 0 the destination factor is 255, and the round-up gives every byte back unchanged;
    // with sa 255 it is 0 and the destination vanishes. The clamp matters only for a source colour
    // larger than its alpha, since otherwise the sum stays within 255.
    const unsigned s1a = 255 - sa;
    p[R] = clampByte(int(sr + ((p[R] * s1a + 255) >> 8)));
    p[G] = clampByte(int(sg + ((p[G] * s1a + 255) >> 8)));
    p[B] = clampByte(int(sb + ((p[B] * s1a + 255) >> 8)));
    // An opaque destination stays opaque: sa 128 over 255 gives 128 + 255 - 128 = 255.
    p[A] = clampByte(int(sa + p[A] - ((sa * p[A] + 255) >> 8)));
}

// Dca' = Sca + Dca; Da' = Sa + Da, each limited to 255.
void plus(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    unsigned sr = r, sg = g, sb = b, sa = a;
    if (cover < 255)
    {
        sr = scaleByCover(sr, cover);
        sg = scaleByCover(sg, cover);
        sb = scaleByCover(sb, cover);
        sa = scaleByCover(sa, cover);
    }
    p[R] = int8u(std::min(255u, p[R] + sr));
    p[G] = int8u(std::min(255u, p[G] + sg));
    p[B] = int8u(std::min(255u, p[B] + sb));
    p[A] = int8u(std::min(255u, p[A] + sa));
}

struct Px
{
    double r, g, b, a;
};

inline Px source(int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    // Coverage scales alpha together with the colours, so the source stays premultiplied and
    // partial coverage acts as a fainter source.
    const double k = cover / 255.0;
    return Px{r / 255.0 * k, g / 255.0 * k, b / 255.0 * k, a / 255.0 * k};
}

inline Px dest(const int8u* p) { return Px{p[R] / 255.0, p[G] / 255.0, p[B] / 255.0, p[A] / 255.0}; }

inline int8u toByte(double v)
{
    // The limit comes before the cast because converting an out-of-range double to a byte is
    // undefined. Adding 0.5 rounds to nearest, so a byte that went through dest unmodified returns
    // as the same byte.
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return int8u(v * 255.0 + 0.5);
}

inline void store(int8u* p, const Px& d)
{
    p[R] = toByte(d.r);
    p[G] = toByte(d.g);
    p[B] = toByte(d.b);
    p[A] = toByte(d.a);
}

// Dca' = Sca.Da + Dca.(1 - Sa); Da' = Da
void srcAtop(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    const Px s = source(r, g, b, a, cover);
    Px d = dest(p);
    const double s1a = 1.0 - s.a;
    // Scaling by d.a confines the source to what is already there: on a fully transparent pixel it
    // adds nothing.
    d.r = s.r * d.a + d.r * s1a;
    d.g = s.g * d.a + d.g * s1a;
    d.b = s.b * d.a + d.b * s1a;
    store(p, d);
}

// Dca' = (Dca - Da/2).(2.Sca - Sa + 1) + Da/2, limited to 0..Da; Da' = Da
void contrast(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    const Px s = source(r, g, b, a, cover);
    Px d = dest(p);
    const double d2a = d.a / 2.0;
    auto ch = [&](double dca, double sca) {
        // For an opaque pixel and source, a source of 0.5 gives factor 1 and no change, 1.0
        // doubles the distance from the middle (0.75 becomes 1.0), and 0 flattens to 0.5.
        const double v = (dca - d2a) * (2.0 * sca - s.a + 1.0) + d2a;
        return std::max(0.0, std::min(d.a, v));
    };
    d.r = ch(d.r, s.r);
    d.g = ch(d.g, s.g);
    d.b = ch(d.b, s.b);
    store(p, d);
}

// Dca' = (Da - Dca).Sa + Dca.(1 - Sa); Da' = Sa + Da - Sa.Da
void invert(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    const Px s = source(r, g, b, a, cover);
    if (s.a <= 0.0) return;
    Px d = dest(p);
    const double s1a = 1.0 - s.a;
    // Only the source alpha counts here; its colour is ignored. At alpha 1 an opaque 0.2 becomes
    // 0.8, at alpha 0.5 it becomes 0.5. The colours need the old d.a, so alpha is updated last.
    d.r = (d.a - d.r) * s.a + d.r * s1a;
    d.g = (d.a - d.g) * s.a + d.g * s1a;
    d.b = (d.a - d.b) * s.a + d.b * s1a;
    d.a = s.a + d.a - s.a * d.a;
    store(p, d);
}

// Dca' = (Da - Dca).Sca + Dca.(1 - Sa); Da' = Sa + Da - Sa.Da
void invertRgb(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover)
{
    const Px s = source(r, g, b, a, cover);
    if (s.a <= 0.0) return;
    Px d = dest(p);
    const double s1a = 1.0 - s.a;
    // Each channel is inverted by its own source colour: opaque white acts like invert, while
    // opaque black gives black.
    d.r = (d.a - d.r) * s.r + d.r * s1a;
    d.g = (d.a - d.g) * s.g + d.g * s1a;
    d.b = (d.a - d.b) * s.b + d.b * s1a;
    d.a = s.a + d.a - s.a * d.a;
    store(p, d);
}

// The position is the blend mode, so entries must not be reordered: srcOver is 3, srcAtop 9, plus
// 12, and the last three are 25 to 27. A missing entry would leave a null pointer at the end.
const comp_op_func_bgra kTable[comp_op_count_bgra] = {
    comp_op_rgba_clear<C, O>::blend_pix,
    comp_op_rgba_src<C, O>::blend_pix,
    comp_op_rgba_dst<C, O>::blend_pix,
    srcOver,
    comp_op_rgba_dst_over<C, O>::blend_pix,
    comp_op_rgba_src_in<C, O>::blend_pix,
    comp_op_rgba_dst_in<C, O>::blend_pix,
    comp_op_rgba_src_out<C, O>::blend_pix,
    comp_op_rgba_dst_out<C, O>::blend_pix,
    srcAtop,
    comp_op_rgba_dst_atop<C, O>::blend_pix,
    comp_op_rgba_xor<C, O>::blend_pix,
    plus,
    comp_op_rgba_minus<C, O>::blend_pix,
    comp_op_rgba_multiply<C, O>::blend_pix,
    comp_op_rgba_screen<C, O>::blend_pix,
    comp_op_rgba_overlay<C, O>::blend_pix,
    comp_op_rgba_darken<C, O>::blend_pix,
    comp_op_rgba_lighten<C, O>::blend_pix,
    comp_op_rgba_color_dodge<C, O>::blend_pix,
    comp_op_rgba_color_burn<C, O>::blend_pix,
    comp_op_rgba_hard_light<C, O>::blend_pix,
    comp_op_rgba_soft_light<C, O>::blend_pix,
    comp_op_rgba_difference<C, O>::blend_pix,
    comp_op_rgba_exclusion<C, O>::blend_pix,
    contrast,
    invert,
    invertRgb,
};
} // namespace

const comp_op_func_bgra* comp_op_table_bgra() { return kTable; }

void blend_pix_pre_exact(int8u* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover)
{
    if (a == 0) return;
    unsigned e = a;
    // Below full cover e reaches at most (255 * 255) >> 8 = 254, so the plain copy below is taken
    // only for alpha 255 at cover 255.
    if (cover < 255) e = (a * (cover + 1)) >> 8;
    if (e >= 255)
    {
        p[R] = int8u(r);
        p[G] = int8u(g);
        p[B] = int8u(b);
        p[A] = 255;
        return;
    }
    const unsigned da = p[A];
    if (cover >= 255)
    {
        // This shift truncates where srcOver rounds up: 128 at alpha 128 over 255 gives 128 + 126
        // = 254, not 255.
        const unsigned s1a = 255 - a;
        p[R] = clampByte(int(r + ((p[R] * s1a) >> 8)));
        p[G] = clampByte(int(g + ((p[G] * s1a) >> 8)));
        p[B] = clampByte(int(b + ((p[B] * s1a) >> 8)));
    }
    else
    {
        const unsigned s1e = 255 - e;
        const unsigned k1 = cover + 1;
        // Both products are summed before the one shift, so the fraction is lost only once. Opaque
        // 255 at cover 127 over 0 gives (255 * 128) >> 8 = 127.
        p[R] = clampByte(int((p[R] * s1e + r * k1) >> 8));
        p[G] = clampByte(int((p[G] * s1e + g * k1) >> 8));
        p[B] = clampByte(int((p[B] * s1e + b * k1) >> 8));
    }
    p[A] = int8u(255 - (((255 - e) * (255 - da)) >> 8));
}

} // namespace agg
