#pragma once
// FreeType font engine for the canvas's glyph cache (agg::font_cache_manager). It keeps a small
// pool of open faces and prepares one glyph at a time as a FreeType monochrome bitmap, as grey
// coverage rasterised by AGG, as LCD coverage at three sub-pixels per pixel (with the storage's
// energy filter), or as the outline itself. Faux weight (horizontal-only emboldening), condense
// (horizontal compression) and interval (extra advance) act on the outline before rasterising.
// Main (drawing) thread only.

#include "sulvex/gui/draw/scanline_storage_lcd.h"

#include <agg_basics.h>
#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_font_cache_manager.h>
#include <agg_path_storage_integer.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_storage_bin.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

namespace agg
{

enum glyph_ft2_hining
{
    glyph_ft2_hining_none = 0,
    glyph_ft2_hining_native = 1,
    glyph_ft2_hining_auto = 2
};

enum glyph_ft2_lcd_type
{
    glyph_ft2_lcd_mono = 0,
    glyph_ft2_lcd_gray = 1,
    glyph_ft2_lcd_lcd = 2,
    glyph_ft2_lcd_outline = 3
};

class font_engine_ft2_lcd
{
public:
    typedef serialized_scanlines_adaptor_aa<int8u> gray8_adaptor_type;
    typedef serialized_scanlines_adaptor_bin mono_adaptor_type;
    typedef serialized_integer_path_adaptor<int32, 6> path_adaptor_type;

    explicit font_engine_ft2_lcd(unsigned max_faces = 32);
    ~font_engine_ft2_lcd();
    font_engine_ft2_lcd(const font_engine_ft2_lcd&) = delete;
    font_engine_ft2_lcd& operator=(const font_engine_ft2_lcd&) = delete;

    // Makes the named face current, opening it from the bytes (or, without bytes, from the name
    // as a file path) unless it is already pooled. The bytes must outlive the face.
    bool load_font(const char* name, unsigned face_index, glyph_ft2_lcd_type ren_type,
                   const char* font_mem = nullptr, long font_mem_size = 0);

    bool height(double h);
    bool width(double w);
    void hinting(glyph_ft2_hining h);
    void flip_y(bool flip);
    void condense(double c);
    void interval(double i);
    void faux_weight(double w);

    double height() const { return m_height / 64.0; }
    double width() const { return m_width / 64.0; }
    glyph_ft2_hining hinting() const { return m_hinting; }
    bool flip_y() const { return m_flip_y; }
    double condense() const { return m_condense; }
    double interval() const { return m_interval; }
    double faux_weight() const { return m_faux_weight; }
    glyph_ft2_lcd_type glyph_rendering() const { return m_glyph_rendering; }

    double ascender() const;
    bool has_face() const { return m_cur_face != nullptr; }
    int last_error() const { return m_last_error; }
    unsigned num_faces() const { return m_num_faces; }
    const char* face_name(unsigned i) const
    {
        return i < m_num_faces ? m_face_names[i]->c_str() : nullptr;
    }
    const char* name() const { return m_name; }

    // Glyph cache interface.
    const char* font_signature() const { return m_signature.c_str(); }
    int change_stamp() const { return m_change_stamp; }
    bool prepare_glyph(unsigned glyph_code);
    unsigned glyph_index() const { return m_glyph_index; }
    unsigned data_size() const { return m_data_size; }
    glyph_data_type data_type() const { return m_data_type; }
    const rect_i& bounds() const { return m_bounds; }
    double advance_x() const { return m_advance_x; }
    double advance_y() const { return m_advance_y; }
    void write_glyph_to(int8u* data) const;
    bool add_kerning(unsigned first, unsigned second, double* x, double* y);

    // Horizontal over-size factor of LCD glyphs: the canvas sets the character width to
    // 3 x this x the pixel height and divides each LCD advance by it.
    double m_lcd_x_scale;

private:
    void update_signature();
    int find_face(const char* name) const;
    bool set_pixel_size();
    bool decompose_outline(const FT_Outline& outline);
    void decompose_mono_bitmap(const FT_Bitmap& bitmap, int x, int y);

    typedef path_storage_integer<int32, 6> path_type;
    typedef conv_transform<path_type, trans_affine> pre_transform_type;
    typedef conv_curve<pre_transform_type> curve_type;
    typedef conv_contour<curve_type> contour_type;
    typedef conv_transform<contour_type, trans_affine> post_transform_type;

    int m_change_stamp;
    int m_last_error;
    const char* m_name;
    unsigned m_face_index;
    unsigned m_char_map;
    std::string m_signature;
    unsigned m_height;
    unsigned m_width;
    glyph_ft2_hining m_hinting;
    bool m_flip_y;
    bool m_library_initialized;
    FT_Library m_library;
    std::vector<FT_Face> m_faces;
    std::vector<std::unique_ptr<std::string>> m_face_names;
    unsigned m_num_faces;
    unsigned m_max_faces;
    FT_Face m_cur_face;
    int m_resolution;
    glyph_ft2_lcd_type m_glyph_rendering;
    unsigned m_glyph_index;
    unsigned m_data_size;
    glyph_data_type m_data_type;
    rect_i m_bounds;
    double m_advance_x;
    double m_advance_y;
    trans_affine m_affine;
    double m_faux_weight;
    double m_interval;
    double m_condense;

    path_type m_path;
    bool m_contour_active;
    double m_x_scale;
    trans_affine m_pre_mtx;
    trans_affine m_post_mtx;
    pre_transform_type m_pre;
    curve_type m_curves;
    contour_type m_contour;
    post_transform_type m_post;
    scanline_u8 m_scanline_aa;
    scanline_bin m_scanline_bin;
    scanline_storage_lcd m_scanlines_aa;
    scanline_storage_bin m_scanlines_bin;
    rasterizer_scanline_aa<> m_rasterizer;
};

} // namespace agg
