// Text field: the text buffer, the layout measurement with its cache, the
// text layout and drawing, and the notices to the box and its patcher.
#include "patcher/textfield.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_text.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_private.h"
#include "patcher/jpatcher.h"
#include "patcher/textfield_measure.h"

namespace {

// Keeps one box's text in a heap buffer, reports the size that text needs and draws it. Edits
// through settext, appendtext and prependtext end in text_changed, which empties the layout cache
// and, once t_ready is set, tells the patcher and the owner. A size inquiry gets its font from
// text_font and answers from the cache when font, whitespace mode and wrap width agree; otherwise
// it measures and refills the cache. Painting builds a new layout from the text chosen for the
// view. textfield_initclass has to run before the first object is made, since textfield_new
// allocates from the class it stores.
t_class *s_textfield_class = nullptr;
// One hook serves all text fields. While it is null, textfield_paint returns early and
// textfield_newtextlayout works with a null context.
t_textfield_contexthook s_contexthook = nullptr;

// Counts usable bytes: textfield_new allocates 32, the last one for the terminator.
const long k_initial_capacity = 31;
// Stands in for the wrap width when wordwrap is off, so wide that in practice just the text's own
// line breaks start a new line. Being constant, it also lets the cache match when the box width
// changes.
const double k_nowrap_width = 1000000000.0;

struct textfield_symbols {
  t_symbol *nobox = gensym("nobox"), *textfield = gensym("textfield"), *text = gensym("text"),
           *textchanged = gensym("textchanged"), *attr_modified = gensym("attr_modified"),
           *frozen_text = gensym("frozen_text"), *getptr = gensym("getptr"),
           *getptr_forview = gensym("getptr_forview"), *presentation = gensym("presentation"),
           *dictionary = gensym("dictionary"), *textcolor = gensym("textcolor"),
           *textmargins = gensym("textmargins"), *justification = gensym("justification"),
           *wordwrap = gensym("wordwrap"), *useellipsis = gensym("useellipsis"),
           *fontface = gensym("fontface");
};

const textfield_symbols &syms() {
  // A function-local static runs the gensym calls at first use instead of during static
  // initialization. Symbols are interned, so the code can compare names by pointer.
  static const textfield_symbols s;
  return s;
}

// Null gives false, but a non-null pointer is read through, so it must point to readable memory.
bool is_object(void *p) { return p && ((t_object *)p)->o_magic == QOR_OBJECT_MAGIC; }

double ceil_measure(double v) { return std::ceil(v - 0.0001); }

// The cached numbers are left as they are, because getlayoutinfo reads them only after finding
// t_cachedfont set. The cache holds a font reference of its own, which is given up here.
void empty_cache(t_textfield *x) {
  if (x->t_cachedfont) jfont_destroy(x->t_cachedfont);
  x->t_cachedfont = nullptr;
}

// Runs with a null t_measure too, for instance before the first measurement, so the release
// function has to accept null.
void drop_measure(t_textfield *x) {
  textfield_measure_release(x->t_measure);
  x->t_measure = nullptr;
}

// The text laid out in the font: the kept layout while both are the same.
t_jtextmeasure *measure_of(t_textfield *x, t_jfont *font, const char *text) {
  if (!textfield_measure_is(x->t_measure, font, text)) {
    drop_measure(x);
    x->t_measure = textfield_measure_take(font, text);
  }
  return textfield_measure_layout(x->t_measure);
}

// The owner's frozen text, or null when it keeps none.
const char *frozen_text(t_textfield *x) {
  t_object *frozen = x->t_owner ? (t_object *)object_attr_getobj(x->t_owner, syms().frozen_text) : nullptr;
  return frozen ? (const char *)object_method(frozen, syms().getptr) : nullptr;
}

// Change notices of a text change: the owner's rectangles and views follow.
void text_changed(t_textfield *x) {
  // Emptied before the notices, so that a layout inquiry made while they run measures the new
  // text. Until t_ready is set the change stays silent, which is how textfield_new can load its
  // first text.
  empty_cache(x);
  if (!x->t_ready || !x->t_owner) return;
  if (t_object *patcher = jbox_get_patcher(x->t_owner)) {
    // The rectangles are brought up to date before the patcher hears of the change, and the owner
    // itself is told last.
    jbox_validaterects((t_jbox *)x->t_owner);
    jpatcher_boxnotify((t_jpatcher *)patcher, x->t_owner, syms().textchanged);
  }
  object_method(x->t_owner, syms().textchanged);
}

// Reallocates the buffer to capacity + 1 bytes; the old text stays on failure.
t_qor_err textfield_resizetextbuffer(t_textfield *x, long capacity) {
  if (!x || capacity < 0) return QOR_ERR_GENERIC;
  // Capacity leaves out the terminator, hence the extra byte: capacity 0 still allocates one byte
  // and holds an empty text. On growth the old terminator stays in place, so the text itself is
  // unchanged.
  char *grown = (char *)sysmem_resizeptr(x->t_text, (t_qor_size)capacity + 1);
  if (!grown) return QOR_ERR_GENERIC;
  grown[capacity] = 0;  // a shrunk buffer keeps a terminated text
  x->t_text = grown;
  x->t_capacity = capacity;
  return QOR_ERR_NONE;
}

t_qor_err textfield_settext(t_textfield *x, const char *text) {
  if (!x || !text) return QOR_ERR_GENERIC;
  // The same text again is no change: no notice goes out and the cache survives. The compare needs
  // a non-null t_text, which textfield_new ensures.
  if (!strcmp(x->t_text, text)) return QOR_ERR_NONE;
  const size_t n = strlen(text);
  if ((long)n > x->t_capacity) {
    // The old content is about to be replaced, so a new block is taken instead of resizing. The
    // old one is freed after the allocation has succeeded, so a failure leaves text and capacity
    // as they were.
    char *fresh = (char *)sysmem_newptr((t_qor_size)n + 1);
    if (!fresh) {
      error("textfield_settext: out of memory\n");
      return QOR_ERR_OUT_OF_MEM;
    }
    sysmem_freeptr(x->t_text);
    x->t_text = fresh;
    x->t_capacity = (long)n;
  }
  memcpy(x->t_text, text, n + 1);
  text_changed(x);
  return QOR_ERR_NONE;
}

// Room for the old text and n more bytes.
t_qor_err make_room(t_textfield *x, size_t old, size_t n) {
  // Grows to the exact need and does not shrink. With capacity 31, adding 29 bytes to "abc" needs
  // 32, so 33 bytes are allocated; adding 28 fits as it is.
  if ((long)(old + n) <= x->t_capacity) return QOR_ERR_NONE;
  return textfield_resizetextbuffer(x, (long)(old + n));
}

// Whether text lies in the field's own buffer, which growing moves.
bool in_own_buffer(const t_textfield *x, const char *text) {
  // std::less_equal orders pointers even when they belong to different blocks, which the built-in
  // operator does not promise. The upper end is included because the byte at t_capacity, the last
  // terminator, is part of the buffer.
  const std::less_equal<const char *> le;
  return le(x->t_text, text) && le(text, x->t_text + x->t_capacity);
}

// Calls edit with a copy of text when text lies in the field's own buffer.
t_qor_err with_outside_text(t_textfield *x, const char *text, t_qor_err (*edit)(t_textfield *, const char *)) {
  // The edit functions call this with themselves as edit. The copy lies outside the buffer, so the
  // second call passes the in_own_buffer test and the recursion ends there. The copy can be freed
  // at once because the edit has copied its bytes by then.
  const size_t n = strlen(text);
  char *copy = (char *)sysmem_newptr((t_qor_size)n + 1);
  if (!copy) return QOR_ERR_GENERIC;
  memcpy(copy, text, n + 1);
  const t_qor_err err = edit(x, copy);
  sysmem_freeptr(copy);
  return err;
}

t_qor_err textfield_appendtext(t_textfield *x, const char *text) {
  if (!x || !text) return QOR_ERR_GENERIC;
  // Appending a field's own text to itself would otherwise read from a block that make_room may
  // have moved, or overwrite the source's terminator while copying.
  if (in_own_buffer(x, text)) return with_outside_text(x, text, textfield_appendtext);
  const size_t old = strlen(x->t_text), n = strlen(text);
  if (t_qor_err err = make_room(x, old, n)) return err;
  // Starts on the old terminator and copies n + 1 bytes, so the new text brings its own. Appending
  // an empty string changes nothing but still sends the notices.
  memcpy(x->t_text + old, text, n + 1);
  text_changed(x);
  return QOR_ERR_NONE;
}

t_qor_err textfield_prependtext(t_textfield *x, const char *text) {
  if (!x || !text) return QOR_ERR_GENERIC;
  if (in_own_buffer(x, text)) return with_outside_text(x, text, textfield_prependtext);
  const size_t old = strlen(x->t_text), n = strlen(text);
  if (t_qor_err err = make_room(x, old, n)) return err;
  // Source and target overlap, so this has to be memmove, and it has to come before the new bytes
  // are written. Prepending "xy" to "abc" moves four bytes, terminator included, up by two; then
  // "xy" fills the gap without a terminator, giving "xyabc".
  memmove(x->t_text + n, x->t_text, old + 1);
  memcpy(x->t_text, text, n);
  text_changed(x);
  return QOR_ERR_NONE;
}

// Hands out the live buffer, not a copy. A later edit that grows the text may move it, so the
// pointer should not be kept across edits. The capacity given is the usable size without the
// terminator.
t_qor_err textfield_gettextptr(t_textfield *x, char **text, long *capacity) {
  if (!x || !text) return QOR_ERR_GENERIC;
  *text = x->t_text;
  if (capacity) *capacity = x->t_capacity;
  // The caller can now write into the buffer without text_changed running, so the cached size can
  // no longer be relied on.
  empty_cache(x);
  return QOR_ERR_NONE;
}

char *textfield_getptr(t_textfield *x) {
  if (!x) return nullptr;
  // Emptied for the same reason as in textfield_gettextptr: the pointer returned is writable.
  empty_cache(x);
  return x->t_text;
}

// An unlocked view shows the owner's frozen text when it keeps one.
char *textfield_getptr_forview(t_textfield *x, t_object *view) {
  // A null view, a locked view or an owner without frozen text falls through to the field's own
  // buffer. The cast merely fits the return type: the frozen text is not the buffer that
  // t_capacity describes.
  if (x && view && !object_attr_getchar(view, gensym("locked")))
    if (const char *frozen = frozen_text(x)) return (char *)frozen;
  return textfield_getptr(x);
}

// Editing measures a trailing line break's empty line: a change of state measures anew.
void textfield_seteditview(t_textfield *x, t_object *view) {
  // Compares just whether there is a view, so moving the edit from one view to another keeps the
  // cache.
  if ((view != nullptr) != (x->t_isediting != 0)) empty_cache(x);
  x->t_editview = view;
  x->t_isediting = view != nullptr;
}

// Makes a new font on each call, which the caller must destroy; text_font below keeps one for
// measuring. Without an owner the result is null.
t_jfont *textfield_createfont(t_textfield *x) {
  t_jfont *f = x->t_owner ? jbox_createfont(x->t_owner) : nullptr;
  if (f && x->t_underline) jfont_set_underline(f, 1);
  return f;
}

// The owner's font attributes, which make the text font.
struct font_key {
  t_symbol *name;
  double size;
  char face, underline;
};

// Reads through t_owner unchecked; getlayoutinfo tests it before it gets here.
font_key font_key_of(t_textfield *x) {
  return {jbox_get_fontname(x->t_owner), jbox_get_fontsize(x->t_owner),
          object_attr_getchar(x->t_owner, syms().fontface), x->t_underline};
}

// The text font: the kept one while the owner's font attributes still make
// it, else a new one, kept from now on; with its em size rounded up in the
// record. The caller destroys it.
t_jfont *text_font(t_textfield *x) {
  const font_key key = font_key_of(x);
  if (!x->t_font || key.name != x->t_fontname || key.size != x->t_fontsize || key.face != x->t_fontface ||
      key.underline != x->t_fontunderline) {
    t_jfont *font = jbox_font_of(key.name, key.face, key.size);  // as "createfont" makes it
    // The kept font and its key are untouched so far, so a failure leaves the record consistent.
    if (!font) return nullptr;
    if (key.underline) jfont_set_underline(font, 1);
    if (x->t_font) jfont_destroy(x->t_font);
    x->t_font = font;
    x->t_fontname = key.name;
    x->t_fontsize = key.size;
    x->t_fontface = key.face;
    x->t_fontunderline = key.underline;
    // The em size depends on the font alone, so it is taken once per new font. getlayoutinfo uses
    // it as the least size.
    double emw = 0, emh = 0;
    jfont_get_em_dimensions(font, &emw, &emh);
    x->t_emwidth = ceil_measure(emw);
    x->t_emheight = ceil_measure(emh);
  }
  // The record keeps its reference and the caller gets another, so either can be destroyed without
  // harming the other.
  return jfont_reference(x->t_font);
}

// Gives out each value whose pointer is given.
void give(double *to, double v) {
  if (to) *to = v;
}

// Width and height work both ways: the caller passes the proposed size, margins included, and gets
// back the size the text needs, again with margins. The remaining outputs may be null. The
// temporary font is either destroyed on a cache hit or handed to the cache on a miss.
t_qor_err textfield_getlayoutinfo(t_textfield *x, intptr_t whitespace, double *width, double *height,
                                  t_qor_int *lines, double *minwidth, double *minheight) {
  if (!x || !width || !height || !x->t_owner) return QOR_ERR_GENERIC;
  t_jfont *font = text_font(x);
  if (!font) return QOR_ERR_GENERIC;
  const char *text = x->t_text;
  // The longer text by byte count is the one measured. The cache key does not include the text, so
  // when the frozen text is used the cached numbers could belong to another one and are dropped.
  if (const char *frozen = frozen_text(x); frozen && strlen(frozen) > strlen(text)) {
    text = frozen;
    empty_cache(x);
  }
  char *withm = nullptr;
  // While editing, "ab\n" is measured as "ab\nM", so that the empty last line where typing goes on
  // gets its height. The copy needs two bytes more, for the M and the terminator. If it can't be
  // allocated, the text is measured as it stands.
  if (const size_t n = strlen(text); x->t_isediting && n && (text[n - 1] == '\n' || text[n - 1] == '\r')) {
    if ((withm = (char *)sysmem_newptr((t_qor_size)n + 2))) {
      memcpy(withm, text, n);
      withm[n] = 'M';
      withm[n + 1] = 0;
      text = withm;
    }
  }
  if (*width < x->t_emwidth) *width = x->t_emwidth;
  if (*height < x->t_emheight) *height = x->t_emheight;
  const double *m = x->t_textmargins;
  // Margins take no part in wrapping: a width of 100 with side margins of 4 wraps at 92.
  const double wrapwidth = x->t_wordwrap ? *width - m[0] - m[2] : k_nowrap_width;
  // The text is missing from this key, so whatever changes it has to call empty_cache. The margins
  // reach the key just through the wrap width, and not at all without wordwrap, which is why
  // textfield_notify empties the cache when they change.
  if (x->t_cachedfont && (x->t_cachedwhitespace != 0) == (whitespace != 0) && jfont_isequalto(font, x->t_cachedfont) &&
      wrapwidth == x->t_cachedwrapwidth) {
    *width = x->t_cachedwidth;
    *height = x->t_cachedheight;
    if (lines) *lines = x->t_cachedlines;
    give(minwidth, x->t_cachedminwidth);
    give(minheight, x->t_cachedminheight);
    // A hit leaves the cache's own font in place, so the reference from text_font is given back.
    jfont_destroy(font);
  } else {
    // Has to come before measuring, which writes straight into t_cachedlines; with t_cachedfont
    // null, the half-filled record counts as empty. Each measure is rounded up before the margins
    // are added: a text height of 13.2 with margins 3 and 3 gives 14 + 6 = 20.
    empty_cache(x);
    if (t_jtextmeasure *measure = measure_of(x, font, text))
      jtextmeasure_wrapped(measure, wrapwidth, (t_qor_int)whitespace, width, height, &x->t_cachedlines);
    else
      jfont_text_measuretext_wrapped(font, text, wrapwidth, (t_qor_int)whitespace, width, height, &x->t_cachedlines);
    x->t_cachedwrapwidth = wrapwidth;
    *width = x->t_cachedwidth = ceil_measure(*width) + m[0] + m[2];
    *height = x->t_cachedheight = ceil_measure(*height) + m[1] + m[3];
    x->t_cachedminwidth = x->t_emwidth + m[0] + m[2];
    x->t_cachedminheight = x->t_emheight + m[1] + m[3];
    if (lines) *lines = x->t_cachedlines;
    give(minwidth, x->t_cachedminwidth);
    give(minheight, x->t_cachedminheight);
    // Takes over the reference from text_font, so it is not destroyed on this path, and marks the
    // cache as filled.
    x->t_cachedfont = font;
    x->t_cachedwhitespace = (long)whitespace;
  }
  if (withm) sysmem_freeptr(withm);
  return QOR_ERR_NONE;
}

// The text the view shows, through the owner's own "getptr_forview" when its class has one.
const char *text_forview(t_textfield *x, t_object *view) {
  typedef char *(*t_forviewfn)(t_textfield *, t_object *);
  // The owner's method is called with the field, not the owner, as first argument. A null or empty
  // result from either source is replaced by t_emptytext.
  t_forviewfn fn = x->t_owner ? (t_forviewfn)zgetfn(x->t_owner, syms().getptr_forview) : nullptr;
  const char *text = fn ? fn(x, view) : textfield_getptr_forview(x, view);
  return (text && *text) ? text : x->t_emptytext->s_name;
}

// The caller owns *out and must destroy it. It may be set even when an error comes back, since the
// layout is made before the font.
t_qor_err textfield_newtextlayout(t_textfield *x, t_object *view, t_jtextlayout **out) {
  if (!x || !out) return QOR_ERR_GENERIC;
  t_jgraphics *g = s_contexthook ? s_contexthook(view) : nullptr;
  const char *text = text_forview(x, view);
  *out = jtextlayout_withbgcolor(g, nullptr);
  if (!*out) return QOR_ERR_GENERIC;
  t_jfont *font = textfield_createfont(x);
  // Also ends the call for a field without an owner, as textfield_createfont then returns null;
  // the code below may therefore use t_owner.
  if (!font) return QOR_ERR_GENERIC;
  t_rect r{0, 0, 0, 0};
  if (object_attr_getchar(x->t_owner, syms().presentation)) jbox_get_rect_for_view(x->t_owner, view, &r);
  else jbox_get_patching_rect(x->t_owner, &r);
  // The layout gets the box size less the margins: a box of 100 by 22 with margins 4, 3, 4, 3
  // leaves 92 by 16. Ellipsis outranks wordwrap, so with both on the text stays on one line.
  const double *m = x->t_textmargins;
  const t_qor_int flags = x->t_useellipsis ? (JTEXTLAYOUT_ONELINE | JTEXTLAYOUT_ELLIPSIS)
                          : x->t_wordwrap   ? 0
                                            : JTEXTLAYOUT_ONELINE;
  jtextlayout_set(*out, text, font, 0, 0, r.width - m[2] - m[0], r.height - m[3] - m[1], x->t_justification, flags);
  jfont_destroy(font);
  return QOR_ERR_NONE;
}

void textfield_paint(t_textfield *x, t_object *view) {
  t_jgraphics *g = s_contexthook ? s_contexthook(view) : nullptr;
  // The view that is editing the text is skipped; other views of the same box still draw it.
  if (!x || view == x->t_editview || !g) return;
  t_jtextlayout *layout = nullptr;
  if (textfield_newtextlayout(x, view, &layout) == QOR_ERR_NONE) {
    static const t_jrgba placeholder = {0.5, 0.5, 0.5, 1.0};
    // The field's own buffer decides the colour: while it is empty, whatever text_forview chose is
    // drawn in grey.
    jtextlayout_settextcolor(layout, *x->t_text ? &x->t_textcolor : &placeholder);
    jtextlayout_draw(layout, g);
  }
  // Stands outside the success branch because a layout can exist although textfield_newtextlayout
  // failed.
  if (layout) jtextlayout_destroy(layout);
}

// Attribute notices: which attributes empty the layout cache and reach the patcher.
void textfield_notify(t_textfield *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // During setup any notice empties the cache, whatever it is about, and nothing is passed on.
  if (!x->t_ready) {
    empty_cache(x);
    return;
  }
  const textfield_symbols &s = syms();
  if (msg != s.attr_modified || sender != x || !data) return;
  t_object *patcher = x->t_owner ? jbox_get_patcher(x->t_owner) : nullptr;
  if (!patcher) {
    error("textfield_notify: no patcher.");
    return;
  }
  t_symbol *name = attr_getname((t_object *)data);
  static t_symbol *const announced[] = {gensym("noactivate"), gensym("readonly"), gensym("autoscroll"),
                                        gensym("wantsreturn"), gensym("wantstab"), gensym("underline"),
                                        gensym("editonclick")};
  // These four empty the cache as well as being announced. Text colour and the names in the list
  // above reach the patcher without that, and other attributes are ignored.
  const bool relayout = name == s.textmargins || name == s.wordwrap || name == s.useellipsis || name == s.justification;
  bool announce = relayout || name == s.textcolor;
  for (t_symbol *a : announced) announce = announce || name == a;
  if (!announce) return;
  if (relayout) empty_cache(x);
  jpatcher_boxnotify((t_jpatcher *)patcher, x->t_owner, name);
}

void textfield_appendtodictionary(t_textfield *x, t_dictionary *d) {
  // Uses the key that textfield_new reads back, so a saved text returns when the field is made
  // from that dictionary.
  if (x && d) dictionary_appendstring(d, syms().text, x->t_text);
}

void *textfield_new(t_object *owner, t_object *d) {
  if (!is_object(owner)) {
    error("textfield_new: first parameter needs to be the owner.");
    return nullptr;
  }
  // Allocated before the object, so that no field exists without a buffer; if object_alloc fails,
  // the buffer is freed again. It comes cleared and thus holds an empty text.
  char *buffer = (char *)sysmem_newptrclear(k_initial_capacity + 1);
  if (!buffer) {
    error("textfield_new: can't allocate text buffer.");
    return nullptr;
  }
  t_textfield *x = (t_textfield *)object_alloc(s_textfield_class);
  if (!x) {
    sysmem_freeptr(buffer);
    return nullptr;
  }
  // Fields not assigned here, such as t_ready, t_cachedfont and t_font, are counted on to be zero:
  // textfield_settext below already reads the first two.
  x->t_owner = owner;
  x->t_text = buffer;
  x->t_capacity = k_initial_capacity;
  x->t_textcolor = {0, 0, 0, 1};
  x->t_textmargins[0] = x->t_textmargins[2] = 4.0;
  x->t_textmargins[1] = x->t_textmargins[3] = 3.0;
  x->t_emptytext = gensym("");
  x->t_editonclick = x->t_selectallonedit = x->t_wordwrap = x->t_wantsreturn = x->t_visible = 1;
  x->t_justification = JTEXTLAYOUT_LEFT;
  x->t_bgcolor = {0, 0, 0, 0};
  object_obex_autostimulate_set((t_object *)x, 1);
  const char *text = nullptr;
  // The second argument is optional. Anything but a dictionary with a "text" string leaves the
  // field empty without an error.
  if (is_object(d) && object_classname_compare(d, syms().dictionary) &&
      dictionary_getstring((t_dictionary *)d, syms().text, &text) == QOR_ERR_NONE && text)
    textfield_settext(x, text);
  return x;
}

void textfield_free(t_textfield *x) {
  // t_cachedfont and t_font hold separate references, possibly to the same font, so both have to
  // be given up.
  empty_cache(x);
  drop_measure(x);
  if (x->t_font) jfont_destroy(x->t_font);
  x->t_font = nullptr;
  sysmem_freeptr(x->t_text);
  x->t_text = nullptr;
}

}  // namespace

void textfield_setcontexthook(t_textfield_contexthook hook) { s_contexthook = hook; }

void textfield_initclass(void) {
  if (s_textfield_class) return;
  t_class *c = class_new("textfield", QOR_METHOD(textfield_new), QOR_METHOD(textfield_free), sizeof(t_textfield),
                         nullptr, A_CANT, 0);
  class_obexoffset_set(c, offsetof(t_textfield, t_obex));
  const struct {
    method fn;
    const char *name;
  } methods[] = {
      {QOR_METHOD(textfield_newtextlayout), "newtextlayout"},
      {QOR_METHOD(textfield_createfont), "createfont"},
      {QOR_METHOD(textfield_paint), "paint"},
      {QOR_METHOD(textfield_settext), "settext"},
      {QOR_METHOD(textfield_appendtext), "appendtext"},
      {QOR_METHOD(textfield_prependtext), "prependtext"},
      {QOR_METHOD(textfield_gettextptr), "gettextptr"},
      {QOR_METHOD(textfield_getptr), "getptr"},
      {QOR_METHOD(textfield_getptr_forview), "getptr_forview"},
      {QOR_METHOD(textfield_resizetextbuffer), "resizetextbuffer"},
      {QOR_METHOD(textfield_seteditview), "seteditview"},
      {QOR_METHOD(textfield_notify), "notify"},
      {QOR_METHOD(textfield_getlayoutinfo), "getlayoutinfo"},
      {QOR_METHOD(textfield_appendtodictionary), "appendtodictionary"},
  };
  // The functions have internal linkage, so other code reaches them through these names. A changed
  // signature must be matched by the callers, as the table drops the argument types.
  for (const auto &m : methods) class_addmethod(c, m.fn, m.name, A_CANT, 0);
  t_symbol *f64 = gensym("float64"), *chr = gensym("char"), *obj = gensym("object");
  const t_qor_int readonly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERSET;
  // Just for fields of type char: the attribute works on the byte at this offset. With no setter
  // given, a change is noticed by textfield_notify, not by a function of its own.
  auto add_char = [&](const char *name, size_t offset, t_qor_int flags) {
    class_addattr(c, attr_offset_new(name, chr, flags, nullptr, nullptr, (t_qor_int)offset));
  };
  class_addattr(c, attr_offset_new("owner", obj, readonly, nullptr, nullptr, offsetof(t_textfield, t_owner)));
  class_addattr(c, attr_offset_array_new("textcolor", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_textcolor)));
  class_addattr(c, attr_offset_array_new("textmargins", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_textmargins)));
  add_char("editwhenunlocked", offsetof(t_textfield, t_editwhenunlocked), 0);
  add_char("editonclick", offsetof(t_textfield, t_editonclick), 0);
  add_char("selectallonedit", offsetof(t_textfield, t_selectallonedit), 0);
  add_char("noactivate", offsetof(t_textfield, t_noactivate), 0);
  add_char("readonly", offsetof(t_textfield, t_readonly), 0);
  add_char("wordwrap", offsetof(t_textfield, t_wordwrap), 0);
  add_char("useellipsis", offsetof(t_textfield, t_useellipsis), 0);
  add_char("autoscroll", offsetof(t_textfield, t_autoscroll), 0);
  add_char("wantsreturn", offsetof(t_textfield, t_wantsreturn), 0);
  add_char("wantstab", offsetof(t_textfield, t_wantstab), 0);
  add_char("autofixwidth", offsetof(t_textfield, t_autofixwidth), 0);
  add_char("isediting", offsetof(t_textfield, t_isediting), 0);
  class_addattr(c, attr_offset_new("editview", obj, readonly, nullptr, nullptr, offsetof(t_textfield, t_editview)));
  add_char("dontsave", offsetof(t_textfield, t_dontsave), 0);
  add_char("visible", offsetof(t_textfield, t_visible), 0);
  add_char("ready", offsetof(t_textfield, t_ready), QOR_ATTR_NOUSERSET);
  class_addattr(c, attr_offset_new("emptytext", gensym("symbol"), 0, nullptr, nullptr,
                                   offsetof(t_textfield, t_emptytext)));
  add_char("underline", offsetof(t_textfield, t_underline), 0);
  add_char("justification", offsetof(t_textfield, t_justification), 0);
  class_addattr(c, attr_offset_array_new("bgcolor", f64, 4, 0, nullptr, nullptr, 0,
                                         offsetof(t_textfield, t_bgcolor)));
  class_register(syms().nobox, c);
  // Stored last, after the class is complete; it is also the guard that turns later calls into
  // no-ops.
  s_textfield_class = c;
}
