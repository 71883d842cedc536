// Fonts and text layouts, measured against the installed font files.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stddef.h>

#include <string>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_private.h"
#include "graphics_fixture.h"
#include "kernel_fixture.h"
#include "graphics/jfont_installed.h"

namespace {

using graphics_test::draw_api;
using graphics_test::pixels_apart;

// The tests need this family installed: its file is read for glyph advances, and the font list
// must contain it.
const char *kFace = "DejaVu Sans";

// The advance of a character over the em size, read from the font file.
double advance_per_em(const char *family, FT_ULong ch) {
  // Fontconfig expects a pattern to pass through both substitutions before it is matched. The
  // result is the nearest font, so a missing family would yield the advance of another face.
  FcPattern *pat = FcNameParse((const FcChar8 *)family);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern *match = FcFontMatch(nullptr, pat, &res);
  FcChar8 *file = nullptr;
  double out = 0;
  // The path string belongs to match, so match is destroyed after FreeType has finished with the
  // file. If a step fails the result stays 0, which the caller rejects by asserting a positive
  // width.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FT_Library lib;
    FT_Face face;
    if (!FT_Init_FreeType(&lib) && !FT_New_Face(lib, (const char *)file, 0, &face)) {
      // Without scaling, metrics come in the font's own units, so dividing by the units per em
      // gives a size-free fraction: an advance of 1024 in a 2048-unit em is 0.5.
      if (!FT_Load_Char(face, ch, FT_LOAD_NO_SCALE))
        out = (double)face->glyph->metrics.horiAdvance / face->units_per_EM;
      FT_Done_Face(face);
      FT_Done_FreeType(lib);
    }
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  return out;
}

// Holds one font reference and drops it when the scope ends, so a failed ASSERT that returns early
// from a test still releases the font.
struct Font {
  t_jfont *f;
  explicit Font(double size, const char *name = kFace) : f(jfont_create(name, 0, 0, size)) {}
  ~Font() { jfont_destroy(f); }
};

TEST(Fonts, SizeIsTheCharacterHeightOfTheInstalledTypeface) {
  Font font(12);
  ASSERT_NE(font.f, nullptr);
  double ratio = jfont_get_heighttocharheightratio(font.f);
  EXPECT_GT(ratio, 1.0);
  EXPECT_LT(ratio, 1.6);
  t_jfont_extents e;
  jfont_extents(font.f, &e);
  EXPECT_NEAR(e.height, 12 * ratio, 1e-4);
  EXPECT_NEAR(e.ascent + e.descent, e.height, 1e-4);
  EXPECT_EQ(e.maxxadvance, 0);
  double w = 0, h = 0;
  jfont_get_em_dimensions(font.f, &w, &h);
  EXPECT_NEAR(h, e.height, 1e-4);
  EXPECT_GT(w, 0);
  // At character height 100 a glyph is as wide as the file says per em.
  Font big(100);
  double mw = 0, mh = 0;
  jfont_text_measure(big.f, "M", &mw, &mh);
  double want = advance_per_em(kFace, 'M') * 100;
  ASSERT_GT(want, 0);
  EXPECT_NEAR(mw, want, 0.5);
  EXPECT_NEAR(mh, 100 * jfont_get_heighttocharheightratio(big.f), 1e-3);
  // Resizing changes the existing font, so the next measurement must give half the advance. The
  // null height pointer shows that a caller may ask for the width alone.
  jfont_set_font_size(big.f, 50);
  jfont_text_measure(big.f, "M", &mw, nullptr);
  EXPECT_NEAR(mw, want / 2, 0.5);
}

TEST(Fonts, ReferencesEqualityAndNames) {
  // The two numbers after the name are slant and weight, in that order: 0, 1 makes a bold font and
  // 1, 0 an italic one.
  t_jfont *a = jfont_create(kFace, 0, 1, 12), *b = jfont_create(kFace, 0, 1, 12), *c = jfont_create(kFace, 1, 0, 12);
  EXPECT_EQ(jfont_isequalto(a, b), 1);
  EXPECT_EQ(jfont_isequalto(a, c), 0);
  EXPECT_EQ(jfont_isequalto(a, nullptr), 0);
  EXPECT_TRUE(a->font.isBold());
  EXPECT_TRUE(c->font.isItalic());
  // The extra reference makes two owners. The first destroy returns the font because one owner
  // remains, and the second returns null because the font is gone.
  EXPECT_EQ(jfont_reference(a), a);
  EXPECT_EQ(jfont_destroy(a), a);
  EXPECT_EQ(jfont_destroy(a), nullptr);
  jfont_destroy(b);
  jfont_destroy(c);
  t_jfont *legacy = jfont_create_from_qorfont(3, 10);
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->font.getTypefaceName(), "Geneva");  // legacy font 3
  jfont_destroy(legacy);
  EXPECT_EQ(jfont_isfixedwidth("DejaVu Sans Mono"), 1);
  EXPECT_EQ(jfont_isfixedwidth(kFace), 0);
  // The default fixed-width name is checked with the same query as the names above, so it has to
  // lead to a face that really is fixed width.
  const char *mono = jfont_get_default_fixedwidth_name();
  ASSERT_NE(mono, nullptr);
  EXPECT_STRNE(mono, "");
  EXPECT_EQ(jfont_isfixedwidth(mono), 1) << mono;
  // The answer does not follow from what is installed: kFace gives 0 although it is present, and
  // Arial gives 1 although the family test below expects it to be replaced.
  EXPECT_EQ(jgraphics_fontname_hasglyph("Arial"), 1);
  EXPECT_EQ(jgraphics_fontname_hasglyph(kFace), 0);
  EXPECT_EQ(jgraphics_getfontscale(), 1);
}

TEST(Fonts, DefaultAndPlatformNames) {
  // The five-byte buffer forces truncation: "Liberation Serif" needs 17 bytes with its terminator,
  // so at most four characters can be kept.
  char before[256], buffer[256], small[5];
  jfont_copy_juce_default_fontname(before, sizeof before);
  EXPECT_STRNE(before, "");
  // A null buffer of size zero must be accepted without a write.
  jfont_copy_juce_platform_fontname(nullptr, 0);
  jfont_set_juce_default_fontname("Liberation Serif");
  jfont_copy_juce_default_fontname(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Liberation Serif");
  jfont_copy_juce_default_fontname(small, sizeof small);
  EXPECT_LT(strlen(small), sizeof small);  // cut to the buffer
  // The platform name does not follow the new default. Comparing it with before also requires that
  // no earlier test left a changed default behind.
  jfont_copy_juce_platform_fontname(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, before);
  // The default face is shared by the whole process, so it is put back for the tests that follow.
  jfont_set_juce_default_fontname(before);
  jfont_set_juce_fallback_fontname("DejaVu Sans");
}

TEST(Fonts, AFamilyThatIsNotInstalledGivesAnInstalledOneOfItsKind) {
  const juce::StringArray installed = juce::Font::findAllTypefaceNames();
  // kept says whether the same name must come back, and fixed what pitch the answer must have.
  // Courier shows why both matter: it is replaced, but by another fixed-width family.
  struct Case {
    const char *name;
    bool kept, fixed;
  } cases[] = {{kFace, true, false},
               {"DejaVu Sans Mono", true, true},
               {"Arial", false, false},
               {"Helvetica", false, false},
               {"Courier", false, true},
               {"No Such Family Anywhere", false, false},
               {"<Sans-Serif>", false, false},
               {"<Monospaced>", false, true}};
  for (const Case &c : cases) {
    const char *family = jfont_installed_family(c.name)->s_name;
    EXPECT_TRUE(installed.contains(family)) << c.name << " -> " << family;
    EXPECT_EQ(strcmp(family, c.name) == 0, c.kept) << c.name << " -> " << family;
    EXPECT_EQ(jfont_isfixedwidth(family), c.fixed ? 1 : 0) << c.name << " -> " << family;
  }
  // Symbols are unique per name, so equal pointers mean that repeated lookups settle on the same
  // family.
  EXPECT_EQ(jfont_installed_family("Arial"), jfont_installed_family("Arial"));
}

TEST(Fonts, FontListDropsStyledDuplicates) {
  // A styled name is dropped when its plain family, bare or ending in "Plain", is also listed.
  // "Optima Bold" stands alone and stays, "Gill Sans ITALIC" goes because case is ignored, and
  // "Bold" has no family in front of it to fall back on.
  struct Case {
    juce::StringArray in, out;
  } cases[] = {
      {{"Helvetica", "Helvetica Bold", "Helvetica Oblique"}, {"Helvetica"}},
      {{"Optima Bold"}, {"Optima Bold"}},
      {{"Gill Sans Plain", "Gill Sans Bold Italic", "Gill Sans ITALIC"}, {"Gill Sans Plain"}},
      {{"Face", "Face Bold Oblique", "Face Bold"}, {"Face"}},
      {{"Bold"}, {"Bold"}},
  };
  for (const Case &k : cases) EXPECT_EQ(qor_graphics::prune_styled_names(k.in), k.out) << k.in.joinIntoString("|");
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  // The call allocates the array for the caller, who frees it with sysmem_freeptr. The symbols it
  // points to are shared and are not freed.
  EXPECT_EQ(jfont_getfontlist(&count, &names), 0);
  ASSERT_GT(count, 0);
  bool found = false;
  for (t_qor_int i = 0; i < count; ++i) found |= strcmp(names[i]->s_name, kFace) == 0;
  EXPECT_TRUE(found);
  sysmem_freeptr(names);
}

// This covers storing and reading back, not any effect on drawing. 32.5 has an exact float form,
// so plain equality is enough.
TEST(Fonts, RenderingSwitchesAreStored) {
  jgraphics_setnativetextrendering(1);
  EXPECT_EQ(jgraphics_getnativetextrendering(), 1);
  jgraphics_setnativetextrendering(0);
  EXPECT_EQ(jgraphics_getnativetextrendering(), 0);
  jgraphics_setnativetextrenderingtotransparentimages(1);
  EXPECT_EQ(jgraphics_getnativetextrenderingtotransparentimages(), 1);
  jgraphics_setmaxcharheightforsubpixelantialiasing(32.5f);
  EXPECT_EQ(jgraphics_getmaxcharheightforsubpixelantialiasing(), 32.5f);
  EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);
}

// Owns a layout for one scope. The same object can be set again and again, each call replacing the
// text and box of the one before.
struct Layout {
  t_jtextlayout *l = jtextlayout_create();
  ~Layout() { jtextlayout_destroy(l); }
  t_qor_int lines() {
    // Starting from -1 tells a count of zero lines from a call that wrote nothing. The range 0 to
    // -1 means the whole text.
    t_qor_int n = -1;
    jtextlayout_measuretext(l, 0, -1, 1, nullptr, nullptr, &n);
    return n;
  }
  t_qor_int last_char() {
    t_qor_int c = 0;
    jtextlayout_getchar(l, jtextlayout_getnumchars(l) - 1, &c);
    return c;
  }
};

TEST(TextLayout, WrapsCutsAndEllipsesFromMeasuredWords) {
  Font font(12);
  double wa, wb, wc;
  jfont_text_measure(font.f, "alpha", &wa, nullptr);
  jfont_text_measure(font.f, "beta", &wb, nullptr);
  jfont_text_measure(font.f, "gamma", &wc, nullptr);
  // The box width comes from measured words, so the test does not depend on the exact metrics of
  // the face. The extra unit leaves room for rounding, so the widest word itself is not broken.
  double one_word = std::max({wa, wb, wc}) + 1;  // no two words fit
  Layout l;
  jtextlayout_set(l.l, "alpha beta gamma", font.f, 0, 0, one_word, 200, 0, 0);
  EXPECT_EQ(l.lines(), 3);
  double w, h;
  t_qor_int lines;
  jfont_text_measuretext_wrapped(font.f, "alpha beta gamma", one_word, 1, &w, &h, &lines);
  EXPECT_EQ(lines, 3);
  EXPECT_LE(w, one_word + 1);

  const char *longtext = "a line much wider than its little box";
  double full;
  jfont_text_measure(font.f, longtext, &full, nullptr);
  double box = full / 2;
  // The box is half as wide as the text and 20 high. The height ratio tested above lies between
  // 1.0 and 1.6, so a 12 point line takes 12 to 19.2: one line fits and two do not. Flag 3 gives
  // one line ending in dots, 1 cuts the line without dots, and 2 wraps on past the height.
  jtextlayout_set(l.l, longtext, font.f, 0, 0, box, 20, 0, 3);
  EXPECT_EQ(l.lines(), 1);
  EXPECT_EQ(l.last_char(), '.');
  jtextlayout_set(l.l, longtext, font.f, 0, 0, box, 20, 0, 1);
  EXPECT_EQ(l.lines(), 1);
  EXPECT_NE(l.last_char(), '.');
  EXPECT_LT(jtextlayout_getnumchars(l.l), (t_qor_int)strlen(longtext));
  jtextlayout_set(l.l, longtext, font.f, 0, 0, box, 20, 0, 2);
  EXPECT_GT(l.lines(), 1);
  // A box without width lays out no characters at all, so even index 0 has no character box and
  // the lookup reports -1.
  jtextlayout_set(l.l, longtext, font.f, 0, 0, 0, 20, 0, 0);
  EXPECT_EQ(jtextlayout_getnumchars(l.l), 0);
  EXPECT_EQ(l.lines(), 0);
  t_rect r;
  EXPECT_EQ(jtextlayout_getcharbox(l.l, 0, &r), -1);
}

TEST(TextLayout, BaselinesAndJustification) {
  Font font(12);
  t_jfont_extents e;
  jfont_extents(font.f, &e);
  Layout l;
  // The fractional origin shows the rounding: x goes from 10.4 to 10, and vertically the baseline
  // is rounded, not the top. With an ascent of 11.1 the baseline is 31.3, rounded to 31, which
  // puts the top at 19.9.
  jtextlayout_set(l.l, "Hi", font.f, 10.4, 20.2, 200, 100, 0, 0);
  t_rect box;
  ASSERT_EQ(jtextlayout_getcharbox(l.l, 0, &box), 0);
  EXPECT_EQ(box.x, 10);
  EXPECT_NEAR(box.y + e.ascent, juce::roundToInt(e.ascent + 20.2), 1e-3);  // first baseline at y + ascent
  EXPECT_NEAR(box.height, e.height, 1e-3);
  t_qor_int c;
  EXPECT_EQ(jtextlayout_getchar(l.l, 1, &c), 0);
  EXPECT_EQ(c, 'i');

  jtextlayout_set(l.l, "Hi", font.f, 0, 0, 200, 100, JTEXTLAYOUT_HCENTRED, 0);
  jtextlayout_getcharbox(l.l, 0, &box);
  // Centred in 200, the left edge is (200 - w) / 2, which exceeds 80 as long as the word is
  // narrower than 40.
  EXPECT_GT(box.x, 80);
  EXPECT_LT(box.y, 1);  // not moved vertically
  jtextlayout_set(l.l, "Hi", font.f, 0, 0, 200, 100, JTEXTLAYOUT_HCENTRED | JTEXTLAYOUT_VCENTRED, 0);
  jtextlayout_getcharbox(l.l, 0, &box);
  EXPECT_GT(box.x, 80);
  // The middle of the line should fall at half of the box height of 100; the tolerance leaves room
  // for the baseline rounding.
  EXPECT_NEAR(box.y + box.height / 2, 50, 1.5);
}

TEST(TextLayout, DrawnLikeItsGlyphsAndThroughTheColourTransform) {
  Font font(14);
  t_jtextlayout *l = jtextlayout_create();
  jtextlayout_set(l, "Forty characters of text in one layout!", font.f, 4, 4, 300, 40, 0, 0);
  t_jrgba colour = {0.1, 0.2, 0.7, 1};
  jtextlayout_settextcolor(l, &colour);
  // At scale 2 the 640 by 100 image shows 320 by 50 units, which is why the direct drawing below
  // is scaled by 2 as well.
  auto api = draw_api(640, 100, 2, [&](t_jgraphics *g) { jtextlayout_draw(l, g); });
  // Builds the expected result with JUCE alone, repeating the layout's rule that the baseline is
  // rounded to a whole unit: ascent plus the y of 4.
  juce::GlyphArrangement glyphs;
  glyphs.addJustifiedText(font.f->font, "Forty characters of text in one layout!", 4,
                          (float)juce::roundToInt(font.f->font.getAscent() + 4), 300, juce::Justification(0));
  auto direct = graphics_test::draw_juce(640, 100, [&](juce::Graphics &g) {
    g.setColour(juce_color_from_jrgba(&colour));
    glyphs.draw(g, juce::AffineTransform::scale(2));
  });
  EXPECT_GT(graphics_test::painted_pixels(api), 500);
  EXPECT_EQ(pixels_apart(api, direct, 2), 0);

  // The layout keeps its own text colour, yet the source scaling must still reach it and halve its
  // alpha. The pattern pointer is taken before the scaling, so the check also proves that neither
  // call swaps the context's pattern.
  auto half = draw_api(640, 100, 1, [&](t_jgraphics *g) {
    jgraphics_set_source_rgba(g, 0, 1, 0, 1);
    t_jpattern *before = g->state->pattern;
    jgraphics_scale_source_rgba(g, 1, 1, 1, 0.5);
    jtextlayout_draw(l, g);
    EXPECT_EQ(g->state->pattern, before);
  });
  int strongest = 0;
  // Antialiased edges have lower alpha, so the maximum is taken to find a fully covered pixel.
  // Half of 255 is 127.5, hence a value near 128.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 640; ++x) strongest = std::max(strongest, (int)half.getPixelAt(x, y).getAlpha());
  EXPECT_NEAR(strongest, 128, 2);
  jtextlayout_destroy(l);
}

// A text of thousands of lines: where a scaled, moved or turned view shows
// some of them, the layout paints what its whole arrangement paints there; a
// second layout set with the same inputs draws the same, one set with a
// changed text draws the change.
TEST(TextLayout, ALongTextPaintsTheLinesTheViewShows) {
  Font font(12);
  std::string text;
  // The words up to word999 take 7890 bytes and later ones 9 each, so word5000 starts at byte
  // 43890, well inside the 60000.
  for (int i = 0; text.size() < 60000; ++i) text += "word" + std::to_string(i) + " ";
  std::string changed = text;
  const size_t middle = changed.find("word5000 ");
  // The replacement is also nine bytes long, so character indexes stay the same, while the wide
  // letters push the following words along.
  changed.replace(middle, 9, "WWWWWWWW ");
  auto laid = [&](const std::string &t) {
    t_jtextlayout *l = jtextlayout_create();
    // The height of 1e6 is far more than the text needs, so the box does not limit the number of
    // lines.
    jtextlayout_set(l, t.c_str(), font.f, 4, 4, 300, 1e6, 0, 0);
    return l;
  };
  t_jtextlayout *a = laid(text), *b = laid(text), *c = laid(changed);
  juce::GlyphArrangement whole;
  whole.addJustifiedText(font.f->font, juce::String::fromUTF8(text.c_str()), 4,
                         (float)juce::roundToInt(font.f->font.getAscent() + 4), 300, juce::Justification(0));
  const float last = whole.getBoundingBox(0, -1, true).getBottom();
  t_rect mark{};
  // The text is plain ASCII, so the byte offset found above also serves as the character index.
  ASSERT_EQ(jtextlayout_getcharbox(c, (t_qor_int)middle, &mark), QOR_ERR_NONE);
  // The window is 240 / 2 = 120 units high. The three positions show the start of the text, the
  // changed word about 40 units from the top, and the end of the text halfway down.
  for (double shift : {0.0, (double)mark.y - 40.5, (double)last - 60}) {
    SCOPED_TRACE(shift);
    auto shown = [&](t_jtextlayout *l) {
      return draw_api(640, 240, 2, [&](t_jgraphics *g) {
        jgraphics_translate(g, 0, -shift);
        jtextlayout_draw(l, g);
      });
    };
    auto direct = graphics_test::draw_juce(640, 240, [&](juce::Graphics &g) {
      g.setColour(juce::Colours::black);
      whole.draw(g, juce::AffineTransform::translation(0, (float)-shift).scaled(2));
    });
    auto drawn = shown(a);
    EXPECT_GT(graphics_test::painted_pixels(drawn), 1000);
    EXPECT_EQ(pixels_apart(drawn, direct, 2), 0);
    EXPECT_EQ(pixels_apart(shown(b), direct, 2), 0);
    // The lines before the change are the same; the change moves those after it.
    const int apart = pixels_apart(shown(c), direct, 2);
    if (shift == 0) EXPECT_EQ(apart, 0);
    else EXPECT_GT(apart, 50) << "the changed text is not drawn";
  }
  // Turned, the view shows parts of many lines: each is drawn where it shows.
  const float turn = 0.4f;
  // Context transforms act on the drawing in reverse order of the calls: the text moves up first,
  // then turns, then moves right. The JUCE chain below names the same steps in the order they act,
  // with the scale of 2 last.
  auto turned = draw_api(640, 240, 2, [&](t_jgraphics *g) {
    jgraphics_translate(g, 100, 0);
    jgraphics_rotate(g, turn);
    jgraphics_translate(g, 0, -(double)mark.y);
    jtextlayout_draw(a, g);
  });
  auto turneddirect = graphics_test::draw_juce(640, 240, [&](juce::Graphics &g) {
    g.setColour(juce::Colours::black);
    whole.draw(g, juce::AffineTransform::translation(0, (float)-mark.y).rotated(turn).translated(100, 0).scaled(2));
  });
  EXPECT_GT(graphics_test::painted_pixels(turned), 1000);
  EXPECT_EQ(pixels_apart(turned, turneddirect, 2), 0);
  double ha = 0;
  // Drawing may be limited to visible lines, but measuring has to cover the whole text. Whitespace
  // is counted here, as it is in the bounding box it is compared with.
  jtextlayout_measuretext(a, 0, -1, 1, nullptr, &ha, nullptr);
  EXPECT_NEAR(ha, last - whole.getBoundingBox(0, -1, true).getY(), 0.01);
  EXPECT_EQ(jtextlayout_getnumchars(a), whole.getNumGlyphs());
  jtextlayout_destroy(a);
  jtextlayout_destroy(b);
  jtextlayout_destroy(c);
}

// A long text in the default face is laid out again when the default face
// changes, as a short one is: its kept layout is not the old face's.
TEST(TextLayout, ALongTextFollowsAChangeOfTheDefaultFace) {
  char before[256];
  jfont_copy_juce_default_fontname(before, sizeof before);
  std::string longtext;
  while (longtext.size() < 5000) longtext += "mill ";
  // The default face is set before the font is made, because the empty name stands for whatever
  // face is the default. The width of 1e7 keeps the whole text on one line.
  auto width_in = [&](const char *face, const std::string &text) {
    jfont_set_juce_default_fontname(face);
    t_jfont *f = jfont_create("", 0, 0, 12);  // a font of the default face
    t_jtextlayout *l = jtextlayout_create();
    jtextlayout_set(l, text.c_str(), f, 0, 0, 1e7, 100, 1, 1);
    double w = 0;
    jtextlayout_measuretext(l, 0, -1, 1, &w, nullptr, nullptr);
    jtextlayout_destroy(l);
    jfont_destroy(f);
    return w;
  };
  const double sans = width_in("DejaVu Sans", longtext), mono = width_in("DejaVu Sans Mono", longtext);
  const double shortsans = width_in("DejaVu Sans", "mill "), shortmono = width_in("DejaVu Sans Mono", "mill ");
  // If both faces gave the short text the same width, the ratio below would be 1 and could not
  // reveal a stale layout.
  ASSERT_NE(shortsans, shortmono);
  // The long text is "mill " a thousand times over, so the repeat count cancels out and both
  // ratios must agree. A layout kept from the first face would give a ratio of 1 instead.
  EXPECT_NEAR(mono / sans, shortmono / shortsans, 0.01);
  // Going back to the first face must bring back its width, not the one just measured in the other
  // face.
  EXPECT_NEAR(width_in("DejaVu Sans", longtext), sans, 0.01);
  jfont_set_juce_default_fontname(before);
}

// A character the face lacks is drawn from a face that has it (CJK, emoji),
// as the fallback font draws it, not as the face's missing box.
TEST(TextLayout, CharactersTheFaceLacksComeFromAFaceThatHasThem) {
  Font font(24);
  const char *utf8 = "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80";
  const juce::String text = juce::String::fromUTF8(utf8);
  t_jtextlayout *l = jtextlayout_create();
  jtextlayout_set(l, utf8, font.f, 4, 4, 300, 40, 0, 0);
  auto api = draw_api(320, 50, 1, [&](t_jgraphics *g) { jtextlayout_draw(l, g); });
  // Draws the same text at the same baseline with a given font, so the two pictures compared below
  // differ in nothing but the font.
  auto with = [&](const juce::Font &f) {
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText(f, text, 4, (float)juce::roundToInt(f.getAscent() + 4), 300, juce::Justification(0));
    return graphics_test::draw_juce(320, 50, [&](juce::Graphics &g) {
      g.setColour(juce::Colours::black);
      glyphs.draw(g);
    });
  };
  EXPECT_EQ(pixels_apart(api, with(jfont_with_fallback(font.f->font)), 2), 0);
  // Without this check the one above would also pass if the fallback changed nothing. The name
  // check after it shows that adding a fallback leaves the main typeface in place.
  EXPECT_GT(pixels_apart(api, with(font.f->font), 2), 50) << "drawn as the face alone draws it";
  EXPECT_EQ(jfont_with_fallback(font.f->font).getTypefaceName(), font.f->font.getTypefaceName());
  jtextlayout_destroy(l);
}

TEST(ContextText, ShowTextTwiceContinuesOnTheBaseline) {
  // A context without a surface is enough here, since the test reads measurements, the current
  // point and the path, not pixels.
  t_jgraphics *g = jgraphics_create(nullptr);
  jgraphics_select_font_face(g, kFace, 0, 0);
  jgraphics_set_font_size(g, 12);
  t_jfont_extents e;
  jgraphics_font_extents(g, &e);
  Font font(12);
  t_jfont_extents fe;
  jfont_extents(font.f, &fe);
  EXPECT_NEAR(e.height, fe.height, 1e-4);
  double w1, w2, x, y;
  jgraphics_text_measure(g, "one", &w1, nullptr);
  jgraphics_text_measure(g, "two", &w2, nullptr);
  jgraphics_move_to(g, 5, 30);
  // Showing text moves the current point right by the measured width and leaves y on the baseline,
  // so the second call starts at 5 + w1 and ends at 5 + w1 + w2.
  jgraphics_show_text(g, "one");
  jgraphics_get_current_point(g, &x, &y);
  EXPECT_NEAR(x, 5 + w1, 0.01);
  EXPECT_EQ(y, 30);
  jgraphics_show_text(g, "two");
  jgraphics_get_current_point(g, &x, &y);
  EXPECT_NEAR(x, 5 + w1 + w2, 0.01);
  // Starting a new path clears what came before, so the bounds below measure the outline of "ab"
  // alone.
  jgraphics_new_path(g);
  jgraphics_move_to(g, 0, 20);
  jgraphics_text_path(g, "ab");
  EXPECT_GT(g->path.getBounds().getWidth(), 5);
  t_qor_int lines;
  jgraphics_text_measuretext_wrapped(g, "one two", 1000, 0, &w1, nullptr, &lines);
  EXPECT_EQ(lines, 1);
  jgraphics_destroy(g);
}

// The one-pass measure answers what a wrapped layout of the whole text does.
TEST(TextMeasure, AnswersAsAWrappedLayoutAtEveryWidth) {
  Font font(12);
  // The samples cover the places where line breaking gets delicate: empty text, a word longer than
  // the box, the three line-ending styles, blank lines, spaces at either end, tabs and multi-byte
  // characters.
  const char *texts[] = {
      "",
      "alpha",
      "alpha beta gamma delta",
      "averyveryverylongwordwithoutanyspacesatall and more",
      "two\nlines",
      "crlf\r\nends\rhere\n\n",
      "trailing spaces   ",
      "   leading",
      "a\xc2\xa0non-breaking space and \xc3\xa9t\xc3\xa9 \xe2\x82\xac",
      "tab\tseparated\twords here",
  };
  // Besides ordinary widths there are zero, a negative one, one narrower than a word, one wide
  // enough for any sample, and NaN, for which both ways must still agree.
  const double widths[] = {0, -5, 1, 7.5, 30, 61.25, 100, 250, 1e9, std::nan("")};
  for (const char *text : texts) {
    // One measure serves every width and both whitespace settings, so an answer must not depend on
    // what was asked before.
    t_jtextmeasure *m = jtextmeasure_create(font.f, text);
    ASSERT_NE(m, nullptr);
    for (double width : widths) {
      for (t_qor_int whitespace = 0; whitespace < 2; whitespace++) {
        Layout l;
        jtextlayout_set(l.l, text, font.f, 0, 0, width, 100, 1, 0);
        // The two sets start from different values, so the comparison fails if either call leaves
        // an output unwritten. The doubles are compared exactly, which means both ways must add up
        // the same advances in the same order.
        double lw = -1, lh = -1, mw = -2, mh = -2;
        t_qor_int ln = -1, mn = -2;
        jtextlayout_measuretext(l.l, 0, -1, whitespace, &lw, &lh, &ln);
        jtextmeasure_wrapped(m, width, whitespace, &mw, &mh, &mn);
        EXPECT_EQ(mw, lw) << '"' << text << "\" at " << width << " whitespace " << whitespace;
        EXPECT_EQ(mh, lh) << '"' << text << "\" at " << width << " whitespace " << whitespace;
        EXPECT_EQ(mn, ln) << '"' << text << "\" at " << width << " whitespace " << whitespace;
      }
    }
    jtextmeasure_destroy(m);
  }
  double w = -1;
  // A null measure leaves the caller's value alone, and a null font yields no measure to begin
  // with.
  jtextmeasure_wrapped(nullptr, 100, 1, &w, nullptr, nullptr);
  EXPECT_EQ(w, -1) << "no measure writes nothing";
  EXPECT_EQ(jtextmeasure_create(nullptr, "x"), nullptr);
}

// A bare object with one field to hold the face. The t_object header comes first so that a pointer
// to the struct is also a valid object pointer.
struct FaceProbe {
  t_object ob;
  char fontface;
};

TEST(BoxFonts, FaceGivesWeightAndSlant) {
  // The static initialiser registers the class once, even if the test is repeated within one
  // process.
  static t_class *k = [] {
    t_class *c = class_new("jgraphics_face_probe", nullptr, nullptr, sizeof(FaceProbe), nullptr, 0);
    // The attribute is bound to the field by its offset, so assigning x->fontface below changes
    // what a reader of the attribute sees.
    class_addattr(c, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr, offsetof(FaceProbe, fontface)));
    class_register(gensym("nobox"), c);
    return c;
  }();
  FaceProbe *x = (FaceProbe *)object_alloc(k);
  // The face works as two bits: 1 adds weight and 2 adds slant, so 3 gives both. The function
  // writes both values and also returns the weight.
  struct Case {
    char face;
    t_qor_int weight, slant;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  for (const Case &c : cases) {
    x->fontface = c.face;
    t_qor_int w = -1, s = -1;
    EXPECT_EQ(jbox_fontface_to_weight_slant((t_object *)x, &w, &s), c.weight);
    EXPECT_EQ(w, c.weight);
    EXPECT_EQ(s, c.slant);
    EXPECT_EQ(jbox_get_font_slant((t_object *)x), c.slant);
  }
  EXPECT_EQ(jbox_createfont(nullptr), nullptr);
  object_free(x);
}

}  // namespace
