/*
 * Draws a column of one-character tabs in a JUCE component and ties it to a patcher box whose
 * selectedtab attribute holds the chosen index. A press, drag or release finds the tab under the
 * pointer, and setSelectedTab records it, writes it to the owner's attribute and repaints. An int
 * message takes the same path while a component exists and otherwise only sets the attribute.
 * rolodex_initclass has to run before a box is created, because rolodex_new allocates from the
 * class it stores.
 */
#include "docs/rolodex.h"

#include <stddef.h>

#include <algorithm>
#include <cmath>

#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/box_attrs.h"
#include "patcher/jbox.h"

namespace {

// The box stays first because a pointer to the whole struct is also passed where an object is
// expected.
struct t_rolodex {
  t_jbox box;
  // Held through a pointer because object_alloc runs no C++ constructors. The safe pointer reads
  // as null once the component is deleted.
  juce::Component::SafePointer<RolodexComponent> *component;
  t_qor_int selectedtab;
  t_symbol *fontname;
};

t_class *s_rolodex = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

}  // namespace

// ---- Component ------------------------------------------------------------------------

RolodexComponent::RolodexComponent(t_object *o) : owner(o) {}

void RolodexComponent::setSelectedTab(int index) {
  // Dragging calls this for every move, so an unchanged index must not write the attribute or
  // repaint again.
  if (index == selected) return;
  selected = index;
  object_attr_setlong(owner, gensym("selectedtab"), index);
  repaint();
}

// Gives -1 while the component has no height. Otherwise positions outside the column hold the
// first or last tab: with a tab height of 10 and at least three tabs, 25 gives 2 and -3 gives 0.
int RolodexComponent::tabAt(float y) const {
  if (tabHeight <= 0) return -1;
  const double index = std::trunc(y / tabHeight);
  return (int)std::clamp(index, 0.0, (double)(QOR_ROLODEX_TABS - 1));
}

void RolodexComponent::selectAt(const juce::MouseEvent &e) {
  const int index = tabAt(e.position.y);
  if (index >= 0) setSelectedTab(index);
}

void RolodexComponent::mouseDown(const juce::MouseEvent &e) { selectAt(e); }
void RolodexComponent::mouseDrag(const juce::MouseEvent &e) { selectAt(e); }
void RolodexComponent::mouseUp(const juce::MouseEvent &e) { selectAt(e); }

void RolodexComponent::mouseEnter(const juce::MouseEvent &) {
  hover = true;
  repaint();
}

void RolodexComponent::mouseExit(const juce::MouseEvent &) {
  hover = false;
  repaint();
}

// Zero marks a component without height, which tabAt checks before dividing.
void RolodexComponent::resized() { tabHeight = getHeight() > 0 ? getHeight() / (double)QOR_ROLODEX_TABS : 0; }

void RolodexComponent::drawTab(juce::Graphics &g, juce::Rectangle<float> tab) const {
  const float w = tab.getWidth(), h = tab.getHeight(), f = font.getHeight();
  juce::ColourGradient gradient(juce::Colour::greyLevel(239 / 255.0f), 0, 0, juce::Colour::greyLevel(163 / 255.0f),
                                w + 8, 0, false);
  gradient.addColour(0.5, juce::Colour::greyLevel(163 / 255.0f));
  float top = tab.getY(), height = h;
  // On tall tabs the bar is limited to the font height plus 4 and centred: a tab 30 high with a
  // font of 12 gets a bar of 16, starting 7 below the tab's top.
  if (h > f + 4) {
    top = (float)juce::roundToInt(tab.getY() + h / 2 - (f + 4) / 2);
    height = f + 4;
  }
  g.setGradientFill(gradient);
  // paint passes tabs that start at 2, so the bar begins at -8 and its left rounded corners fall
  // outside the component.
  g.fillRoundedRectangle(tab.getX() - 10, top, w + 8, height, 3);
}

void RolodexComponent::paint(juce::Graphics &g) {
  const float w = (float)getWidth();
  g.setFont(font);
  for (int i = 0; i < letters.length(); ++i) {
    const juce::Rectangle<float> tab(2, (float)(i * tabHeight), w - 2, (float)tabHeight);
    if (i == selected) {
      // Has to come before the text colour is set, because drawTab leaves its gradient as the
      // current fill.
      drawTab(g, tab);
      g.setColour(juce::Colour(30, 30, 30));
    } else {
      g.setColour(hover ? juce::Colours::white : juce::Colour(180, 180, 180));
    }
    g.drawText(juce::String::charToString(letters[i]), tab.toNearestInt(), juce::Justification::centredLeft, false);
  }
}

// ---- Box ------------------------------------------------------------------------------

namespace {

// Null both before a view has created a component and after that component is gone.
RolodexComponent *component(t_rolodex *x) { return x->component ? x->component->getComponent() : nullptr; }

t_qor_err rolodex_notify(t_rolodex *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  return jbox_notify(&x->box, s, msg, sender, data);
}

void rolodex_nothing(t_rolodex *, t_object *) {}

void rolodex_newpatcherview(t_rolodex *x, t_object *view) {
  // Each new view gets its own component, and the stored pointer then follows only the latest one.
  auto *c = new RolodexComponent(&x->box.b_ob);
  c->setVisible(true);
  *x->component = c;
  if (view) object_method(view, gensym("setcontainedcomponent"), x, c);
}

// Without a component the index is only stored.
void rolodex_int(t_rolodex *x, t_qor_int index) {
  if (RolodexComponent *c = component(x))
    c->setSelectedTab((int)index);
  else if (index != x->selectedtab)
    object_attr_setlong(x, gensym("selectedtab"), index);
}

// Attributes are bound to the struct by field offset, so their declared types must match the
// fields.
#define OFF(f) (long)offsetof(t_rolodex, f)
const t_docs_attr kAttrs[] = {
    {"selectedtab", "long", 1, OFF(selectedtab), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, "0", nullptr},
    {"fontname", "symbol", 1, OFF(fontname), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void *rolodex_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_rolodex *)object_alloc(s_rolodex);
  if (!x) return nullptr;
  x->component = new juce::Component::SafePointer<RolodexComponent>();
  if (jbox_new(&x->box, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // The default goes in before the dictionary is processed, so that a saved value can replace it.
  x->selectedtab = 0;
  attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void rolodex_free(t_rolodex *x) {
  // Deletes only the safe pointer, not the component it points to.
  delete x->component;
  jbox_free(&x->box);
}

}  // namespace

void rolodex_initclass(void) {
  if (s_rolodex) return;
  t_class *c = class_new("rolodex", M(rolodex_new), M(rolodex_free), sizeof(t_rolodex), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, M(rolodex_notify), "notify", A_CANT, 0);
  class_addmethod(c, M(rolodex_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, M(rolodex_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, M(rolodex_nothing), "freepatcherview", A_CANT, 0);
  class_addmethod(c, M(rolodex_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, M(rolodex_int), "int", A_INT, 0);
  docs_addattrs(c, kAttrs, sizeof kAttrs / sizeof kAttrs[0]);
  docs_box_defaultsize(c, 100, 100);
  class_register(gensym("box"), c);
  s_rolodex = c;
}
