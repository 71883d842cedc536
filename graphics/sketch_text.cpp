// Text of the sketch object, drawn with the toolkit's glyphs straight into the
// picture's pixels (premultiplied over the picture) at the pen.
#include <GL/gl.h>
#include <juce_graphics/juce_graphics.h>

#include "core/files/fontmap.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "graphics/sketch.h"

using qor_method::as_method;
using namespace sketch_impl;

namespace {

// Lays out a line of text with JUCE, blends its glyphs into the offscreen picture at the projected
// pen position and moves the pen according to the alignment. The font, size and alignment handlers
// only store settings; text and gettextinfo both build a fresh Layout from them, so drawing and
// measuring agree on the width. With full-scene antialiasing in effect, layout and drawing work at
// twice the size and results are halved on the way out.
bool installed(const juce::String &name) {
  // Listed once, on the first call, so fonts installed while the program runs are not noticed.
  static juce::StringArray names = juce::Font::findAllTypefaceNames();
  return names.contains(name, true);
}

// The text layout: the font, or none when the name is not found.
struct Layout {
  // Stays false when make_layout fails; callers test this rather than the return value.
  bool found = false;
  juce::Font font;
  juce::GlyphArrangement glyphs;
  juce::Rectangle<float> ink;  // relative to the baseline origin
  int ascent = 0, descent = 0;
};

bool make_layout(t_sketch *x, const char *text, int size, Layout &l) {
  if (!x->font || !*x->font->s_name) return false;
  t_qor_int mapped = 0;
  t_symbol *name = fontmap_getmapping(x->font, &mapped);
  juce::String typeface = juce::String::fromUTF8(name->s_name);
  // The default name stands for the toolkit's sans-serif face.
  if (!installed(typeface)) {
    // Only the default name falls back to another face. Any other unknown font reports an error
    // and leaves the layout empty.
    if (x->font != gensym("Geneva")) {
      error("atsufont_new: ATSUFindFontFromName failed");
      return false;
    }
    typeface = juce::Font::getDefaultSansSerifFontName();
  }
  l.found = true;
  l.font = juce::Font(typeface, (float)size, juce::Font::plain);
  l.glyphs.addLineOfText(l.font, juce::String::fromUTF8(text), 0.0f, 0.0f);
  if (*text) {
    juce::Path p;
    l.glyphs.createPath(p);
    // Bounds of the glyph outlines rather than their advances, so trailing spaces add no width.
    l.ink = p.getBounds();
  }
  l.ascent = (int)l.font.getAscent();
  l.descent = (int)l.font.getDescent();
  return true;
}

// Glyphs of the text over the native image, in the colour, baseline at (px, py).
void draw_layout(t_sketch_native_image *image, Layout &l, float px, float py, juce::Colour colour) {
  // A transparent layer the size of the picture, so layer and picture pixels match one to one and
  // text beyond the border is clipped.
  juce::Image layer(juce::Image::ARGB, image->width, image->height, true);
  {
    juce::Graphics g(layer);
    g.setColour(colour);
    l.glyphs.draw(g, juce::AffineTransform::translation(px, py));
  }
  juce::Image::BitmapData bits(layer, juce::Image::BitmapData::readOnly);
  for (int y = 0; y < image->height; ++y) {
    unsigned char *d = image->data + (size_t)y * (size_t)image->rowstride;
    for (int i = 0; i < image->width; ++i, d += 4) {
      const juce::PixelARGB s = bits.getPixelColour(i, y).getPixelARGB();  // straight colour
      const unsigned a = s.getAlpha();
      if (!a) continue;
      // Premultiplied source over the picture.
      const unsigned src[4] = {s.getBlue() * a / 255u, s.getGreen() * a / 255u, s.getRed() * a / 255u, a};
      // Bytes are in blue, green, red, alpha order. At alpha 51, a picture byte of 200 keeps 200 *
      // 204 / 255 = 160 before the glyph's share is added.
      for (int k = 0; k < 4; ++k) d[k] = (unsigned char)(src[k] + d[k] * (255u - a) / 255u);
    }
  }
  // Records that the pixels were changed by direct memory writes instead of GL calls.
  image->outside_writes = 1;
}

bool aa(t_sketch *x) { return sketch_fsaa_in_effect(x) != 0; }
// The fraction is dropped after doubling: size 9.5 gives 19 with antialiasing and 9 without.
int text_size(t_sketch *x) { return (int)(short)(aa(x) ? (int)(2 * x->fontsize) : (int)x->fontsize); }

// Ink width rounded outwards plus 2 pixels of padding, and 2 more when antialiasing. Empty text,
// blanks or a missing font count as 2 before that last addition, so the pen still advances.
int ink_width(t_sketch *x, const Layout &l) {
  int w = (int)std::abs(std::ceil(l.ink.getRight()) - std::floor(l.ink.getX())) + 2;
  if (!l.found || l.ink.isEmpty()) w = 2;
  if (aa(x)) w += 2;
  return w;
}

void sk_text(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  t_symbol *s = arg_sym(ac, av, 0);
  const char *text = s ? s->s_name : "";
  end_primitive(x);
  // Without a context or picture the pen stays where it is.
  if (!x->context || !x->offscreen) return;
  const double world[3] = {x->pos[0], x->pos[1], x->pos[2]};
  double screen[3];
  world_to_screen(x, world, screen);
  double sx = screen[0], sy = screen[1];
  if (aa(x)) sx *= 2, sy *= 2;
  GLfloat c[4];
  enforce(x);
  glGetFloatv(GL_CURRENT_COLOR, c);
  Layout l;
  make_layout(x, text, text_size(x), l);
  const int w = ink_width(x, l);
  double penx = sx, drawx = sx;
  if (x->halign == gensym("right")) {
    drawx = sx - w;
  } else if (x->halign == gensym("center")) {
    // Half the width, truncated: w = 21 gives 10.75, so the text starts 10 pixels left of the pen.
    drawx = sx - (int)((w + 0.5) * 0.5);
  } else {
    // Only left alignment advances the pen; right and centre leave it at the anchor.
    penx = sx + w;
  }
  int baseline = (int)sy;
  if (x->valign == gensym("top"))
    baseline += l.ascent;
  else if (x->valign == gensym("center"))
    baseline += (l.ascent + l.descent) / 2 - l.descent;
  if (l.found && *text) {
    // The current colour's alpha is ignored; text is drawn opaque apart from its antialiased
    // edges.
    const juce::Colour colour = juce::Colour::fromFloatRGBA(c[0], c[1], c[2], 1.0f);
    draw_layout(x->offscreen, l, (float)(int)drawx, (float)baseline, colour);
  }
  double pen[3] = {penx, sy, screen[2]};
  // Back from doubled pixels to screen units before unprojecting at the original depth. If that
  // fails, the pen is left unchanged.
  if (aa(x)) pen[0] *= 0.5, pen[1] *= 0.5;
  double out[3];
  if (screen_to_world(x, pen, out) == 0)
    for (int k = 0; k < 3; ++k) x->pos[k] = (float)out[k];
}

t_qor_err sk_gettextinfo(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv) {
  if (!rv) return QOR_ERR_GENERIC;
  t_symbol *s = arg_sym(ac, av, 0);
  Layout l;
  make_layout(x, s ? s->s_name : "", text_size(x), l);
  int w = ink_width(x, l);
  if (aa(x)) w = (int)((w + 0.5) * 0.5);
  t_atom a[2];
  atom_setlong(a, w);
  // The second value is the font size setting itself, neither doubled nor measured from the
  // glyphs.
  atom_setlong(a + 1, (t_qor_int)x->fontsize);
  atom_setobj(rv, atomarray_new(2, a));
  return QOR_ERR_NONE;
}

void sk_font(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  t_symbol *s = arg_sym(ac, av, 0);
  if (!s) s = gensym("Sans Serif");
  // Geneva is the internal default name, the one make_layout lets fall back to the toolkit's
  // sans-serif face.
  if (s == gensym("Sans Serif")) s = gensym("Geneva");
  x->font = s;
}
void sk_fontsize(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  float v = (float)arg(ac, av, 0, 9);
  x->fontsize = v <= 1 ? 1 : v;
}
void sk_textalign(t_sketch *x, t_symbol *, long ac, t_atom *av) {
  // Names are stored unchecked; sk_text treats unknown ones as left aligned with the baseline at
  // the pen.
  if (t_symbol *h = arg_sym(ac, av, 0)) x->halign = h;
  if (t_symbol *v = arg_sym(ac, av, 1)) x->valign = v;
}

}  // namespace

void sketch_impl::add_text_methods(t_class *c) {
  class_addmethod(c, as_method(sk_text), "text", A_GIMME, 0);
  class_addmethod(c, as_method(sk_textalign), "textalign", A_GIMME, 0);
  class_addmethod(c, as_method(sk_gettextinfo), "gettextinfo", A_GIMMERET, 0);
  class_addmethod(c, as_method(sk_font), "font", A_GIMME, 0);
  class_addmethod(c, as_method(sk_fontsize), "fontsize", A_GIMME, 0);
}
