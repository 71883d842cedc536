/*
 * Connects a patcher box, whose struct holds the attributes, with a JUCE component that draws
 * them. A "newpatcherview" message creates the component; a later "show" hands it a name, after
 * which it looks up the refpage texts, lays itself out again and repaints. The component reads
 * texts and colours straight from the box's struct, so the box has to outlive its painting. In the
 * other direction the box reaches the component through a SafePointer, and a "show" without a live
 * component does nothing. Clicks on the links leave as notifications from the box object.
 */
#include "docs/details.h"

#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/box_attrs.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jbox.h"
#include "patcher/refpage.h"

namespace {

// The memory comes from object_alloc, which runs no C++ constructors, so the SafePointer is held
// by pointer, created in details_new and deleted in details_free. The box has to stay first,
// because the same address is used as t_details and as t_object.
struct t_details {
  t_jbox box;
  juce::Component::SafePointer<DetailsComponent> *component;
  t_symbol *fontname, *deftitle, *defdigest, *defdesc;
  // Each pair holds the action first and the link's label second. A pair with an empty action gets
  // no link.
  t_symbol *button1[2], *button2[2], *button3[2];
  t_jrgba bgcolor, defaultbgcolor, titlecolor, defaulttitlecolor, textcolor, linkcolor;
};

t_class *s_details = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *empty() { return gensym(""); }

// Symbol texts are read as UTF-8, and a null symbol gives an empty string.
juce::String text_of(t_symbol *s) { return juce::String::fromUTF8(s ? s->s_name : ""); }

juce::Font arial(float size, int style) { return juce::Font("Arial", size, style); }

}  // namespace

// ---- Component ------------------------------------------------------------------------

DetailsComponent::DetailsComponent(t_object *o) : owner(o), name(empty()), role(empty()) {
  for (t_symbol *&a : actions) a = empty();
}

// The links are members and are destroyed after this body, so the listener is taken off while both
// sides still exist.
DetailsComponent::~DetailsComponent() {
  for (auto &link : links)
    if (link) link->removeListener(this);
}

// JUCE calls resized by itself only when the size changes, so it is called here to lay out the new
// title and to show or hide the links. A null name or role becomes the empty symbol, and an empty
// name selects the default texts.
void DetailsComponent::setNameAndRole(t_symbol *n, t_symbol *r) {
  name = n ? n : empty();
  role = r ? r : empty();
  update();
  resized();
  repaint();
  linkFont = arial(13, juce::Font::underlined);
}

void DetailsComponent::update() {
  auto *x = (t_details *)owner;
  if (!title) title = std::make_unique<TokenLayout>();
  title->clear();
  const juce::Colour none = juce::Colours::transparentBlack;
  // gensym gives one pointer per text, so comparing the pointers compares the names.
  if (name == empty()) {
    title->appendText(text_of(x->deftitle), arial(14, juce::Font::bold), none);
    title->appendText(" - ", arial(14, juce::Font::plain), none);
    title->appendText(text_of(x->defdigest), arial(14, juce::Font::plain), none);
    description = text_of(x->defdesc);
    showingDefaults = true;
  } else {
    t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), name);
    title->appendText(text_of(name), arial(14, juce::Font::bold), none);
    // Cleared first, so that the previous description does not stay when the new name has no
    // refpage data or no description in it.
    description = {};
    const char *digest = nullptr, *desc = nullptr;
    if (info && dictionary_getstring(info, gensym("digest"), &digest) == QOR_ERR_NONE && digest) {
      title->appendText(" - ", arial(14, juce::Font::plain), none);
      title->appendText(juce::String::fromUTF8(digest), arial(14, juce::Font::plain), none);
    }
    if (info && dictionary_getstring(info, gensym("description"), &desc) == QOR_ERR_NONE && desc)
      description = juce::String::fromUTF8(desc);
    showingDefaults = false;
  }
  // A link is made once per slot and then kept, so later changes to the button attributes do not
  // reach it. Slots still without a link are tried again on each update.
  for (int slot = 0; slot < 3; ++slot) {
    if (links[slot]) continue;
    t_symbol **button = slot == 0 ? x->button1 : slot == 1 ? x->button2 : x->button3;
    if (!button[0] || button[0] == empty()) continue;
    actions[slot] = button[0];
    makeActionButton(slot, text_of(button[1]));
  }
}

void DetailsComponent::makeActionButton(int slot, const juce::String &label) {
  auto *x = (t_details *)owner;
  // The URL is empty, so a click opens no page and only reaches buttonClicked through the
  // listener.
  links[slot] = std::make_unique<juce::HyperlinkButton>(label, juce::URL());
  juce::HyperlinkButton *b = links[slot].get();
  b->setFont(linkFont, false, juce::Justification::topLeft);
  addAndMakeVisible(*b);
  b->addListener(this);
  b->setColour(juce::HyperlinkButton::textColourId, juce_color_from_jrgba(&x->linkcolor));
}

void DetailsComponent::paint(juce::Graphics &g) {
  auto *x = (t_details *)owner;
  const int w = getWidth(), h = getHeight();
  g.fillAll(juce_color_from_jrgba(showingDefaults ? &x->defaultbgcolor : &x->bgcolor));
  g.setColour(juce_color_from_jrgba(&x->textcolor));
  g.drawLine(0, 0, (float)w, 0);
  // Until the first setNameAndRole there is no title, and only the background and the top line are
  // drawn.
  if (!title) return;
  g.setColour(juce_color_from_jrgba(showingDefaults ? &x->defaulttitlecolor : &x->titlecolor));
  title->draw(g, 5, 10);
  const int th = title->getHeight();
  g.setColour(juce_color_from_jrgba(&x->textcolor));
  g.setFont(arial(12, juce::Font::plain));
  // The text starts 20 below the title and stops 25 above the bottom edge, where resized places
  // the links. With a height of 100 and a title height of 20 it runs from y 40 to y 75.
  const juce::Rectangle<int> area(5, th + 20, w - 10, h - th - 45);
  // Clipping keeps a long description from running over the links. The scale of 1.0 forbids
  // squeezing the letters to make them fit.
  g.reduceClipRegion(area);
  g.drawFittedText(description, area, juce::Justification::topLeft, 200, 1.0f);
}

void DetailsComponent::resized() {
  if (!title) return;
  // The width leaves a margin of 5 on each side, matching the x of 5 at which paint draws the
  // title.
  title->layout(getWidth() - 10, juce::Justification::topLeft, true);
  int x = 5;
  const int y = getHeight() - 25;
  for (auto &link : links) {
    if (!link) continue;
    // With the default texts the links are hidden, not deleted, so they come back with the next
    // name.
    link->setVisible(!showingDefaults);
    if (showingDefaults) continue;
    const int labelWidth = linkFont.getStringWidth(link->getButtonText());
    // A link is 5 wider than its label, and the next one starts 10 after it. A label 40 wide at x
    // 5 covers 5 to 50, and the next link starts at 60.
    link->setBounds(x, y, labelWidth + 5, 20);
    x += labelWidth + 15;
  }
}

// Finds the slot by the button's pointer and sends the action that was stored when the link was
// made.
void DetailsComponent::buttonClicked(juce::Button *b) {
  for (int slot = 0; slot < 3; ++slot)
    if (links[slot].get() == b) object_notify(owner, gensym("action"), actions[slot]);
}

// ---- Box ------------------------------------------------------------------------------

namespace {

// Null before a view has been made and again after the component is deleted, since a SafePointer
// clears itself.
DetailsComponent *component(t_details *x) { return x->component ? x->component->getComponent() : nullptr; }

t_qor_err details_notify(t_details *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void details_nothing(t_details *, t_object *) {}

// The SafePointer remembers only the newest component, so "show" and "getname" reach that one. The
// box does not delete the component itself.
void details_newpatcherview(t_details *x, t_object *view) {
  auto *c = new DetailsComponent(&x->box.b_ob);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
}

// Takes a name and then a role. Missing arguments count as empty, so a bare "show" brings back the
// default texts.
void details_show(t_details *x, t_symbol *, long ac, t_atom *av) {
  DetailsComponent *c = component(x);
  if (!c) return;
  c->setNameAndRole(ac > 0 ? atom_getsym(av) : empty(), ac > 1 ? atom_getsym(av + 1) : empty());
}

// Writes the empty symbol when there is no component, so the caller's variable is set in either
// case.
void details_getname(t_details *x, t_symbol **name) {
  DetailsComponent *c = component(x);
  if (name) *name = c ? c->getName() : empty();
}

#define OFF(f) (long)offsetof(t_details, f)
// A row ties an attribute to a field by its offset, so type and count have to match the field: 2
// symbols for a button pair, 4 doubles for a colour.
const t_docs_attr kAttrs[] = {
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"deftitle", "symbol", 1, OFF(deftitle), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"defdigest", "symbol", 1, OFF(defdigest), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"defdesc", "symbol", 1, OFF(defdesc), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"button1", "symbol", 2, OFF(button1), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"button2", "symbol", 2, OFF(button2), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"button3", "symbol", 2, OFF(button3), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"bgcolor", "float64", 4, OFF(bgcolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"defaultbgcolor", "float64", 4, OFF(defaultbgcolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"titlecolor", "float64", 4, OFF(titlecolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"defaulttitlecolor", "float64", 4, OFF(defaulttitlecolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"textcolor", "float64", 4, OFF(textcolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"linkcolor", "float64", 4, OFF(linkcolor), nullptr, M(jgraphics_attr_setrgba), 0, QOR_DOCS_ATTR_PAINT,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};

void *details_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_details *)object_alloc(s_details);
  if (!x) return nullptr;
  x->component = new juce::Component::SafePointer<DetailsComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Set before attr_dictionary_process, so that an attribute missing from the dictionary leaves a
  // valid empty symbol behind.
  x->deftitle = x->defdigest = x->defdesc = empty();
  x->button1[0] = x->button2[0] = x->button3[0] = empty();
  x->button1[1] = x->button2[1] = x->button3[1] = empty();
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void details_free(t_details *x) {
  delete x->component;
  jbox_free(&x->box);
}

}  // namespace

// A second call returns at once, because s_details is set at the end of the first.
void details_initclass(void) {
  if (s_details) return;
  t_class *c = class_new("details", M(details_new), M(details_free), sizeof(t_details), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(details_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(details_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(details_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(details_nothing), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(details_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(details_show), "show", A_GIMME, 0);
  class_addmethod(c, M(details_getname), "getname", A_CANT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  s_details = c;
}
