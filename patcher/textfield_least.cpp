// Least text field: text storage, the layout inquiry and the attributes the
// box and the accessors read.
#include "patcher/textfield_least.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox.h"

namespace {

// Provides a reduced "textfield" class that stores a box's text and estimates its size without
// measuring a font. Setting the text replaces a heap copy and, once t_ready is set, has the owner
// bring its rectangles up to date. A layout inquiry goes to textfield_layout, which wraps the text
// afresh on each call, using a fixed character cell derived from the owner's font size.
// textfield_initclass has to run before the first object is made, because textfield_new allocates
// from the class it stores.
t_class *s_textfield_class = nullptr;

// The position here is the index into t_flags. textfield_new sets entries 7 and 10 by number and
// textfield_initclass derives the offsets from it, so a reordering has to be carried through to
// both.
const char *const k_flagnames[12] = {"autofixwidth", "justification", "underline",  "wantstab",
                                     "wantsreturn",  "autoscroll",    "useellipsis", "wordwrap",
                                     "readonly",     "noactivate",    "selectallonedit", "editonclick"};

// Falls back to 12 without an owner or with a size that is not positive, so the cell size used as
// a divisor in textfield_layout stays above zero.
double owner_fontsize(t_textfield *x) {
  t_jbox *b = (t_jbox *)x->t_owner;
  return (b && b->b_fontsize > 0) ? b->b_fontsize : 12.0;
}

void settext(t_textfield *x, const char *text) {
  size_t n = text ? strlen(text) : 0;
  // The copy is complete before the old text is freed, so text may point into the old one, and a
  // failed allocation leaves the old text in place. A null text is stored as an empty string.
  char *copy = (char *)sysmem_newptr((t_qor_size)(n + 1));
  if (!copy) return;
  if (n) memcpy(copy, text, n);
  copy[n] = 0;
  if (x->t_text) sysmem_freeptr(x->t_text);
  x->t_text = copy;
  if (x->t_ready && x->t_owner) jbox_validaterects((t_jbox *)x->t_owner);
}

void *textfield_new(t_object *owner) {
  t_textfield *x = (t_textfield *)object_alloc(s_textfield_class);
  if (!x) return nullptr;
  x->t_owner = owner;
  x->t_textcolor = {0, 0, 0, 1};
  x->t_bgcolor = {0, 0, 0, 0};
  x->t_emptytext = gensym("");
  x->t_textmargins[0] = 4.0;
  x->t_textmargins[1] = 2.0;
  x->t_textmargins[2] = 4.0;
  x->t_textmargins[3] = 2.0;
  x->t_flags[7] = 1;   // wordwrap
  x->t_flags[10] = 1;  // selectallonedit
  // Gives the field a non-null text from the start. It reads t_text and t_ready, which are not
  // assigned above, so object_alloc is counted on to clear them.
  settext(x, "");
  return x;
}

void textfield_free(t_textfield *x) {
  if (x->t_text) sysmem_freeptr(x->t_text);
  x->t_text = nullptr;
}

void textfield_settext(t_textfield *x, const char *text) { settext(x, text); }

t_qor_err textfield_gettextptr(t_textfield *x, char **text, long *size) {
  if (!x || !text) return QOR_ERR_GENERIC;
  *text = x->t_text;
  // Counts the terminator: "abc" gives 4, and 0 means there is no text at all.
  if (size) *size = x->t_text ? (long)strlen(x->t_text) + 1 : 0;
  return QOR_ERR_NONE;
}

char *textfield_getptr(t_textfield *x) { return x ? x->t_text : nullptr; }

// The stand-in shows the same text in every view.
char *textfield_getptr_forview(t_textfield *x, t_object *) { return textfield_getptr(x); }

void textfield_seteditview(t_textfield *x, t_object *view) {
  x->t_editview = view;
  x->t_isediting = view != nullptr;
}

t_qor_err textfield_getlayoutinfo(t_textfield *x, intptr_t, double *width, double *height, t_qor_int *lines,
                                  double *minwidth, double *minheight) {
  // textfield_layout reads through these three pointers unchecked, so they are tested here. The
  // whitespace argument has no effect on the estimate.
  if (!x || !width || !height) return QOR_ERR_GENERIC;
  textfield_layout(x, width, height, lines, minwidth, minheight);
  return QOR_ERR_NONE;
}

}  // namespace

// On entry *width is the width to wrap at, margins included; on return it is the width of the
// longest line plus margins. *height is just written.
void textfield_layout(t_textfield *x, double *width, double *height, t_qor_int *lines, double *minwidth,
                      double *minheight) {
  const double size = owner_fontsize(x);
  // A font size of 12 gives cells 7.2 wide and 14.4 high.
  const double cw = size * 0.6, lh = size * 1.2;
  const double hmargin = x->t_textmargins[0] + x->t_textmargins[2];
  const double vmargin = x->t_textmargins[1] + x->t_textmargins[3];
  // With those cells and margins of 4 and 2, the least size is 15.2 by 18.4. A width of 80 leaves
  // 72, or 10 characters; the 1e-9 keeps a quotient that lands just below 10 from being floored to
  // 9.
  const double minw = hmargin + cw, minh = vmargin + lh;
  // Characters per line at the given width, at least one.
  const size_t perline = (size_t)std::max(1.0, std::floor((std::max(*width, minw) - hmargin) / cw + 1e-9));
  std::vector<size_t> lengths;
  const std::string text = x->t_text ? x->t_text : "";
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty paragraph still takes a line, so an empty text has one line and "a\n" has two.
    if (para.empty()) lengths.push_back(0);
    size_t p = 0;
    while (p < para.size()) {
      size_t rest = para.size() - p;
      if (rest <= perline) {
        lengths.push_back(rest);
        break;
      }
      // The search begins one past the last column, so a space right after a full line lets that
      // line stay whole. At 10 per line, "hello brave world" breaks at positions 5 and 11 into
      // lines of 5, 5 and 5. A space at or before p would give no progress, so the word is cut at
      // perline instead, which is at least 1.
      size_t cut = para.rfind(' ', p + perline);
      if (cut == std::string::npos || cut <= p) cut = p + perline;  // break inside a long word
      // The space at the break is not counted, and the loop below skips the whole run of spaces so
      // that the next line starts with a word.
      lengths.push_back(cut - p);
      p = cut;
      while (p < para.size() && para[p] == ' ') p++;
    }
    if (end == std::string::npos) break;
    // After a final line break, start equals the text length. substr accepts that and yields an
    // empty paragraph, which adds the last line.
    start = end + 1;
  }
  // For the three lines of 5 above, this gives a width of 8 + 36 = 44 and a height of 4 + 43.2 =
  // 47.2.
  size_t longest = 0;
  for (size_t n : lengths) longest = std::max(longest, n);
  *width = hmargin + cw * (double)longest;
  *height = vmargin + lh * (double)lengths.size();
  if (lines) *lines = (t_qor_int)lengths.size();
  if (minwidth) *minwidth = minw;
  if (minheight) *minheight = minh;
}

void textfield_initclass(void) {
  // Repeated calls return here, so the class is built and registered once.
  if (s_textfield_class) return;
  t_class *c = class_new("textfield", QOR_METHOD(textfield_new), QOR_METHOD(textfield_free), sizeof(t_textfield),
                         nullptr, A_CANT, 0);
  class_obexoffset_set(c, offsetof(t_textfield, t_obex));
  class_addmethod(c, QOR_METHOD(textfield_settext), "settext", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(textfield_gettextptr), "gettextptr", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(textfield_getptr), "getptr", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(textfield_getlayoutinfo), "getlayoutinfo", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(textfield_getptr_forview), "getptr_forview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(textfield_seteditview), "seteditview", A_CANT, 0);
  t_symbol *f64 = gensym("float64"), *chr = gensym("char");
  class_addattr(c, attr_offset_array_new("textcolor", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_textcolor)));
  class_addattr(c, attr_offset_array_new("bgcolor", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_bgcolor)));
  class_addattr(c, attr_offset_array_new("textmargins", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_textmargins)));
  class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                   offsetof(t_textfield, t_emptytext)));
  class_addattr(c, attr_offset_new("owner", gensym("object"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, nullptr,
                                   nullptr, offsetof(t_textfield, t_owner)));
  class_addattr(c, attr_offset_new("dontsave", chr, 0, nullptr, nullptr, offsetof(t_textfield, t_dontsave)));
  class_addattr(c, attr_offset_new("ready", chr, 0, nullptr, nullptr, offsetof(t_textfield, t_ready)));
  class_addattr(c, attr_offset_new("editwhenunlocked", chr, 0, nullptr, nullptr,
                                   offsetof(t_textfield, t_editwhenunlocked)));
  class_addattr(c, attr_offset_new("isediting", chr, QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, nullptr, nullptr,
                                   offsetof(t_textfield, t_isediting)));
  class_addattr(c, attr_offset_new("editview", gensym("object"), QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET, nullptr,
                                   nullptr, offsetof(t_textfield, t_editview)));
  // Adding i to the offset relies on the entries of t_flags being one byte each.
  for (int i = 0; i < 12; i++)
    class_addattr(c, attr_offset_new(k_flagnames[i], chr, 0, nullptr, nullptr,
                                     (t_qor_int)(offsetof(t_textfield, t_flags) + i)));
  class_register(gensym("nobox"), c);
  s_textfield_class = c;
}
