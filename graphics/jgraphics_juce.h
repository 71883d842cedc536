// The drawing API's meeting points with the toolkit (C++ only).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"

// A context drawing through a toolkit context that the caller keeps (every
// component paint): base transform device to screen, size in screen units.
QOR_API t_jgraphics *jgraphics_create_internal(juce::Graphics &g, const juce::AffineTransform &base, double width,
                                               double height);
// A surface sharing a toolkit image, and the image of a surface.
QOR_API t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image &image);
QOR_API juce::Image jgraphics_image_from_surface(t_jsurface *s);
// The same font, drawing each character its face lacks from an installed
// face that has it (fontconfig's choice); the font's name stays its face's.
QOR_API juce::Font jfont_with_fallback(const juce::Font &font);
// The toolkit path a path object is.
QOR_API juce::Path *jgraphics_juce_path_from_path(t_jpath *path);

// Conversions; a colour channel is clamped to 0..1 and rounded ties to even.
// The toolkit font of a drawing API font (its character height already set).
QOR_API juce::Font juce_font_from_jfont(const t_jfont *f);
QOR_API juce::Colour juce_color_from_doubles(double red, double green, double blue, double alpha);
QOR_API juce::Colour juce_color_from_jrgba(const t_jrgba *c);
QOR_API t_jrgba jrgba_from_juce_color(const juce::Colour &colour);
QOR_API juce::Colour object_attr_juce_color(t_object *x, t_symbol *name);
QOR_API juce::AffineTransform juce_matrix_from_matrix(const t_jmatrix *m);
QOR_API void matrix_from_juce_matrix(const juce::AffineTransform &t, t_jmatrix *m);
QOR_API void rect_from_juce_rectangle(const juce::Rectangle<int> *r, t_rect *out);
QOR_API void juce_rectangle_from_rect(const t_rect *r, juce::Rectangle<int> *out);
QOR_API juce::PathStrokeType::EndCapStyle juce_endcapstyle_from_linecap(t_qor_int cap);
QOR_API juce::PathStrokeType::JointStyle juce_jointstyle_from_linejoin(t_qor_int join);
QOR_API juce::Image::PixelFormat jgraphics_format_to_juce_pixelformat(t_qor_int format);
