/*
 * Turns characters into glyph data through FreeType. load_font picks or opens a face, the setters
 * fix size, hinting and spacing, prepare_glyph builds one glyph as grey or LCD coverage, a
 * monochrome bitmap or an outline, and write_glyph_to serializes it. The result lives in members
 * that the next prepare_glyph overwrites, so it has to be written out before that. For coverage,
 * the outline runs from m_path through scaling, curve flattening and an optional contour into the
 * rasterizer. While a face is selected, each setter also renews the signature and the change
 * stamp.
 */
#include "sulvex/gui/draw/font_engine_ft2_lcd.h"

#include <agg_renderer_scanline.h>

#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstring>

namespace agg
{

namespace
{
const double kCurveApproximationScale = 4.0;
// A contour narrower than this is not worth offsetting.
const double kMinContourWidth = 0.0625;
// The outline is stretched vertically by this much around the contour offset so that faux weight
// grows the glyph horizontally only.
const double kContourYStretch = 100.0;

inline int32 toInt26p6(double v) { return int32(v * 64.0 + 0.5); }

// Travels through FreeType as the user pointer of the callbacks below. It borrows the path and the
// matrix and lives only for one decompose_outline call.
struct OutlineSink
{
    path_storage_integer<int32, 6>* path;
    const trans_affine* mtx;
    bool flip;

    void point(const FT_Vector* v, int32& x, int32& y) const
    {
        double dx = v->x / 64.0;
        double dy = v->y / 64.0;
        if (flip) dy = -dy;
        mtx->transform(&dx, &dy);
        x = toInt26p6(dx);
        y = toInt26p6(dy);
    }
};

// Returning 0 lets FreeType go on with the outline; another value would stop the walk. The other
// three callbacks follow the same rule.
int outlineMoveTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    int32 x, y;
    s->point(to, x, y);
    s->path->move_to(x, y);
    return 0;
}

int outlineLineTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    int32 x, y;
    s->point(to, x, y);
    s->path->line_to(x, y);
    return 0;
}

int outlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    int32 cx, cy, x, y;
    s->point(control, cx, cy);
    s->point(to, x, y);
    s->path->curve3(cx, cy, x, y);
    return 0;
}

int outlineCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    int32 x1, y1, x2, y2, x, y;
    s->point(c1, x1, y1);
    s->point(c2, x2, y2);
    s->point(to, x, y);
    s->path->curve4(x1, y1, x2, y2, x, y);
    return 0;
}

template <class... Args> std::string format(const char* fmt, Args... args)
{
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    if (n <= 0) return std::string();
    std::string s(size_t(n) + 1, '\0');
    std::snprintf(&s[0], s.size(), fmt, args...);
    s.resize(size_t(n));
    return s;
}
} // namespace

// The converters refer to m_path, to each other and to the two matrices, so prepare_glyph can
// assign new matrix values without rebuilding the chain. A max_faces of 0 becomes 1, so load_font
// always has a slot to fill.
font_engine_ft2_lcd::font_engine_ft2_lcd(unsigned max_faces)
    : m_lcd_x_scale(5.0),
      m_change_stamp(0),
      m_last_error(0),
      m_name(nullptr),
      m_face_index(0),
      m_char_map(0),
      m_height(0),
      m_width(0),
      m_hinting(glyph_ft2_hining_auto),
      m_flip_y(false),
      m_library_initialized(false),
      m_library(nullptr),
      m_num_faces(0),
      m_max_faces(max_faces == 0 ? 1 : max_faces),
      m_cur_face(nullptr),
      m_resolution(0),
      m_glyph_rendering(glyph_ft2_lcd_lcd),
      m_glyph_index(0),
      m_data_size(0),
      m_data_type(glyph_data_invalid),
      m_bounds(1, 1, 0, 0),
      m_advance_x(0.0),
      m_advance_y(0.0),
      m_faux_weight(0.0),
      m_interval(0.0),
      m_condense(1.0),
      m_contour_active(false),
      m_x_scale(1.0),
      m_pre(m_path, m_pre_mtx),
      m_curves(m_pre),
      m_contour(m_curves),
      m_post(m_contour, m_post_mtx)
{
    m_curves.approximation_scale(kCurveApproximationScale);
    // prepare_glyph picks the sign of the contour width from the outline's winding, so the
    // converter must not decide it as well.
    m_contour.auto_detect_orientation(false);
    m_rasterizer.filling_rule(fill_non_zero);
    m_last_error = FT_Init_FreeType(&m_library);
    m_library_initialized = (m_last_error == 0);
}

font_engine_ft2_lcd::~font_engine_ft2_lcd()
{
    for (FT_Face face : m_faces) FT_Done_Face(face);
    if (m_library_initialized) FT_Done_FreeType(m_library);
}

int font_engine_ft2_lcd::find_face(const char* name) const
{
    for (unsigned i = 0; i < m_num_faces; ++i)
        if (*m_face_names[i] == name) return int(i);
    return -1;
}

bool font_engine_ft2_lcd::load_font(const char* name, unsigned face_index,
                                    glyph_ft2_lcd_type ren_type, const char* font_mem,
                                    long font_mem_size)
{
    if (!m_library_initialized) return false;
    if (name == nullptr)
    {
        m_cur_face = nullptr;
        m_name = nullptr;
        return false;
    }
    m_last_error = 0;
    const int idx = find_face(name);
    if (idx >= 0)
    {
        m_cur_face = m_faces[unsigned(idx)];
        m_name = m_face_names[unsigned(idx)]->c_str();
    }
    else
    {
        // At the limit the face opened earliest goes, however recently it was used. m_cur_face may
        // point to it for a moment, but both outcomes below set it anew.
        if (m_num_faces >= m_max_faces)
        {
            FT_Done_Face(m_faces.front());
            m_faces.erase(m_faces.begin());
            m_face_names.erase(m_face_names.begin());
            m_num_faces = m_max_faces - 1;
        }
        FT_Face face = nullptr;
        // FreeType reads from font_mem without copying it, so the block must outlive the face,
        // which may stay open until the destructor.
        if (font_mem && font_mem_size > 0)
            m_last_error = FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(font_mem),
                                              FT_Long(font_mem_size), FT_Long(face_index), &face);
        else
            m_last_error = FT_New_Face(m_library, name, FT_Long(face_index), &face);
        if (m_last_error != 0)
        {
            m_cur_face = nullptr;
            m_name = nullptr;
            return false;
        }
        m_faces.push_back(face);
        // Each string sits in its own allocation, so m_name stays valid when the vector grows or
        // shifts its entries.
        m_face_names.push_back(std::make_unique<std::string>(name));
        ++m_num_faces;
        m_cur_face = face;
        m_name = m_face_names.back()->c_str();
    }
    m_face_index = face_index;
    m_glyph_rendering = ren_type;
    update_signature();
    return true;
}

bool font_engine_ft2_lcd::set_pixel_size()
{
    // Sizes are kept in 64ths but passed on in whole pixels: 12.7 is stored as 812 and becomes 12.
    m_last_error = FT_Set_Pixel_Sizes(m_cur_face, m_width >> 6, m_height >> 6);
    return true;
}

bool font_engine_ft2_lcd::height(double h)
{
    // The upper limit keeps h * 64 within 32 unsigned bits (4.0e7 * 64 is 2.56e9); NaN, negative
    // and larger values become 0. The size is stored even without a face, but load_font does not
    // apply it, so it must be set again after a load.
    m_height = h > 0.0 && h < 4.0e7 ? unsigned(h * 64.0) : 0u;
    if (!m_cur_face) return false;
    set_pixel_size();
    update_signature();
    return true;
}

bool font_engine_ft2_lcd::width(double w)
{
    m_width = w > 0.0 && w < 4.0e7 ? unsigned(w * 64.0) : 0u;
    if (!m_cur_face) return false;
    set_pixel_size();
    update_signature();
    return true;
}

void font_engine_ft2_lcd::hinting(glyph_ft2_hining h)
{
    m_hinting = h;
    if (m_cur_face) update_signature();
}

void font_engine_ft2_lcd::flip_y(bool flip)
{
    m_flip_y = flip;
    if (m_cur_face) update_signature();
}

void font_engine_ft2_lcd::condense(double c)
{
    m_condense = c;
    if (m_cur_face) update_signature();
}

void font_engine_ft2_lcd::interval(double i)
{
    m_interval = i;
    if (m_cur_face) update_signature();
}

void font_engine_ft2_lcd::faux_weight(double w)
{
    m_faux_weight = w;
    if (m_cur_face) update_signature();
}

double font_engine_ft2_lcd::ascender() const
{
    if (!m_cur_face || m_cur_face->height == 0) return 0.0;
    // Scales font units by the line height: an ascender of 1900 and a face height of 2400 give 9.5
    // at a size of 12.
    return m_cur_face->ascender * height() / m_cur_face->height;
}

// Writes the face name and the glyph settings into one string, so a new setting that changes
// glyphs has to be added here. Without a face nothing changes, the stamp included.
void font_engine_ft2_lcd::update_signature()
{
    if (!m_cur_face || !m_name) return;
    double m[6];
    m_affine.store_to(m);
    m_signature = format("%s,%u,%d,%d,%d:%dx%d,%d,%d", m_name, m_char_map, int(m_face_index),
                         int(m_glyph_rendering), m_resolution, int(m_height), int(m_width),
                         int(m_hinting), int(m_flip_y));
    m_signature += format(",%08X%08X%08X%08X%08X%08X", unsigned(int32(m[0] * 65536.0)),
                          unsigned(int32(m[1] * 65536.0)), unsigned(int32(m[2] * 65536.0)),
                          unsigned(int32(m[3] * 65536.0)), unsigned(int32(m[4] * 65536.0)),
                          unsigned(int32(m[5] * 65536.0)));
    m_signature += format(",%f,%f,%f", m_faux_weight, m_interval, m_condense);
    ++m_change_stamp;
}

bool font_engine_ft2_lcd::decompose_outline(const FT_Outline& outline)
{
    FT_Outline_Funcs funcs;
    funcs.move_to = outlineMoveTo;
    funcs.line_to = outlineLineTo;
    funcs.conic_to = outlineConicTo;
    funcs.cubic_to = outlineCubicTo;
    funcs.shift = 0;
    funcs.delta = 0;
    OutlineSink sink{&m_path, &m_affine, m_flip_y};
    FT_Outline copy = outline;
    return FT_Outline_Decompose(&copy, &funcs, &sink) == 0;
}

void font_engine_ft2_lcd::decompose_mono_bitmap(const FT_Bitmap& bitmap, int x, int y)
{
    // Has to come before the early return, so that an empty bitmap leaves empty storage and not
    // the spans of the glyph before.
    m_scanlines_bin.prepare();
    const int rows = int(bitmap.rows);
    const int width = int(bitmap.width);
    if (!bitmap.buffer || rows <= 0 || width <= 0) return;
    m_scanline_bin.reset(x, x + width);
    const int pitch = bitmap.pitch;
    for (int r = 0; r < rows; ++r)
    {
        const unsigned char* row =
            pitch >= 0 ? bitmap.buffer + r * pitch : bitmap.buffer + (rows - 1 - r) * -pitch;
        m_scanline_bin.reset_spans();
        // The leftmost pixel is the highest bit: column 10 is tested in byte 1 with mask 0x20.
        for (int j = 0; j < width; ++j)
            if (row[j >> 3] & (0x80 >> (j & 7))) m_scanline_bin.add_cell(x + j, cover_full);
        // Row r counts from the top of the bitmap; y is the top row's position.
        const int yy = m_flip_y ? y + r : y - r - 1;
        if (m_scanline_bin.num_spans())
        {
            m_scanline_bin.finalize(yy);
            m_scanlines_bin.render(m_scanline_bin);
        }
    }
}

bool font_engine_ft2_lcd::prepare_glyph(unsigned glyph_code)
{
    if (!m_cur_face) return false;
    m_glyph_index = FT_Get_Char_Index(m_cur_face, glyph_code);
    FT_Int32 flags = FT_LOAD_NO_HINTING;
    if (m_hinting == glyph_ft2_hining_native) flags = FT_LOAD_DEFAULT;
    else if (m_hinting == glyph_ft2_hining_auto) flags = FT_LOAD_FORCE_AUTOHINT;
    m_last_error = FT_Load_Glyph(m_cur_face, m_glyph_index, flags);
    if (m_last_error != 0) return false;
    FT_GlyphSlot slot = m_cur_face->glyph;

    switch (m_glyph_rendering)
    {
    case glyph_ft2_lcd_gray:
    case glyph_ft2_lcd_lcd:
    {
        const bool lcd = m_glyph_rendering == glyph_ft2_lcd_lcd;
        m_rasterizer.reset();
        m_path.remove_all();
        decompose_outline(slot->outline);

        double w = m_faux_weight;
        // Flipping the outline reverses its winding, and FT_OUTLINE_REVERSE_FILL marks outlines
        // wound the other way. Changing the sign when both or neither apply keeps the offset on
        // the same side of the shape.
        if (m_flip_y == ((slot->outline.flags & FT_OUTLINE_REVERSE_FILL) != 0)) w = -w;
        double extra = m_interval;
        double contourWidth;
        if (lcd)
        {
            // QuarnAGG::font asks for a width enlarged by 3 * m_lcd_x_scale, so the interval is
            // enlarged alike: 1 becomes 15 at a scale of 5. m_x_scale then takes out m_lcd_x_scale
            // and leaves three sub-pixels per pixel.
            extra = m_interval * m_lcd_x_scale * 3.0;
            m_x_scale = 1.0 / (m_lcd_x_scale * m_condense);
            contourWidth = 3.0 * w;
        }
        else
        {
            m_x_scale = 1.0 / m_condense;
            contourWidth = w;
        }
        m_scanlines_aa.lcd_filter(lcd);
        m_contour_active = std::fabs(contourWidth) > kMinContourWidth;
        if (m_contour_active) m_contour.width(contourWidth);

        m_pre_mtx = trans_affine_scaling(m_x_scale, 1.0);
        m_post_mtx = trans_affine();
        if (m_contour_active)
        {
            // An offset of one unit shrinks to 0.01 vertically once m_post_mtx undoes the stretch,
            // while the horizontal offset keeps its full size.
            m_pre_mtx *= trans_affine_scaling(1.0, kContourYStretch);
            m_post_mtx = trans_affine_scaling(1.0, 1.0 / kContourYStretch);
        }
        if (m_contour_active)
            m_rasterizer.add_path(m_post);
        else
            m_rasterizer.add_path(m_curves);

        m_scanlines_aa.prepare();
        render_scanlines(m_rasterizer, m_scanline_aa, m_scanlines_aa);
        m_bounds = rect_i(m_scanlines_aa.min_x(), m_scanlines_aa.min_y(),
                          m_scanlines_aa.max_x() + 1, m_scanlines_aa.max_y() + 1);
        m_data_size = m_scanlines_aa.byte_size();
        m_data_type = glyph_data_gray8;
        // linearHoriAdvance is the unhinted advance in 16.16 fixed point; advance is in 64ths, so
        // 720 means 11.25 pixels.
        m_advance_x = lcd ? slot->linearHoriAdvance / 65536.0 : slot->advance.x / 64.0;
        m_advance_x += extra;
        m_advance_y = slot->advance.y / 64.0;
        m_affine.transform(&m_advance_x, &m_advance_y);
        return true;
    }
    case glyph_ft2_lcd_mono:
    {
        m_last_error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
        if (m_last_error != 0) return false;
        decompose_mono_bitmap(slot->bitmap, slot->bitmap_left,
                              m_flip_y ? -slot->bitmap_top : slot->bitmap_top);
        m_bounds = rect_i(m_scanlines_bin.min_x(), m_scanlines_bin.min_y(),
                          m_scanlines_bin.max_x() + 1, m_scanlines_bin.max_y() + 1);
        m_data_size = m_scanlines_bin.byte_size();
        m_data_type = glyph_data_mono;
        m_advance_x = slot->advance.x / 64.0;
        m_advance_y = slot->advance.y / 64.0;
        return true;
    }
    case glyph_ft2_lcd_outline:
    {
        m_path.remove_all();
        if (!decompose_outline(slot->outline)) return false;
        m_data_type = glyph_data_outline;
        m_data_size = m_path.byte_size();
        const rect_d b = m_path.bounding_rect();
        // Rounds outward so that the box encloses the outline: -0.3 becomes -1 and 10.2 becomes
        // 11.
        m_bounds = rect_i(int(std::floor(b.x1)), int(std::floor(b.y1)), int(std::ceil(b.x2)),
                          int(std::ceil(b.y2)));
        m_advance_x = slot->advance.x / 64.0;
        m_advance_y = slot->advance.y / 64.0;
        m_affine.transform(&m_advance_x, &m_advance_y);
        return true;
    }
    }
    return false;
}

// Writes the glyph prepared last; data must have room for the m_data_size bytes set by
// prepare_glyph.
void font_engine_ft2_lcd::write_glyph_to(int8u* data) const
{
    if (!data || m_data_size == 0) return;
    switch (m_data_type)
    {
    case glyph_data_mono: m_scanlines_bin.serialize(data); break;
    case glyph_data_gray8: m_scanlines_aa.serialize(data); break;
    case glyph_data_outline: m_path.serialize(data); break;
    default: break;
    }
}

bool font_engine_ft2_lcd::add_kerning(unsigned first, unsigned second, double* x, double* y)
{
    // first and second are glyph indices, not characters; index 0 is the missing glyph and gets no
    // kerning.
    if (!m_cur_face || first == 0 || second == 0 || !FT_HAS_KERNING(m_cur_face)) return false;
    FT_Vector delta;
    if (FT_Get_Kerning(m_cur_face, first, second, FT_KERNING_DEFAULT, &delta) != 0) return false;
    double dx = delta.x / 64.0;
    double dy = delta.y / 64.0;
    // Kerning is a distance, so the matrix is applied without its translation. The result is added
    // to *x and *y and does not replace them.
    if (m_glyph_rendering == glyph_ft2_lcd_lcd || m_glyph_rendering == glyph_ft2_lcd_outline)
        m_affine.transform_2x2(&dx, &dy);
    *x += dx;
    *y += dy;
    return true;
}

} // namespace agg
