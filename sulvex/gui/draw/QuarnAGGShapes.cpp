// Shape operations of the canvas: each replaces the path and draws it at once.
#include "sulvex/gui/draw/QuarnAGG.h"

#include <agg_bezier_arc.h>

#include <cmath>

void QuarnAGG::line(double x1, double y1, double x2, double y2)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y2);
    drawPath(StrokeOnly);
}

void QuarnAGG::rectangle(double x1, double y1, double x2, double y2)
{
    m_path.remove_all();
    m_path.move_to(x1, y1);
    m_path.line_to(x2, y1);
    m_path.line_to(x2, y2);
    m_path.line_to(x1, y2);
    m_path.close_polygon();
    drawPath(FillAndStroke);
}

// The full sweep ends where it starts; closing the polygon makes the stroke join there instead of
// leaving two line ends.
void QuarnAGG::ellipse(double cx, double cy, double rx, double ry)
{
    m_path.remove_all();
    agg::bezier_arc arc(cx, cy, rx, ry, 0.0, 2.0 * agg::pi);
    m_path.concat_path(arc, 0);
    m_path.close_polygon();
    drawPath(FillAndStroke);
}

// The path is left open, so the stroke follows the curve only and draws no line between its ends.
void QuarnAGG::arc(double cx, double cy, double rx, double ry, double start, double sweep)
{
    m_path.remove_all();
    agg::bezier_arc arc(cx, cy, rx, ry, start, sweep);
    m_path.concat_path(arc, 0);
    drawPath(FillAndStroke);
}

// xy holds x and y pairs, so it needs 2 * numPoints values. With a null pointer or no points the
// old path is still dropped and drawPath runs on an empty one.
void QuarnAGG::polygon(double* xy, int numPoints)
{
    m_path.remove_all();
    if (xy && numPoints > 0)
    {
        m_path.move_to(xy[0], xy[1]);
        for (int i = 1; i < numPoints; ++i) m_path.line_to(xy[2 * i], xy[2 * i + 1]);
        m_path.close_polygon();
    }
    drawPath(FillAndStroke);
}

void QuarnAGG::polyline(double* xy, int numPoints)
{
    m_path.remove_all();
    if (xy && numPoints > 0)
    {
        m_path.move_to(xy[0], xy[1]);
        for (int i = 1; i < numPoints; ++i) m_path.line_to(xy[2 * i], xy[2 * i + 1]);
    }
    drawPath(StrokeOnly);
}

// An empty path reports a stop command and a closed one an end command; neither is a vertex, so
// calling this twice adds nothing.
void QuarnAGG::closePolygon()
{
    double x, y;
    if (agg::is_vertex(m_path.last_vertex(&x, &y))) m_path.close_polygon();
}

// Fills first so that the outline lies on top. A fully transparent colour or a line width of 0
// skips its pass. The path itself is kept, so it can be drawn again.
void QuarnAGG::drawPath(DrawPathFlag flag)
{
    m_rasterizer.reset();
    const bool fill = m_fillColor.a != 0;
    const bool stroke = m_lineColor.a != 0 && m_lineWidth > 0.0;
    switch (flag)
    {
    case FillOnly:
        if (fill)
        {
            m_rasterizer.add_path(m_fillTransform);
            render(true);
        }
        break;
    case StrokeOnly:
        if (stroke)
        {
            m_rasterizer.add_path(m_strokeTransform);
            render(false);
        }
        break;
    case FillAndStroke:
        if (fill)
        {
            m_rasterizer.add_path(m_fillTransform);
            render(true);
        }
        if (stroke)
        {
            // The outline has to start from an empty rasterizer, so that the fill's cells do not
            // count into it.
            m_rasterizer.reset();
            m_rasterizer.add_path(m_strokeTransform);
            render(false);
        }
        break;
    case FillWithLineColor:
        // Uses the fill geometry; render(false) picks only the colour.
        if (m_lineColor.a != 0)
        {
            m_rasterizer.add_path(m_fillTransform);
            render(false);
        }
        break;
    default: break;
    }
}

void QuarnAGG::render(bool fill)
{
    const agg::rgba8 c = fill ? m_fillColor : m_lineColor;
    if (m_blendMode == BlendAlpha)
    {
        m_renSolid.color(c);
        agg::render_scanlines(m_rasterizer, m_scanline, m_renSolid);
    }
    else
    {
        m_renSolidComp.color(c);
        agg::render_scanlines(m_rasterizer, m_scanline, m_renSolidComp);
    }
}
