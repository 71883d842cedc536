/*
 * Copies the clue text into a status bar and paints it. Each bar owns a listener attached to the
 * clue object; a change of the text attribute arrives in jcluelistener_notify, which hands the new
 * text to setMessage. As each bar checks its own window, a bar in an inactive window goes blank at
 * the next message. The bar frees its listener on destruction, which detaches it from the clue.
 */
#include "ui/statusbar.h"

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/clue.h"
#include "ui/widget_fonts.h"

namespace {

t_class *s_listenerclass = nullptr;

bool window_active(juce::Component *c) {
  auto *top = c->findParentComponentOfClass<juce::TopLevelWindow>();
  return top && top->isActiveWindow();
}

void jcluelistener_free(t_jcluelistener *x) {
  if (x->l_clue) object_detach_byptr(x, x->l_clue);
}

t_qor_err jcluelistener_notify(t_jcluelistener *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  // The clue can go before the bar does; clearing the pointer keeps jcluelistener_free from
  // detaching from a dead object.
  if (msg == gensym("free") && sender == x->l_clue) {
    x->l_clue = nullptr;
    return QOR_ERR_NONE;
  }
  if (msg != gensym("attr_modified") || !data || !x->l_clue || !x->l_statusbar) return QOR_ERR_NONE;
  // For this message data is the changed attribute; changes to the clue's other attributes are
  // ignored.
  if ((t_symbol *)object_method(data, gensym("getname")) != gensym("text")) return QOR_ERR_NONE;
  if (t_symbol *text = object_attr_getsym(x->l_clue, gensym("text")))
    x->l_statusbar->setMessage(juce::String::fromUTF8(text->s_name));
  return QOR_ERR_NONE;
}

}  // namespace

void jcluelistener_initclass(void) {
  if (s_listenerclass) return;
  t_class *c = class_new("jcluelistener", nullptr, QOR_METHOD(jcluelistener_free), sizeof(t_jcluelistener), nullptr, 0);
  class_addmethod(c, QOR_METHOD(jcluelistener_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_listenerclass = c;
}

t_jcluelistener *jcluelistener_new(StatusBarComponent *bar) {
  jcluelistener_initclass();
  auto *x = (t_jcluelistener *)object_alloc(s_listenerclass);
  if (!x) return nullptr;
  x->l_clue = jclue_getinstance();
  x->l_statusbar = bar;
  if (x->l_clue) object_attach_byptr_register(x, x->l_clue, gensym("nobox"));
  return x;
}

StatusBarComponent::StatusBarComponent() : font(qor_ui::systemFont(kHeight - kFontInset)) {
  // Runs resized, which sets the font height to 20 - 6 = 14, before the listener exists to deliver
  // a message.
  setBounds(0, 0, 1000, kHeight);
  listener = jcluelistener_new(this);
}

StatusBarComponent::~StatusBarComponent() {
  if (listener) object_free(listener);
}

void StatusBarComponent::setMessage(const juce::String &t) {
  text = window_active(this) ? t : juce::String();
  repaint();
}

void StatusBarComponent::resized() { font.setHeight((float)(getHeight() - kFontInset)); }

void StatusBarComponent::paint(juce::Graphics &g) {
  // Under any other look and feel nothing is painted, the text included.
  if (!dynamic_cast<QorLookAndFeel *>(&getLookAndFeel())) return;
  QorLookAndFeel::paintStatusBarBackground(g, getWidth(), getHeight(), false, window_active(this));
  g.setColour(juce::Colours::black);
  g.setFont(font);
  g.drawText(text, kMargin, 0, getWidth() - 2 * kMargin, getHeight(), juce::Justification::centredLeft, true);
}
