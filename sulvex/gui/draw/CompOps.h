#pragma once
// The canvas's compositing operators and its integer blenders.
//
// Blend modes 0..27 index compOpTable() in this order: clear, src, dst, src_over, dst_over,
// src_in, dst_in, src_out, dst_out, src_atop, dst_atop, xor, plus, minus, multiply, screen,
// overlay, darken, lighten, color_dodge, color_burn, hard_light, soft_light, difference,
// exclusion, contrast, invert, invert_rgb. Every operator takes a premultiplied source and a
// coverage. Source-over and plus, the two the toolkit draws with, and the straight-alpha blender
// use exact integer formulas (byte results with >> 8 arithmetic) so that renderings are the same
// on every build.

#include <agg_basics.h>
#include <agg_color_rgba.h>

namespace agg
{

typedef void (*comp_op_func_bgra)(int8u* p, int8u r, int8u g, int8u b, int8u a, cover_type cover);

enum { comp_op_count_bgra = 28 };

// The 28 operators on blue-green-red-alpha pixels, indexed by blend mode.
const comp_op_func_bgra* comp_op_table_bgra();

// Straight (non-premultiplied) colour over a pixel, integer formula:
// alpha' = (alpha x (cover + 1)) >> 8; each colour byte d becomes ((c - d) x alpha' + d x 256) >> 8,
// the alpha byte da becomes alpha' + da - ((alpha' x da + 255) >> 8).
struct blender_rgba_exact
{
    typedef rgba8 color_type;
    typedef order_bgra order_type;
    typedef int8u value_type;
    typedef unsigned calc_type;

    static void blend_pix(int8u* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha,
                          unsigned cover)
    {
        blend_pix(p, cr, cg, cb, (alpha * (cover + 1)) >> 8);
    }

    static void blend_pix(int8u* p, unsigned cr, unsigned cg, unsigned cb, unsigned alpha)
    {
        const int a = int(alpha);
        p[order_bgra::R] = int8u(((int(cr) - p[order_bgra::R]) * a + (p[order_bgra::R] << 8)) >> 8);
        p[order_bgra::G] = int8u(((int(cg) - p[order_bgra::G]) * a + (p[order_bgra::G] << 8)) >> 8);
        p[order_bgra::B] = int8u(((int(cb) - p[order_bgra::B]) * a + (p[order_bgra::B] << 8)) >> 8);
        const unsigned da = p[order_bgra::A];
        p[order_bgra::A] = int8u((alpha + da) - ((alpha * da + 255) >> 8));
    }
};

// Premultiplied source over a pixel, integer formula (used for images):
// cover 255: s + ((d x (255 - a)) >> 8) for colours, 255 - (((255 - a) x (255 - da)) >> 8) for alpha;
// cover k < 255: e = (a x (k + 1)) >> 8, colours (d x (255 - e) + s x (k + 1)) >> 8,
// alpha 255 - (((255 - e) x (255 - da)) >> 8). A resulting alpha of 255 copies the source.
void blend_pix_pre_exact(int8u* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover);

// Premultiplies a straight colour and applies operator op: the compositing pixel format's blender.
struct comp_op_adaptor_bgra
{
    typedef rgba8 color_type;
    typedef order_bgra order_type;
    typedef int8u value_type;
    typedef unsigned calc_type;

    static void blend_pix(unsigned op, int8u* p, unsigned r, unsigned g, unsigned b, unsigned a,
                          unsigned cover)
    {
        comp_op_table_bgra()[op](p, int8u((r * a + 255) >> 8), int8u((g * a + 255) >> 8),
                                 int8u((b * a + 255) >> 8), int8u(a), cover_type(cover));
    }
};

// Applies operator op to an already premultiplied colour.
struct comp_op_adaptor_bgra_pre
{
    typedef rgba8 color_type;
    typedef order_bgra order_type;
    typedef int8u value_type;
    typedef unsigned calc_type;

    static void blend_pix(unsigned op, int8u* p, unsigned r, unsigned g, unsigned b, unsigned a,
                          unsigned cover)
    {
        comp_op_table_bgra()[op](p, int8u(r), int8u(g), int8u(b), int8u(a), cover_type(cover));
    }
};

// The premultiplied alpha-blend pixel format's blender, on the integer formula above.
struct blender_rgba_pre_exact
{
    typedef rgba8 color_type;
    typedef order_bgra order_type;
    typedef int8u value_type;
    typedef unsigned calc_type;

    static void blend_pix(int8u* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned cover)
    {
        blend_pix_pre_exact(p, r, g, b, a, cover);
    }
    static void blend_pix(int8u* p, unsigned r, unsigned g, unsigned b, unsigned a)
    {
        blend_pix_pre_exact(p, r, g, b, a, 255);
    }
};

} // namespace agg
