// The text field of a box: buffer growth, layout measurement and its cache,
// the text layout's flags, drawing and the notices to the box's views.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../core/console_capture.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/jgraphics_text.h"
#include "jbox_fixture.h"
#include "patcher/textfield.h"
#include "graphics/patcherview_services.h"

namespace jbox_test {
namespace {

// Tests the text field that a box owns, mostly by sending it messages by name. A typical test
// makes a box with field(), changes the field's text or attributes, and then compares the text,
// the buffer capacity, the measured layout, the notices a view received or the painted pixels.
// Measurements are cached in the field, so tests about the cache measure once to fill it before
// they change something. Painting goes through a global context hook, which is set before a paint
// and put back after it.
t_symbol *S(const char *s) { return gensym(s); }

class TextfieldTest : public BoxTest {
 protected:
  // The box owns the returned field, so a test must not free the field itself. Each call makes a
  // new box and overwrites box_, so a test with two fields has to save the first box before the
  // second call.
  t_textfield *field(const char *attrs = "@patching_rect 0 0 200 20") {
    box_ = make_box(patcher(), k_text, attrs);
    return (t_textfield *)box_->b_textfield;
  }

  std::string text(t_textfield *x) {
    char *t = nullptr;
    object_method(x, S("gettextptr"), &t, nullptr);
    return t ? t : "";
  }

  // The second output of gettextptr is the room in the buffer, not the length of the text: a new,
  // empty field answers 31. Starting from -1 shows when nothing was written.
  long capacity(t_textfield *x) {
    char *t = nullptr;
    long n = -1;
    object_method(x, S("gettextptr"), &t, &n);
    return n;
  }

  struct layout {
    double width, height;
    t_qor_int lines;
    double minwidth, minheight;
    // Exact comparison of doubles is meant here: a cached or repeated measurement of the same text
    // must give identical numbers.
    bool operator==(const layout &o) const {
      return width == o.width && height == o.height && lines == o.lines && minwidth == o.minwidth &&
             minheight == o.minheight;
    }
  };

  layout measure(t_textfield *x, double width = 200, double height = 20) {
    // Width and height go both ways: they carry the available size in and the measured size out.
    layout l{width, height, 0, 0, 0};
    object_method(x, S("getlayoutinfo"), (void *)1, &l.width, &l.height, &l.lines, &l.minwidth, &l.minheight);
    return l;
  }

  t_jbox *box_ = nullptr;
};

TEST_F(TextfieldTest, NewFieldIsEmptyWithRoomFor31BytesAndItsDefaults) {
  t_textfield *x = field();
  EXPECT_EQ(text(x), "");
  EXPECT_EQ(capacity(x), 31);
  double m[4] = {0, 0, 0, 0};
  EXPECT_EQ(textfield_get_textmargins((t_object *)x, &m[0], &m[1], &m[2], &m[3]), QOR_ERR_NONE);
  EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{4, 3, 4, 3}));
  struct { const char *name; char value; } defaults[] = {
      {"editonclick", 1}, {"selectallonedit", 1}, {"wordwrap", 1}, {"wantsreturn", 1}, {"visible", 1},
      {"ready", 1},       {"justification", 1},   {"useellipsis", 0}, {"wantstab", 0},  {"isediting", 0},
  };
  for (const auto &d : defaults) EXPECT_EQ(object_attr_getchar(x, S(d.name)), d.value) << d.name;
}

TEST_F(TextfieldTest, ConstructionWantsTheOwnerAndTakesTextFromADictionary) {
  // Called for its effect on the capture, so that earlier console output does not count in the
  // check below.
  console_capture::console_lines();
  EXPECT_EQ(object_new(S("nobox"), S("textfield")), nullptr);
  EXPECT_THAT(console_capture::console_texts(),
              ::testing::Contains("textfield_new: first parameter needs to be the owner."));
  t_jbox *owner = make_box(patcher(), k_plain);
  t_dictionary *d = keep(dictionary_fromtext("@text \"from the dictionary\""));
  // No box owns this field, only the test does, so it goes through keep. The dictionary follows
  // the owner as the second argument.
  auto *x = (t_textfield *)keep((t_object *)object_new(S("nobox"), S("textfield"), owner, d));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(text(x), "from the dictionary");
}

TEST_F(TextfieldTest, TextChangesGrowTheBufferAndNoticeTheViews) {
  const std::string forty(40, 'x');
  // The rows run in order on one field, each starting from the text the last one left. Capacity
  // stays at 31 while the text fits and then grows to exactly what is needed: 40, then 40 + 1 =
  // 41, then 41 + 2 = 43.
  struct step {
    const char *message, *argument;
    std::string text;
    long capacity;
    long notices;  // "textchanged" box notices
  } steps[] = {
      {"settext", "abc", "abc", 31, 1},
      {"settext", "abc", "abc", 31, 0},  // the same text changes nothing
      {"appendtext", "de", "abcde", 31, 1},
      {"prependtext", ">", ">abcde", 31, 1},
      {"settext", forty.c_str(), forty, 40, 1},
      {"appendtext", "!", forty + "!", 41, 1},
      {"prependtext", "<<", "<<" + forty + "!", 43, 1},
  };
  t_textfield *x = field();
  std::vector<std::string> seen;
  keep(make_view((t_jpatcher *)jbox_get_patcher((t_object *)box_), &seen));
  for (const step &s : steps) {
    seen.clear();
    EXPECT_EQ(object_method(x, S(s.message), (void *)s.argument), nullptr) << s.message << " " << s.argument;
    EXPECT_EQ(text(x), s.text);
    EXPECT_EQ(capacity(x), s.capacity) << s.message << " " << s.argument;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "textchanged"), s.notices) << s.message << " " << s.argument;
  }
}

TEST_F(TextfieldTest, FailedGrowthKeepsTheText) {
  t_textfield *x = field();
  object_method(x, S("settext"), (void *)"kept");
  // No allocation of 2 to the power of 60 bytes can succeed, so this reaches the failure path,
  // which must leave the old buffer and its capacity in place.
  const long huge = (long)1 << 60;
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, S("resizetextbuffer"), (void *)huge), QOR_ERR_GENERIC);
  EXPECT_EQ(text(x), "kept");
  EXPECT_EQ(capacity(x), 31);
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, S("resizetextbuffer"), (void *)(intptr_t)100), QOR_ERR_NONE);
  EXPECT_EQ(text(x), "kept");
  EXPECT_EQ(capacity(x), 100);
}

TEST_F(TextfieldTest, ShrinkingAndSelfEditsKeepAValidText) {
  t_textfield *x = field();
  object_method(x, S("settext"), (void *)"abcdefgh");
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, S("resizetextbuffer"), (void *)(intptr_t)3), QOR_ERR_NONE);
  // Three characters fit a capacity of 3, so the terminating zero is not part of the count.
  EXPECT_EQ(text(x), "abc");
  EXPECT_EQ(capacity(x), 3);
  // The field's own text as the argument, with and without the buffer growing.
  const std::string twenty(20, 'y');
  // The capacity is 3 here, so the first row needs 4 bytes and must grow the buffer while its
  // argument still points into the old one.
  struct { const char *message, *start; std::string text; } rows[] = {
      {"appendtext", "ab", "abab"},
      {"prependtext", "ab", "abab"},
      {"appendtext", twenty.c_str(), twenty + twenty},
      {"prependtext", twenty.c_str(), twenty + twenty},
  };
  for (const auto &r : rows) {
    object_method(x, S("settext"), (void *)r.start);
    // Fetched after settext, because setting the text may replace the buffer and leave an older
    // pointer dangling.
    char *own = (char *)object_method(x, S("getptr"));
    EXPECT_EQ(object_method(x, S(r.message), own), nullptr) << r.message;
    EXPECT_EQ(text(x), r.text) << r.message << " " << r.start;
  }
}

TEST_F(TextfieldTest, AttributeChangesOfAReadyFieldWithoutPatcherAreReported) {
  t_dictionary *owner = keep(dictionary_new());  // an owner that is in no patcher
  auto *x = (t_textfield *)keep((t_object *)object_new(S("nobox"), S("textfield"), owner));
  ASSERT_NE(x, nullptr);
  console_capture::console_lines();
  object_attr_setchar(x, S("visible"), 0);  // not ready yet: no report
  EXPECT_THAT(console_capture::console_texts(), ::testing::Not(::testing::Contains("textfield_notify: no patcher.")));
  object_attr_setchar(x, S("ready"), 1);
  // Emptied again after ready is switched on, so that a message found below can only come from the
  // change to visible.
  console_capture::console_lines();
  object_attr_setchar(x, S("visible"), 1);
  EXPECT_THAT(console_capture::console_texts(), ::testing::Contains("textfield_notify: no patcher."));
}

TEST_F(TextfieldTest, OnlyLayoutAttributesEmptyTheLayoutCache) {
  t_textfield *x = field();
  struct { const char *name; bool empties; } rows[] = {
      {"textcolor", false}, {"readonly", false},   {"underline", false},    {"textmargins", true},
      {"wordwrap", true},   {"useellipsis", true}, {"justification", true},
  };
  for (const auto &r : rows) {
    // Every row fills the cache afresh, since a row that empties it leaves the font null and the
    // next row would prove nothing.
    measure(x);
    ASSERT_NE(x->t_cachedfont, nullptr);
    t_atom a[4];
    for (t_atom &v : a) atom_setfloat(&v, 1);
    // strcmp gives 0 on a match, so the condition holds for names that are neither textcolor nor
    // textmargins. Those two take four values, the others one.
    object_attr_setvalueof(x, S(r.name), strcmp(r.name, "textcolor") && strcmp(r.name, "textmargins") ? 1 : 4, a);
    EXPECT_EQ(x->t_cachedfont == nullptr, r.empties) << r.name;
  }
}

TEST_F(TextfieldTest, RepeatedMeasurementComesFromTheCacheUntilWordwrapChanges) {
  t_textfield *x = field();
  object_method(x, S("settext"), (void *)"several words that wrap in a narrow box");
  const layout first = measure(x, 60);
  EXPECT_GT(first.lines, 1);
  EXPECT_EQ(measure(x, 60), first);
  x->t_cachedheight = 999;  // a value only the cache can give
  EXPECT_EQ(measure(x, 60).height, 999);
  // This empties the cache, so the planted 999 is gone and the next call lays the text out again,
  // this time without breaking it at 60.
  textfield_set_wordwrap((t_object *)x, 0);
  const layout unwrapped = measure(x, 60);
  EXPECT_EQ(unwrapped.lines, 1);
  EXPECT_LT(unwrapped.height, first.height);
  EXPECT_GT(unwrapped.width, 60);
  // Beyond one em, the minimum size holds the default margins 4, 3, 4, 3: 4 + 4 = 8 across and 3 +
  // 3 = 6 down.
  EXPECT_EQ(unwrapped.minwidth, x->t_emwidth + 8);
  EXPECT_EQ(unwrapped.minheight, x->t_emheight + 6);
}

// The font a field measures with follows the box's font attributes (and its
// own underline) from one measurement to the next, though it is kept between.
TEST_F(TextfieldTest, MeasurementFollowsTheBoxFontAttributes) {
  t_textfield *x = field();
  object_method(x, S("settext"), (void *)"several words that wrap in a narrow box");
  const layout at12 = measure(x, 60);
  // The changes add up from row to row: plain at 24, bold at 24, bold at 12, then plain at 12,
  // which is the starting font. The checks below index the results in this order.
  struct { const char *attr; double value; } rows[] = {
      {"fontsize", 24}, {"fontface", 1}, {"fontsize", 12}, {"fontface", 0},
  };
  std::vector<layout> seen;
  for (const auto &r : rows) {
    if (!strcmp(r.attr, "fontface")) object_attr_setlong(box_, S(r.attr), (t_qor_int)r.value);
    else object_attr_setfloat(box_, S(r.attr), r.value);
    seen.push_back(measure(x, 60));
  }
  EXPECT_GT(seen[0].height, at12.height);  // 24 points
  EXPECT_GT(seen[1].height, at12.height);  // bold at 24 points
  EXPECT_GE(seen[2].width, at12.width);    // bold at 12 points is no narrower
  EXPECT_EQ(seen[3], at12);                // back to the start
  object_attr_setchar(x, S("underline"), 1);
  EXPECT_EQ(measure(x, 60).lines, at12.lines);
}

// Fields showing one text in one font share its layout: each still measures
// its own text, before and after the other one's text changes.
TEST_F(TextfieldTest, FieldsWithTheSameTextMeasureAlikeAndApart) {
  t_textfield *a = field();
  t_jbox *first = box_;
  t_textfield *b = field();
  const char *words = "several words that wrap in a narrow box";
  object_method(a, S("settext"), (void *)words);
  object_method(b, S("settext"), (void *)words);
  const layout la = measure(a, 60), lb = measure(b, 60);
  EXPECT_EQ(la, lb);
  EXPECT_GT(la.lines, 1);
  object_method(b, S("settext"), (void *)"one");
  EXPECT_EQ(measure(b, 60).lines, 1);
  // Going to 13 and back to 12 leaves the font as it was but forces a to measure anew, so the
  // result cannot come from its own cache.
  object_attr_setfloat(first, S("fontsize"), 13);  // a change that empties a's cache
  object_attr_setfloat(first, S("fontsize"), 12);
  EXPECT_EQ(measure(a, 60), la);
  // This frees field a together with its box, so a must not be used from here on. Field b must
  // still measure, even though the two once shared a layout.
  object_free(first);
  EXPECT_EQ(measure(b, 60).lines, 1);
}

TEST_F(TextfieldTest, EditingMeasuresAnEmptyLastLine) {
  t_textfield *x = field();
  // The M makes the second line a real one, which gives the height that the empty last line must
  // reach during editing.
  object_method(x, S("settext"), (void *)"ab\nM");
  const layout twolines = measure(x);
  object_method(x, S("settext"), (void *)"ab");
  const layout oneline = measure(x);
  ASSERT_LT(oneline.height, twolines.height);
  object_method(x, S("settext"), (void *)"ab\n");
  // Outside editing a trailing newline adds no height.
  EXPECT_EQ(measure(x).height, oneline.height);
  t_object *view = (t_object *)box_;  // any object stands for the editing view
  object_method(x, S("seteditview"), view);
  EXPECT_EQ(object_attr_getchar(x, S("isediting")), 1);
  EXPECT_EQ(measure(x).height, twolines.height);
  // The extra line exists in the measurement only; the stored text must come back without any
  // added character.
  EXPECT_EQ(text(x), "ab\n");
  object_method(x, S("seteditview"), nullptr);
  EXPECT_EQ(measure(x).height, oneline.height);
}

TEST_F(TextfieldTest, AttributeChangesReachTheViewsAsBoxNotices) {
  t_textfield *x = field();
  std::vector<std::string> seen;
  keep(make_view((t_jpatcher *)jbox_get_patcher((t_object *)box_), &seen));
  // A null notice marks an attribute whose change must stay silent. The whole list is compared, so
  // a second or unrelated notice fails the row too.
  struct { const char *name, *notice; } rows[] = {
      {"textcolor", "textcolor"}, {"textmargins", "textmargins"}, {"readonly", "readonly"},
      {"wordwrap", "wordwrap"},   {"useellipsis", "useellipsis"}, {"underline", "underline"},
      {"editonclick", "editonclick"}, {"justification", "justification"}, {"dontsave", nullptr},
      {"visible", nullptr},       {"selectallonedit", nullptr},
  };
  for (const auto &r : rows) {
    seen.clear();
    t_atom a[4];
    for (t_atom &v : a) atom_setfloat(&v, 1);
    object_attr_setvalueof(x, S(r.name), strcmp(r.name, "textcolor") && strcmp(r.name, "textmargins") ? 1 : 4, a);
    EXPECT_EQ(seen, r.notice ? std::vector<std::string>{r.notice} : std::vector<std::string>{}) << r.name;
  }
}

// Glyphs of the field's text layout: how many lines, and whether it ends in an ellipsis.
struct laid_out {
  int lines;
  bool ellipsis;
};

// Counts lines from the character boxes, as the layout is only asked about single characters here.
// The layout made by newtextlayout belongs to the caller, hence the destroy at the end.
laid_out lay_out(t_textfield *x) {
  t_jtextlayout *layout = nullptr;
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(x, S("newtextlayout"), nullptr, &layout), QOR_ERR_NONE);
  laid_out out{0, false};
  double last = -1e9;
  t_qor_int n = jtextlayout_getnumchars(layout), c = 0;
  for (t_qor_int i = 0; i < n; i++) {
    t_rect r;
    jtextlayout_getcharbox(layout, i, &r);
    // A character opens a new line when its top lies more than 1 below the top of the current
    // line, so tops of 3, 3 and 17 count as two lines. The very low starting value makes the first
    // character count.
    if (r.y > last + 1) out.lines++, last = r.y;
  }
  // The test for n keeps an empty layout from being asked for character -1. An ellipsis may be
  // full stops or the single character U+2026; the test text has no full stop of its own, so
  // either one must come from the cut.
  if (n && jtextlayout_getchar(layout, n - 1, &c) == QOR_ERR_NONE) out.ellipsis = c == '.' || c == 0x2026;
  jtextlayout_destroy(layout);
  return out;
}

TEST_F(TextfieldTest, EllipsisLaysOutOneCutLineWhateverWordwrapSays) {
  // Wordwrap decides the number of lines only while useellipsis is off; with it on, both wordwrap
  // values give one cut line.
  struct { char wordwrap, useellipsis; bool oneline, ellipsis; } rows[] = {
      {1, 0, false, false}, {0, 0, true, false}, {1, 1, true, true}, {0, 1, true, true},
  };
  for (const auto &r : rows) {
    t_textfield *x = field("@patching_rect 0 0 60 60");
    object_method(x, S("settext"), (void *)"a text far too long for this box");
    textfield_set_wordwrap((t_object *)x, r.wordwrap);
    textfield_set_useellipsis((t_object *)x, r.useellipsis);
    const laid_out l = lay_out(x);
    EXPECT_EQ(l.lines == 1, r.oneline) << int(r.wordwrap) << int(r.useellipsis) << " lines " << l.lines;
    EXPECT_EQ(l.ellipsis, r.ellipsis) << int(r.wordwrap) << int(r.useellipsis);
  }
}

// A context for a stand-in view while the test paints.
t_jgraphics *s_painting = nullptr;
// Ignores the view it is asked about, so any object can play the view, but it answers null unless
// a paint is under way.
t_jgraphics *test_context(t_object *) { return s_painting; }

// The most opaque pixel of the field painted for the view into an 80 x 24 picture.
t_jrgba paint_strongest(t_textfield *x, t_object *view) {
  // The order matters: the hook and the context must be in place before the paint message, and the
  // surface must outlive the context because the pixels are read from it afterwards. The hook is
  // global, so it is set back to patcherview_get_jgraphics before returning, or later paints would
  // get a null context.
  t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_PIXELS_ARGB32, 80, 24);
  textfield_setcontexthook(test_context);
  s_painting = jgraphics_create(s);
  object_method(x, S("paint"), view);
  jgraphics_destroy(s_painting);
  s_painting = nullptr;
  textfield_setcontexthook(patcherview_get_jgraphics);
  // Starting at alpha 0 with a strict comparison means that an untouched picture comes back as
  // alpha 0, which is how a caller can tell that nothing was drawn.
  t_jrgba best = {0, 0, 0, 0};
  for (int py = 0; py < 24; py++)
    for (int px = 0; px < 80; px++) {
      t_jrgba c;
      jgraphics_image_surface_get_pixel(s, px, py, &c);
      if (c.alpha > best.alpha) best = c;
    }
  jgraphics_surface_destroy(s);
  return best;
}

TEST_F(TextfieldTest, PaintDrawsTheTextInItsColourAndThePlaceholderInGrey) {
  struct row {
    // The field's text colour is red in both rows, so grey in the first one shows that the
    // placeholder does not take it.
    const char *text;
    t_jrgba colour;
  } rows[] = {{"", {0.5, 0.5, 0.5, 1}}, {"WWWW", {1, 0, 0, 1}}};
  for (const row &r : rows) {
    t_textfield *x = field("@patching_rect 0 0 80 24");
    const t_jrgba red = {1, 0, 0, 1};
    textfield_set_textcolor((t_object *)x, &red);
    textfield_set_emptytext((t_object *)x, S("WWWW"));
    object_method(x, S("settext"), (void *)r.text);
    const t_jrgba best = paint_strongest(x, (t_object *)box_);
    // Pixels at the edges of strokes are only partly covered. Near full opacity the colour is no
    // longer blended, so it can be compared closely.
    EXPECT_GT(best.alpha, 0.99) << r.text;
    EXPECT_NEAR(best.red, r.colour.red, 0.01) << r.text;
    EXPECT_NEAR(best.green, r.colour.green, 0.01) << r.text;
    EXPECT_NEAR(best.blue, r.colour.blue, 0.01) << r.text;
  }
}

TEST_F(TextfieldTest, TheEditingViewIsNotPaintedOver) {
  t_textfield *x = field("@patching_rect 0 0 80 24");
  object_method(x, S("settext"), (void *)"WWWW");
  // The same object serves as the editing view and as the view painted for, which is the case in
  // which the field must draw nothing.
  object_method(x, S("seteditview"), (t_object *)box_);
  EXPECT_EQ(paint_strongest(x, (t_object *)box_).alpha, 0);
}

TEST_F(TextfieldTest, AppendsItsTextToADictionary) {
  t_textfield *x = field();
  object_method(x, S("settext"), (void *)"saved text");
  t_dictionary *d = keep(dictionary_new());
  object_method(x, S("appendtodictionary"), d);
  // The expected string carries quotes of its own because value_text gives the value in its quoted
  // form.
  EXPECT_EQ(value_text(d, S("text")), "\"saved text\"");
}

}  // namespace
}  // namespace jbox_test
