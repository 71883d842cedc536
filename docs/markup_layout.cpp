/*
 * Feeds a markup text, wrapped in one root tag, to expat and turns its callbacks into runs and
 * links in a component's hypertext. initparsing drops what the last pass left, makes the parser
 * and puts the base font on the font stack; parse then drives start_element, character_data and
 * end_element. These share the layout object: counters of open style tags, the font stack, and one
 * buffer that gathers the text of a link or defined element until its closing tag. The parser
 * takes its whole input as final, so each parse needs a fresh initparsing.
 */
#include "docs/markup_layout.h"

#include <expat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/markup.h"
#include "graphics/jgraphics_juce.h"

namespace {

struct t_element {
  // Must stay the first field: element_new hands out its address and start_element casts that back
  // to a t_element.
  t_object ob;
  t_symbol *name;
  t_symbol *action;
  t_qor_int link, bold, underline, italic;
  t_jrgba color;
  char hascolor;
};

t_class *s_layout = nullptr;
t_class *s_element = nullptr;

// Appends at most what fits, never splitting a UTF-8 character.
void append_bounded(char *buffer, size_t size, const char *text, size_t length) {
  // The buffer must already hold a NUL-terminated text, since its end is found with strlen.
  const size_t used = strlen(buffer);
  if (used + 1 >= size) return;
  size_t n = length < size - 1 - used ? length : size - 1 - used;
  // text[n] is the first byte left out. If it is a continuation byte, the cut falls inside a
  // character and n moves back: with one byte of room and a two-byte character, n goes from 1 to 0
  // and nothing is added.
  if (n < length)
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
  memcpy(buffer + used, text, n);
  buffer[used + n] = 0;
}

void copy_bounded(char *buffer, size_t size, const char *text) {
  buffer[0] = 0;
  append_bounded(buffer, size, text, strlen(text));
}

// Compares pointers, relying on gensym to give one symbol for one spelling.
bool is_tag(t_symbol *name, const char *tag) { return name == gensym(tag); }

// The font in effect at one depth of the font stack: each tag's own values,
// or those of the tags around it where it inherits.
struct t_resolved_font {
  t_symbol *face;
  t_qor_int size;
  t_jrgba color;  // all zero: none of its own, the default text colour
};

bool has_color(const t_jrgba &c) { return c.red != 0 || c.green != 0 || c.blue != 0 || c.alpha != 0; }

}  // namespace

struct _layout {
  t_object ob;
  t_qor_int justification;
  // Has the same length as resolved: push_font, pop_font and free_fonts change both together.
  std::vector<t_fonttag *> *fontstack;
  std::vector<t_resolved_font> *resolved;  // one a tag of the font stack
  XML_Parser parser;
  MarkupComponent *component;
  t_symbol *fontname;
  t_qor_int fontsize;
  t_jrgba fontcolor;
  t_qor_int linkbold, linkunderline;
  t_jrgba linkcolor;
  // Counts of open tags, not flags: in <b><b>x</b>y</b> bold goes 1, 2, 1, 0, so y is still bold.
  int bold, italic, underline, anchor, linktag;
  char action[QOR_LAYOUT_TEXT_BYTES];
  char linktext[QOR_LAYOUT_TEXT_BYTES];
  char title[QOR_LAYOUT_TEXT_BYTES];
  // The defined element being read, else null; borrowed from the elements table.
  t_element *current;
  // Lent by the caller of initparsing and not freed here, so it must outlive the parse.
  t_hashtab *elements;
  char *source;
};

namespace {

void free_fonts(t_layout *x) {
  if (!x->fontstack) return;
  for (t_fonttag *tag : *x->fontstack) layout_fonttag_free(tag);
  x->fontstack->clear();
  x->resolved->clear();
}

// Inheritance is settled here once, so the current font is just the top entry. Over a base of
// Arial 11 in opaque black, a font tag with only size 14 arrives with the empty face and the
// all-zero colour, and resolves to Arial 14 in opaque black.
void push_font(t_layout *x, t_fonttag *tag) {
  t_resolved_font r{tag->face, tag->size, tag->color};
  if (!x->resolved->empty()) {
    const t_resolved_font &outer = x->resolved->back();
    if (!r.face || r.face == gensym("")) r.face = outer.face;
    if (r.size == -1) r.size = outer.size;
    if (!has_color(r.color)) r.color = outer.color;
  }
  x->fontstack->push_back(tag);
  x->resolved->push_back(r);
}

void pop_font(t_layout *x) {
  layout_fonttag_free(x->fontstack->back());
  x->fontstack->pop_back();
  x->resolved->pop_back();
}

// Null until a component is set; the appenders then do nothing, yet the text is still parsed and
// its errors reported.
HypertextComponent *hypertext(t_layout *x) { return x->component ? x->component->getLayout() : nullptr; }

// Needs a font on the stack, which initparsing provides. For a link, bold and underline come from
// the link style in place of the open tags, while italic comes from the tags in both cases.
juce::Font current_font(t_layout *x, bool link) {
  const t_resolved_font &r = x->resolved->back();
  t_symbol *face = r.face;
  const t_qor_int size = r.size;
  int style = juce::Font::plain;
  if (link ? x->linkbold != 0 : x->bold > 0) style |= juce::Font::bold;
  if (x->italic > 0) style |= juce::Font::italic;
  if (link ? x->linkunderline != 0 : x->underline > 0) style |= juce::Font::underlined;
  const juce::String name = juce::String::fromUTF8(face ? face->s_name : "");
  // withPointHeight replaces the height given to the constructor, so the size counts in points.
  return juce::Font(name, (float)size, style).withPointHeight((float)size);
}

// An open defined element wins: its own colour, or else the link colour, even if it is not a link
// itself. After that come the link colour for links and the font's colour for plain text.
juce::Colour current_color(t_layout *x, bool link) {
  t_jrgba c{0, 0, 0, 0};
  if (x->current)
    c = x->current->hascolor ? x->current->color : x->linkcolor;
  else if (link)
    c = x->linkcolor;
  else
    c = x->resolved->back().color;
  return juce_color_from_jrgba(&c);
}

void append_text(t_layout *x, const char *utf8) {
  if (HypertextComponent *h = hypertext(x))
    h->appendText(juce::String::fromUTF8(utf8), current_font(x, false), current_color(x, false));
}

// Reads the action, text and title from the shared buffers, which must be filled before the call.
void append_link(t_layout *x, const juce::Font &font) {
  if (HypertextComponent *h = hypertext(x))
    h->appendLink(juce::String::fromUTF8(x->linktext), juce::String::fromUTF8(x->action),
                  juce::String::fromUTF8(x->title), font, current_color(x, true));
}

const char *attribute(const XML_Char **atts, const char *name) {
  // expat passes names and values in turn, ended by a null, hence the step of two.
  for (int i = 0; atts && atts[i]; i += 2)
    if (!strcmp(atts[i], name)) return atts[i + 1];
  return nullptr;
}

// Makes tag names match in either case. expat still compares the raw names, so <B>x</b> is a parse
// error.
t_symbol *lowered(const XML_Char *name) {
  char buffer[QOR_LAYOUT_TAG_BYTES];
  copy_bounded(buffer, sizeof buffer, name);
  lower_string(buffer);
  return gensym(buffer);
}

void start_anchor(t_layout *x, const XML_Char **atts) {
  ++x->anchor;
  // An "a" without href has no action (not the one of the link before it).
  x->action[0] = x->linktext[0] = x->title[0] = 0;
  // Walks the attributes directly, as "href" is accepted in either case and "title" in lower case
  // alone.
  for (int i = 0; atts && atts[i]; i += 2) {
    if (!strcasecmp(atts[i], "href")) copy_bounded(x->action, sizeof x->action, atts[i + 1]);
    else if (!strcmp(atts[i], "title")) copy_bounded(x->title, sizeof x->title, atts[i + 1]);
  }
}

void start_font(t_layout *x, const XML_Char **atts) {
  const char *face = attribute(atts, "face");
  const char *size = attribute(atts, "size");
  const char *color = attribute(atts, "color");
  t_jrgba c{0, 0, 0, 0};
  if (color) layout_hexcolorstring2jrgba(color, &c);
  // A missing face, size or colour becomes the mark that push_font reads as "inherit". A given
  // colour has alpha 1, so "#000000" is real black and not mistaken for the all-zero mark.
  push_font(x, layout_fonttag_new(face ? gensym(face) : gensym(""), size ? atol(size) : -1, &c));
}

// Rebuilds the attributes as the text of a "link" message. With module="core" and name="metro",
// and values that mayquote leaves as they are, the action is "link module core name metro " with
// its closing space.
void start_linktag(t_layout *x, const XML_Char **atts) {
  ++x->linktag;
  copy_bounded(x->action, sizeof x->action, "link ");
  x->linktext[0] = x->title[0] = 0;
  for (int i = 0; atts && atts[i]; i += 2) {
    for (const char *part : {(const char *)atts[i], " ", mayquote(atts[i + 1]), " "})
      append_bounded(x->action, sizeof x->action, part, strlen(part));
  }
}

void start_element(void *data, const XML_Char *rawname, const XML_Char **atts) {
  auto *x = (t_layout *)data;
  t_symbol *name = lowered(rawname);
  if (is_tag(name, "b")) ++x->bold;
  else if (is_tag(name, "i")) ++x->italic;
  else if (is_tag(name, "u")) ++x->underline;
  else if (is_tag(name, "a")) start_anchor(x, atts);
  else if (is_tag(name, "font")) start_font(x, atts);
  else if (is_tag(name, "link")) start_linktag(x, atts);
  else {
    t_object *found = nullptr;
    // An unknown tag has no effect of its own and its content is laid out as usual. "br" comes
    // through here too, as it acts at its end tag. Built-in names are tested first, so a
    // definition cannot replace them.
    if (!x->elements || hashtab_lookup(x->elements, name, &found) || !found) return;
    auto *e = (t_element *)found;
    x->linktext[0] = x->title[0] = 0;
    x->current = e;
    // The comparison adds exactly 0 or 1 whatever the flag's value, and end_defined takes off the
    // same amount.
    x->bold += e->bold != 0;
    x->italic += e->italic != 0;
    x->underline += e->underline != 0;
  }
}

void end_defined(t_layout *x, t_element *e) {
  if (e->link) {
    // The template "help %s" around the content metro gives the action "help metro".
    element_fill_template(e->action->s_name, x->linktext, x->action, sizeof x->action);
    x->title[0] = 0;
    // Passing false takes bold and underline from the open tags and the element's own flags, not
    // from the link style.
    append_link(x, current_font(x, false));
  } else {
    juce::String text = juce::String::fromUTF8(x->linktext).trimCharactersAtEnd(" ");
    append_text(x, text.toRawUTF8());
  }
  // Undone after the append, because current_font and current_color read these counters and the
  // current element.
  x->bold -= e->bold != 0;
  x->italic -= e->italic != 0;
  x->underline -= e->underline != 0;
  x->current = nullptr;
}

void end_element(void *data, const XML_Char *rawname) {
  auto *x = (t_layout *)data;
  t_symbol *name = lowered(rawname);
  if (is_tag(name, "b")) --x->bold;
  else if (is_tag(name, "i")) --x->italic;
  else if (is_tag(name, "u")) --x->underline;
  else if (is_tag(name, "a")) {
    if (x->anchor <= 0) return;
    --x->anchor;
    append_link(x, current_font(x, true));
  } else if (is_tag(name, "br")) {
    // expat reports an end tag for <br/> as well, so both spellings give one break.
    append_text(x, "\r");
  } else if (is_tag(name, "font")) {
    // The bottom entry is the base font; keeping it leaves current_font and current_color
    // something to read until the parse ends.
    if (x->fontstack->size() <= 1) return;
    pop_font(x);
  } else if (is_tag(name, "link")) {
    if (x->linktag <= 0) return;
    --x->linktag;
    append_link(x, current_font(x, true));
  } else if (x->current && x->current->name == name) {
    end_defined(x, x->current);
  }
}

// Runs of whitespace become one space.
std::string fixed_whitespace(const XML_Char *s, int len) {
  std::string out;
  out.reserve((size_t)len);
  bool space = false;
  for (int i = 0; i < len; ++i) {
    const unsigned char c = (unsigned char)s[i];
    const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (white && space) continue;
    out += white ? ' ' : (char)c;
    space = white;
  }
  return out;
}

// expat may deliver one text in several pieces, and s has no closing NUL. Link and element text is
// therefore gathered piece by piece, while plain text goes out at once in the font now in effect.
void character_data(void *data, const XML_Char *s, int len) {
  auto *x = (t_layout *)data;
  const std::string text = fixed_whitespace(s, len);
  if (x->anchor > 0 || x->linktag > 0 || x->current)
    append_bounded(x->linktext, sizeof x->linktext, text.data(), text.size());
  else
    append_text(x, text.c_str());
}

// Resets the pointers so that it can run repeatedly, from initparsing and from layout_free. The
// error text and line are read from the parser, so ask for them before either.
void release_parse(t_layout *x) {
  if (x->parser) XML_ParserFree(x->parser);
  x->parser = nullptr;
  if (x->source) sysmem_freeptr(x->source);
  x->source = nullptr;
  free_fonts(x);
}

void *layout_new(void) {
  auto *x = (t_layout *)object_alloc(s_layout);
  if (!x) return nullptr;
  // Held by pointer because object_alloc runs no C++ constructors for the fields.
  x->fontstack = new std::vector<t_fonttag *>;
  x->resolved = new std::vector<t_resolved_font>;
  x->fontname = gensym("Arial");
  x->fontsize = 11;
  x->fontcolor = {0, 0, 0, 1};
  x->linkunderline = 1;
  x->linkcolor = {0, 0, 1, 1};
  return x;
}

void layout_free(t_layout *x) {
  release_parse(x);
  delete x->fontstack;
  delete x->resolved;
}

void layout_setjustification(t_layout *x, t_qor_int j) {
  x->justification = j;
  // Reaches the hypertext only if the component was set before; initparsing does not apply it
  // again.
  if (HypertextComponent *h = hypertext(x))
    h->setJustification(j == 1   ? juce::Justification::centred
                        : j == 2 ? juce::Justification::right
                                 : juce::Justification::left);
}

void layout_setcomponent(t_layout *x, MarkupComponent *c) { x->component = c; }

// Copied into the base font by initparsing, so a later call has no effect on a pass already begun.
void layout_setinitialfont(t_layout *x, t_symbol *name, t_qor_int size, const t_jrgba *color) {
  x->fontname = name ? name : gensym("");
  x->fontsize = size;
  x->fontcolor = color ? *color : t_jrgba{0, 0, 0, 0};
}

void layout_setlinkstyle(t_layout *x, t_qor_int bold, t_qor_int underline, const t_jrgba *color) {
  x->linkbold = bold;
  x->linkunderline = underline;
  x->linkcolor = color ? *color : t_jrgba{0, 0, 0, 0};
}

void layout_setbgcolor(t_layout *x, const t_jrgba *color) {
  if (x->component && color) x->component->setBackgroundColor(juce_color_from_jrgba(color));
}

void layout_initparsing(t_layout *x, const char *text, t_hashtab *elements) {
  release_parse(x);
  x->parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(x->parser, start_element, end_element);
  XML_SetCharacterDataHandler(x->parser, character_data);
  XML_SetUserData(x->parser, x);
  const char *body = text ? text : "";
  // The sizeof counts the wrapper's 11 characters and the NUL: the body "hi" gets 14 bytes, for 13
  // characters and the NUL.
  const size_t size = strlen(body) + sizeof "<foo></foo>";
  x->source = sysmem_newptr((t_qor_int)size);
  // XML allows one root element, while a markup text may be bare words or several tags side by
  // side. The wrapper adds no line break, so error lines match those of the text.
  if (x->source) snprintf(x->source, size, "<foo>%s</foo>", body);
  x->bold = x->italic = x->underline = x->anchor = x->linktag = 0;
  x->action[0] = x->linktext[0] = x->title[0] = 0;
  x->current = nullptr;
  push_font(x, layout_fonttag_new(x->fontname, x->fontsize, &x->fontcolor));
  x->elements = elements;
  if (x->component) {
    // The old content goes before the parse, so after an error the view shows the runs laid out up
    // to it.
    x->component->resetViewPosition();
    x->component->getLayout()->clear();
  }
}

// A word-sized answer, as object_method hands it on.
intptr_t layout_parse(t_layout *x) {
  if (!x->parser || !x->source) return 0;
  HypertextComponent *h = hypertext(x);
  if (h) h->beginUpdate();
  const bool parsed = XML_Parse(x->parser, x->source, (int)strlen(x->source), 1) == XML_STATUS_OK;
  // Reached after a failed parse as well, which keeps the update calls paired.
  if (h) h->endUpdate();
  return parsed ? 1 : 0;
}

void *element_alloc(void) { return object_alloc(s_element); }

}  // namespace

// The text is a constant of expat's and outlives the layout; it is empty without a parser or an
// error.
const char *layout_geterrorstring(t_layout *x) {
  const XML_LChar *text = x && x->parser ? XML_ErrorString(XML_GetErrorCode(x->parser)) : nullptr;
  return text ? text : "";
}

t_qor_int layout_geterrorline(t_layout *x) {
  return x && x->parser ? (t_qor_int)XML_GetCurrentLineNumber(x->parser) : 0;
}

// The caller owns the tag until push_font puts it on the stack, which then frees it.
t_fonttag *layout_fonttag_new(t_symbol *face, t_qor_int size, const t_jrgba *color) {
  auto *tag = (t_fonttag *)sysmem_newptr(sizeof(t_fonttag));
  if (!tag) return nullptr;
  tag->face = face ? face : gensym("");
  tag->size = size;
  tag->color = color ? *color : t_jrgba{0, 0, 0, 0};
  return tag;
}

void layout_fonttag_free(t_fonttag *tag) {
  if (tag) sysmem_freeptr(tag);
}

void layout_hexcolorstring2jrgba(const char *text, t_jrgba *color) {
  if (!color) return;
  const char *s = text ? text : "";
  if (*s == '#') ++s;
  double rgb[3] = {0, 0, 0};
  if (strlen(s) == 6)
    for (int i = 0; i < 3; ++i) {
      const int hi = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)s[2 * i]);
      const int lo = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)s[2 * i + 1]);
      // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0; a character that is no hex digit
      // counts as 0.
      rgb[i] = ((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo)) / 255.0;
    }
  *color = {rgb[0], rgb[1], rgb[2], 1};
}

bool element_template_ok(const char *action) {
  int fields = 0;
  for (const char *p = action ? action : ""; *p; ++p) {
    if (*p != '%') continue;
    // Steps onto the character after the percent. For "50%" that is the NUL, which is not 's', so
    // the test below returns false before the loop can run past the end. "%d" and a second "%s"
    // fail there too.
    ++p;
    if (*p == '%') continue;
    if (*p != 's' || ++fields > 1) return false;
  }
  return true;
}

// text and out must be different buffers, since out is cleared first. "send foo %s 50%%" with
// "bar" gives "send foo bar 50%".
void element_fill_template(const char *action, const char *text, char *out, size_t size) {
  out[0] = 0;
  bool filled = false;
  const char *p = action ? action : "";
  while (*p) {
    const char *percent = strchr(p, '%');
    if (!percent) {
      append_bounded(out, size, p, strlen(p));
      return;
    }
    append_bounded(out, size, p, (size_t)(percent - p));
    if (percent[1] == '%') {
      append_bounded(out, size, "%", 1);
    } else if (percent[1] == 's' && !filled) {
      append_bounded(out, size, text ? text : "", strlen(text ? text : ""));
      filled = true;
    } else if (!percent[1]) {
      // A lone percent at the end stops here, as the step of two below would pass the NUL.
      return;
    }
    p = percent + 2;
  }
}

t_object *element_new(t_symbol *name, t_symbol *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                      t_qor_int underline, const t_jrgba *color) {
  // The element's class is registered there, and an element may be wanted before the first layout.
  layout_initclass();
  if (!element_template_ok(action ? action->s_name : "")) return nullptr;
  auto *e = (t_element *)element_alloc();
  if (!e) return nullptr;
  e->name = name ? name : gensym("");
  e->action = action ? action : gensym("");
  e->link = link;
  e->bold = bold;
  e->underline = underline;
  e->italic = italic;
  e->color = color ? *color : t_jrgba{0, 0, 0, 0};
  // Opaque black has alpha 1 and so counts as a colour; the all-zero value means the link colour
  // is used.
  e->hascolor = e->color.red != 0 || e->color.green != 0 || e->color.blue != 0 || e->color.alpha != 0;
  return &e->ob;
}

void layout_initclass(void) {
  // s_layout marks both classes as registered, so repeated calls are harmless.
  if (s_layout) return;
  t_class *c = class_new("layout", QOR_METHOD(layout_new), QOR_METHOD(layout_free), sizeof(t_layout), nullptr, 0);
  class_addmethod(c, QOR_METHOD(layout_setjustification), "setjustification", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setcomponent), "setcomponent", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setinitialfont), "setinitialfont", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setlinkstyle), "setlinkstyle", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_initparsing), "initparsing", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_parse), "parse", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setbgcolor), "setbgcolor", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_layout = c;
  t_class *e = class_new("markupelement", QOR_METHOD(element_alloc), nullptr, sizeof(t_element), nullptr, 0);
  class_register(gensym("nobox"), e);
  s_element = e;
}
