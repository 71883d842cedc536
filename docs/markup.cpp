// Marked-up text laid out for a MarkupComponent: tags that a markup element
// table defines style their content (links run the element's action), other
// tags are dropped, "<br>" breaks the line, the five XML entities are decoded.
#include "docs/markup.h"

#include <stdio.h>

#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

namespace {

struct t_markupelement {
  t_object ob;
  t_symbol *tag;
  char action[128];
  t_qor_int link, bold, italic, underline;
  bool hascolour;
  t_jrgba colour;
};

struct t_layout {
  t_object ob;
  MarkupComponent *component;
  t_qor_int justification;
  juce::String *fontname;
  float fontsize;
  juce::Colour *fontcolour;
  t_qor_int linkbold, linkunderline;
  juce::Colour *linkcolour;
  juce::String *text;
  t_hashtab *elements;
};

t_class *s_layout = nullptr, *s_element = nullptr;

juce::Colour colour_of(const t_jrgba *c, juce::Colour otherwise) {
  if (!c) return otherwise;
  return juce::Colour::fromFloatRGBA((float)c->red, (float)c->green, (float)c->blue, (float)c->alpha);
}

void *layout_new(t_symbol *, long, t_atom *) {
  auto *x = (t_layout *)object_alloc(s_layout);
  if (!x) return nullptr;
  x->component = nullptr;
  x->justification = 0;
  x->fontname = new juce::String("Arial");
  x->fontsize = 11;
  x->fontcolour = new juce::Colour(juce::Colours::black);
  x->linkbold = 0;
  x->linkunderline = 1;
  x->linkcolour = new juce::Colour(juce::Colours::blue);
  x->text = new juce::String;
  x->elements = nullptr;
  return x;
}

void layout_free(t_layout *x) {
  delete x->fontname;
  delete x->fontcolour;
  delete x->linkcolour;
  delete x->text;
}

void layout_setcomponent(t_layout *x, juce::Component *c) { x->component = dynamic_cast<MarkupComponent *>(c); }
void layout_setjustification(t_layout *x, t_qor_int j) { x->justification = j; }

void layout_setinitialfont(t_layout *x, t_symbol *name, t_qor_int size, const t_jrgba *colour) {
  if (name && *name->s_name) *x->fontname = juce::String::fromUTF8(name->s_name);
  if (size > 0) x->fontsize = (float)size;
  *x->fontcolour = colour_of(colour, juce::Colours::black);
}

void layout_setlinkstyle(t_layout *x, t_qor_int bold, t_qor_int underline, const t_jrgba *colour) {
  x->linkbold = bold;
  x->linkunderline = underline;
  *x->linkcolour = colour_of(colour, juce::Colours::blue);
}

void layout_initparsing(t_layout *x, const char *text, t_hashtab *elements) {
  *x->text = juce::String::fromUTF8(text ? text : "");
  x->elements = elements;
}

t_markupelement *element_for(t_layout *x, const juce::String &tag) {
  t_object *e = nullptr;
  if (!x->elements || hashtab_lookup(x->elements, gensym(tag.toRawUTF8()), &e)) return nullptr;
  return (t_markupelement *)e;
}

juce::String decoded(const juce::String &s) {
  return s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'").replace("&amp;", "&");
}

// The text between tags, appended with the style of the innermost defined element.
struct Parser {
  t_layout *x;
  juce::AttributedString out;
  std::vector<MarkupComponent::Link> links;
  struct Open {
    t_markupelement *element;
    int start;
    juce::String content;
  };
  std::vector<Open> open;

  juce::Font font_for(const t_markupelement *e) const {
    int style = juce::Font::plain;
    if (e && (e->bold || (e->link && x->linkbold))) style |= juce::Font::bold;
    if (e && e->italic) style |= juce::Font::italic;
    if (e && (e->underline || (e->link && x->linkunderline))) style |= juce::Font::underlined;
    return juce::Font(*x->fontname, x->fontsize, style);
  }
  void append(const juce::String &raw) {
    const juce::String s = decoded(raw);
    if (s.isEmpty()) return;
    const t_markupelement *e = open.empty() ? nullptr : open.back().element;
    juce::Colour c = *x->fontcolour;
    if (e && e->hascolour) c = colour_of(&e->colour, c);
    else if (e && e->link) c = *x->linkcolour;
    out.append(s, font_for(e), c);
    for (Open &o : open) o.content += s;
  }
  void tag(const juce::String &inside) {
    const bool closing = inside.startsWithChar('/');
    const juce::String name =
        (closing ? inside.substring(1) : inside).upToFirstOccurrenceOf(" ", false, false).trimCharactersAtEnd("/");
    if (!closing && name.equalsIgnoreCase("br")) return append("\n");
    t_markupelement *e = element_for(x, name);
    if (!e) return;
    if (!closing) {
      open.push_back({e, out.getText().length(), {}});
      return;
    }
    for (size_t i = open.size(); i-- > 0;)
      if (open[i].element == e) {
        if (e->link) {
          char action[256];
          snprintf(action, sizeof action, e->action, open[i].content.toRawUTF8());
          links.push_back({{open[i].start, out.getText().length()}, juce::String::fromUTF8(action)});
        }
        open.erase(open.begin() + (long)i);
        return;
      }
  }
  void run(const juce::String &text) {
    int at = 0;
    while (at < text.length()) {
      const int lt = text.indexOfChar(at, '<');
      const int gt = lt < 0 ? -1 : text.indexOfChar(lt, '>');
      if (lt < 0 || gt < 0) {
        append(text.substring(at));
        return;
      }
      append(text.substring(at, lt));
      tag(text.substring(lt + 1, gt).trim());
      at = gt + 1;
    }
  }
};

void layout_parse(t_layout *x) {
  if (!x->component) return;
  Parser p{x, {}, {}, {}};
  p.run(*x->text);
  const int j = x->justification == 1 ? juce::Justification::horizontallyCentred
                : x->justification == 2 ? juce::Justification::right
                                        : juce::Justification::left;
  p.out.setJustification(juce::Justification(j | juce::Justification::top));
  p.out.setWordWrap(juce::AttributedString::byWord);
  x->component->setContent(p.out, std::move(p.links));
}

void *element_new_object(t_symbol *, long, t_atom *) { return object_alloc(s_element); }

}  // namespace

void markup_initclasses(void) {
  if (s_layout) return;
  t_class *c = class_new("layout", QOR_METHOD(layout_new), QOR_METHOD(layout_free), sizeof(t_layout), nullptr,
                         A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(layout_setcomponent), "setcomponent", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setjustification), "setjustification", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setinitialfont), "setinitialfont", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_setlinkstyle), "setlinkstyle", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_initparsing), "initparsing", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(layout_parse), "parse", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_layout = c;
  t_class *e = class_new("markupelement", QOR_METHOD(element_new_object), nullptr, sizeof(t_markupelement),
                         nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), e);
  s_element = e;
}

t_object *markupelement_new(const char *tag, const char *action, t_qor_int link, t_qor_int bold, t_qor_int italic,
                            t_qor_int underline, const t_jrgba *colour) {
  markup_initclasses();
  auto *e = (t_markupelement *)object_alloc(s_element);
  if (!e) return nullptr;
  e->tag = gensym(tag ? tag : "");
  snprintf(e->action, sizeof e->action, "%s", action ? action : "");
  e->link = link;
  e->bold = bold;
  e->italic = italic;
  e->underline = underline;
  e->hascolour = colour != nullptr;
  if (colour) e->colour = *colour;
  return &e->ob;
}

juce::Component *markupcomponent_new(t_object *owner, int justification, int border, juce::Colour background) {
  markup_initclasses();
  auto *c = new MarkupComponent(owner, 0);
  c->setJustification(juce::Justification(justification));
  c->setBorderSize(border);
  c->setBackgroundColor(background);
  return c;
}

// ---- Component ----------------------------------------------------------------------

MarkupComponent::MarkupComponent(t_object *o, int) : owner(o) {}

void MarkupComponent::setBorderSize(int b) { border = b; }
void MarkupComponent::setBackgroundColor(juce::Colour c) { background = c; }
void MarkupComponent::setJustification(juce::Justification j) { justification = j; }

void MarkupComponent::setContent(const juce::AttributedString &text, std::vector<Link> l) {
  content = text;
  links = std::move(l);
  repaint();
}

juce::TextLayout MarkupComponent::layoutFor(float width) const {
  juce::TextLayout layout;
  layout.createLayout(content, std::max(1.0f, width));
  return layout;
}

void MarkupComponent::paint(juce::Graphics &g) {
  g.fillAll(background);
  const auto area = getLocalBounds().reduced(border).toFloat();
  layoutFor(area.getWidth()).draw(g, area);
}

juce::String MarkupComponent::getLinkAt(juce::Point<float> p) const {
  const juce::TextLayout layout = layoutFor((float)getWidth() - 2.0f * border);
  p -= juce::Point<float>((float)border, (float)border);
  for (int i = 0; i < layout.getNumLines(); ++i) {
    const juce::TextLayout::Line &line = layout.getLine(i);
    if (!line.getLineBounds().contains(p)) continue;
    for (const juce::TextLayout::Run *run : line.runs)
      for (int k = 0; k < run->glyphs.size(); ++k) {
        const juce::TextLayout::Glyph &glyph = run->glyphs.getReference(k);
        const float x0 = line.lineOrigin.x + glyph.anchor.x;
        if (p.x < x0 || p.x >= x0 + glyph.width) continue;
        const int index = run->stringRange.getStart() + k;
        for (const Link &link : links)
          if (link.characters.contains(index)) return link.action;
        return {};
      }
  }
  return {};
}

void MarkupComponent::mouseUp(const juce::MouseEvent &e) {
  const juce::String action = getLinkAt(e.position);
  if (action.isNotEmpty() && owner && zgetfn(owner, gensym("action")))
    object_method(owner, gensym("action"), (void *)action.toRawUTF8());
}
