/*
 * Stacks a list over a description pane and turns marked-up text into what that pane shows. The
 * constructor makes the markup component, the table of link elements and its one "o" entry, and
 * later calls reuse them. A description passes through a short-lived "layout" object, which is
 * given the component, font and link style first, then the text with the element table, and is
 * freed after parsing. Links act through a single hidden object, created on first use and shared
 * by the pop-ups.
 */
#include "patcherview/autocompletion_content.h"

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/help.h"
#include "patcherview/markup_hooks.h"

namespace qor_view {

namespace {

const juce::Colour kPaneColour(222, 228, 234);

t_class *s_actantclass = nullptr;
t_object *s_actant = nullptr;

void *actant_new(t_symbol *, long, t_atom *) { return object_alloc(s_actantclass); }

// "object <name>" opens that reference page.
void actant_action(t_object *, const char *text) {
  // Needs two symbols: "object foo" opens foo, while "object 2" does nothing because its second
  // atom is a number.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (atom_setparse(&ac, &av, text ? text : "") == QOR_ERR_NONE && ac >= 2 && atom_gettype(av) == A_SYM &&
      atom_getsym(av) == gensym("object") && atom_gettype(av + 1) == A_SYM)
    openrefpage(atom_getsym(av + 1));
  sysmem_freeptr(av);
}

}  // namespace

t_object *autocompletion_actant(void) {
  if (!s_actantclass) {
    t_class *c = class_new("autocompletion_actant", QOR_METHOD(actant_new), nullptr, sizeof(t_object), nullptr,
                           A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(actant_action), "action", A_CANT, 0);
    class_register(gensym("nobox"), c);
    // Set before object_new(), because actant_new() allocates from this pointer.
    s_actantclass = c;
    s_actant = (t_object *)object_new(gensym("nobox"), gensym("autocompletion_actant"));
  }
  return s_actant;
}

AutoCompletionContentComp::AutoCompletionContentComp(juce::Component &list) : listBox(&list) {
  markup.reset(qor_markup_newcomponent(autocompletion_actant(), juce::Justification::left, 5, kPaneColour));
  elements = (t_object *)hashtab_new(0);
  hashtab_flags((t_hashtab *)elements, QOR_HOLD_REF);
  linkElement = qor_markup_element_new("o", "object %s", 1, 0, 0, 1, nullptr);
  if (linkElement) hashtab_store((t_hashtab *)elements, gensym("o"), linkElement);
  addAndMakeVisible(list);
  addAndMakeVisible(*markup);
}

AutoCompletionContentComp::~AutoCompletionContentComp() {
  // The table does not own its values, so the link element is freed separately.
  object_free(elements);
  if (linkElement) object_free(linkElement);
}

void AutoCompletionContentComp::setDescriptionText(const juce::String &text) {
  if (auto *label = dynamic_cast<juce::Label *>(markup.get())) {
    label->setText(text, juce::dontSendNotification);
    return;
  }
  auto *layout = (t_object *)object_new(gensym("nobox"), gensym("layout"));
  if (!layout) return;
  const t_jrgba black{0, 0, 0, 1}, blue{0, 0, 1, 1};
  object_method(layout, gensym("setcomponent"), markup.get());
  object_method(layout, gensym("setjustification"), (void *)(intptr_t)0);
  object_method(layout, gensym("setinitialfont"), gensym("Arial"), (void *)(intptr_t)11, &black);
  object_method(layout, gensym("setlinkstyle"), (void *)(intptr_t)0, (void *)(intptr_t)1, &blue);
  // The layout gets a pointer into text, which outlives both calls and the layout itself.
  object_method(layout, gensym("initparsing"), (void *)text.toRawUTF8(), elements);
  object_method(layout, gensym("parse"));
  markup->repaint();
  object_free(layout);
}

void AutoCompletionContentComp::resized() {
  // At a height of 200 the list ends at 135 and the pane starts at 136, which leaves one row for
  // the separator that paint() draws.
  if (listBox) listBox->setBounds(0, 0, getWidth(), std::max(0, getHeight() - 65));
  markup->setBounds(0, getHeight() - 64, getWidth(), 64);
}

void AutoCompletionContentComp::paint(juce::Graphics &g) {
  const int h = getHeight() - 65;
  if (h < 0) {
    g.fillAll(juce::Colours::white);
    return;
  }
  g.setColour(kPaneColour);
  g.fillRect(0, h, getWidth(), 65);
  g.setColour(juce::Colours::darkgrey);
  g.drawLine(0.0f, (float)(getHeight() - 64), (float)getWidth(), (float)(getHeight() - 64), 0.5f);
}

}  // namespace qor_view
