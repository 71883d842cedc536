/*
 * Keeps one colour panel and one font panel for the whole program, each created on first use and
 * deleted when JUCE shuts down. A caller registers a receiver or sets a selection; user changes
 * then go out as messages to the colour receiver, or as attributes on the object bound to the
 * symbol "qor". The state lives apart from the windows, so selections also work without a display,
 * and a window is made only when a panel is first shown. Values set by the program are applied
 * without notification, so they do not come back as user changes.
 */
#include "ui/colour_font_panels.h"

#include <stdlib.h>

#include <memory>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "settings/preferences.h"
#include "core/runtime/uihooks.h"
#include "patcher/ui_services.h"

namespace {

// A window needs both a non-empty DISPLAY and a running JUCE message manager. Callers update their
// state before asking, so only the window is skipped.
bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

juce::Colour to_colour(const t_jrgba &c) {
  return juce::Colour::fromFloatRGBA((float)c.red, (float)c.green, (float)c.blue, (float)c.alpha);
}

// The panel's window: hides on close and tells its owner.
class PanelWindow : public juce::DocumentWindow {
 public:
  PanelWindow(const juce::String &title, juce::Component *content, std::function<void()> closed)
      : juce::DocumentWindow(title, juce::Colours::lightgrey, closeButton, true), onClosed(std::move(closed)) {
    setUsingNativeTitleBar(false);
    // The window does not own its content: the panel structs do, and must keep it alive longer
    // than the window.
    setContentNonOwned(content, true);
    setAlwaysOnTop(true);
    // Beside the documents rather than over their corner.
    if (const auto *display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
      const juce::Rectangle<int> area = display->userArea;
      // 24 pixels in from the right and 64 down: an area 1920 wide with a window of 300 gives x =
      // 1596. The maximum keeps the left edge on the display when the window is wider than the
      // area.
      setTopLeftPosition(juce::jmax(area.getX(), area.getRight() - getWidth() - 24), area.getY() + 64);
    }
  }
  void closeButtonPressed() override {
    setVisible(false);
    // The callback may be empty, as it is for the font panel.
    if (onClosed) onClosed();
  }

 private:
  std::function<void()> onClosed;
};

// The colour panel target: the selector, its window and the receiver. The
// selector is made again when the alpha control is to be shown or hidden.
// Deleted with the toolkit's other shutdown objects, before the toolkit stops.
struct ColourPanel : juce::ChangeListener, juce::DeletedAtShutdown {
  ColourPanel() { makeSelector(true); }
  ~ColourPanel() override;

  // JUCE fixes a selector's parts when it is constructed, so changing the alpha control means a
  // new selector. The current colour is carried over; the first one starts white.
  void makeSelector(bool withalpha) {
    const juce::Colour kept = selector ? selector->getCurrentColour() : juce::Colours::white;
    if (selector) selector->removeChangeListener(this);
    int flags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders |
                juce::ColourSelector::showColourspace;
    if (withalpha) flags |= juce::ColourSelector::showAlphaChannel;
    auto made = std::make_unique<juce::ColourSelector>(flags);
    made->setSize(300, 380);
    made->setCurrentColour(kept, juce::dontSendNotification);
    made->setColour(juce::ColourSelector::backgroundColourId, juce::Colours::lightgrey);
    made->addChangeListener(this);
    // The window must be given the new selector before the next line frees the old one, or it
    // would briefly hold a dead component.
    if (window) window->setContentNonOwned(made.get(), true);
    selector = std::move(made);
    alpha = withalpha;
  }

  void changeListenerCallback(juce::ChangeBroadcaster *) override {
    if (within || !receiver) return;
    const juce::Colour c = selector->getCurrentColour();
    t_jrgba rgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), c.getFloatAlpha()};
    // While the receiver is being told, cocoa_utils_colorpanel_setcolor returns 0. A receiver that
    // answers by setting the same colour therefore cannot start a loop.
    within = 1;
    object_method(receiver, gensym("colorchanged"), &rgba);
    within = 0;
  }
  void setQuietly(const t_jrgba &c) {
    within = 1;
    selector->setCurrentColour(to_colour(c), juce::dontSendNotification);
    within = 0;
  }
  void closed() {
    // The receiver stays registered after the panel closes and hears changes again when it is next
    // shown.
    if (receiver) object_method(receiver, gensym("panelclosing"), (void *)0);
  }

  std::unique_ptr<juce::ColourSelector> selector;
  bool alpha = true;
  std::unique_ptr<PanelWindow> window;
  t_object *receiver = nullptr;
  char within = 0;
};

ColourPanel *s_colour = nullptr;

ColourPanel::~ColourPanel() {
  // The window refers to the selector, so it goes first. Clearing s_colour afterwards turns later
  // calls into no-ops, and a later init would make a new panel.
  window.reset();
  selector->removeChangeListener(this);
  s_colour = nullptr;
}

}  // namespace

void cocoa_utils_colorpanel_init(t_object *receiver) {
  if (!s_colour) s_colour = new ColourPanel();
  // There is one receiver at a time: the latest caller replaces the one before, and null stops the
  // reports.
  s_colour->receiver = receiver;
}

void cocoa_utils_colorpanel_show(const t_jrgba *colour, t_qor_int showalpha) {
  if (!s_colour || !colour) return;
  if ((showalpha != 0) != s_colour->alpha) s_colour->makeSelector(showalpha != 0);
  // The colour is set before the display test, so colourPanelSelector reflects it even when no
  // window can open.
  s_colour->setQuietly(*colour);
  if (!has_display()) return;
  if (!s_colour->window)
    s_colour->window =
        std::make_unique<PanelWindow>("Colors", s_colour->selector.get(), [] { s_colour->closed(); });
  s_colour->window->setVisible(true);
  s_colour->window->toFront(true);
}

t_qor_int cocoa_utils_colorpanel_setcolor(const t_jrgba *colour) {
  // A return of 0 means the colour was not taken: no panel yet, no colour given, or a report to
  // the receiver in progress.
  if (!s_colour || s_colour->within || !colour) return 0;
  s_colour->setQuietly(*colour);
  return 1;
}

juce::ColourSelector *qor_ui::colourPanelSelector() { return s_colour ? s_colour->selector.get() : nullptr; }

void qor_ui::closeColourPanel() {
  if (!s_colour) return;
  if (s_colour->window) s_colour->window->setVisible(false);
  // Hiding the window from code does not pass through closeButtonPressed, so the receiver is told
  // here, even if no window was ever made.
  s_colour->closed();
}

// The font panel.

namespace {

struct FontSelection {
  juce::String name;
  double size = 12;
  t_jrgba colour{0, 0, 0, 1};
  // Tells a colour that was given apart from the default black, which is not reported.
  bool hascolour = false;
};

// A list of the installed font families and a size box; a choice reports
// itself through cocoa_utils_fontpanel_handle_change.
class FontPanelComponent : public juce::Component {
 public:
  FontPanelComponent() {
    // Ids start at 1 because a JUCE combo box uses 0 for no selection.
    families.addItemList(juce::Font::findAllTypefaceNames(), 1);
    families.onChange = [this] { report(); };
    // The size doubles as the item id, which works because the sizes are distinct and not zero.
    for (int s : {9, 10, 11, 12, 13, 14, 18, 24, 36, 48}) sizes.addItem(juce::String(s), s);
    sizes.setEditableText(true);
    sizes.onChange = [this] { report(); };
    addAndMakeVisible(families);
    addAndMakeVisible(sizes);
    setSize(320, 60);
  }
  void show(const FontSelection &s) {
    families.setText(s.name, juce::dontSendNotification);
    sizes.setText(juce::String(s.size), juce::dontSendNotification);
  }
  void resized() override {
    families.setBounds(8, 8, getWidth() - 96, 24);
    sizes.setBounds(getWidth() - 80, 8, 72, 24);
  }

 private:
  void report() {
    const double size = sizes.getText().getDoubleValue();
    // Text that is not a number reads as 0 and becomes 12, as does a negative size. The null
    // colour leaves the selection's colour as it was.
    cocoa_utils_fontpanel_handle_change(families.getText().toRawUTF8(), size > 0 ? size : 12, nullptr);
  }
  juce::ComboBox families, sizes;
};

struct FontPanel : juce::DeletedAtShutdown {
  ~FontPanel() override;
  FontPanelComponent component;
  std::unique_ptr<PanelWindow> window;
  std::unique_ptr<FontSelection> selected;
  bool fixedwidthonly = false;
};

FontPanel *s_font = nullptr;

FontPanel::~FontPanel() {
  // The window shows the component member without owning it, so it is destroyed before the members
  // are.
  window.reset();
  s_font = nullptr;
}

bool font_exists(const juce::String &name) { return juce::Font::findAllTypefaceNames().contains(name); }

juce::String default_face() {
  // The default sans-serif name is a JUCE placeholder rather than an installed family, so the name
  // is taken from the typeface it resolves to.
  return juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, 0).getTypefacePtr()->getName();
}

void refresh_later(void *, t_symbol *, t_qor_int, t_atom *) { qor_ui_fontpanel_refresh(); }

// Needs s_font and its selection to exist, which the caller checks. The panel is brought back in
// line first, even when no object is bound to "qor" and nothing can be reported.
void report_selection() {
  t_object *q = gensym("qor")->s_thing;
  const FontSelection &s = *s_font->selected;
  if (s_font->window) s_font->component.show(s);
  if (!q) return;
  object_attr_setsym(q, gensym("fontpanelfontname"), gensym(s.name.toRawUTF8()));
  object_attr_setfloat(q, gensym("fontpanelfontsize"), s.size);
  if (s.hascolour) {
    t_atom a[4];
    const double v[4] = {s.colour.red, s.colour.green, s.colour.blue, s.colour.alpha};
    for (int i = 0; i < 4; i++) atom_setfloat(&a[i], v[i]);
    object_attr_setvalueof(q, gensym("fontpanelfontcolor"), 4, a);
  }
}

}  // namespace

void cocoa_utils_fontpanel_init(void) {
  if (!s_font) s_font = new FontPanel();
}

void cocoa_utils_fontpanel_show(t_qor_int show) {
  cocoa_utils_fontpanel_init();
  if (!show) {
    // Hiding keeps the window and the selection for the next show.
    if (s_font->window) s_font->window->setVisible(false);
    return;
  }
  if (!has_display()) return;
  if (!s_font->window) s_font->window = std::make_unique<PanelWindow>("Fonts", &s_font->component, nullptr);
  if (s_font->selected) s_font->component.show(*s_font->selected);
  s_font->window->setVisible(true);
  s_font->window->toFront(true);
}

t_qor_int cocoa_utils_fontpanel_isvisible(void) { return s_font && s_font->window && s_font->window->isVisible(); }

void cocoa_utils_fontpanel_setselection(const char *name, double size, const t_jrgba *colour,
                                        t_qor_int fixedwidthonly, t_qor_int) {
  cocoa_utils_fontpanel_init();
  juce::String face = juce::String::fromUTF8(name ? name : "");
  // An installed face is used as given. Otherwise a fixed-width target gets the default monospaced
  // face, and any other gets the preferred font if that is installed, or else the default
  // sans-serif.
  if (!font_exists(face) && fixedwidthonly) {
    // A face the panel would refuse is no stand-in for a fixed-width target.
    face = juce::Font::getDefaultMonospacedFontName();
    if (const juce::Typeface::Ptr t = juce::Font(face, 12.0f, 0).getTypefacePtr()) face = t->getName();
  } else if (!font_exists(face)) {
    t_symbol *pref = preferences_getsym("default_fontname");
    face = pref && font_exists(juce::String::fromUTF8(pref->s_name)) ? juce::String::fromUTF8(pref->s_name)
                                                                      : default_face();
  }
  auto s = std::make_unique<FontSelection>();
  s->name = face;
  s->size = size;
  if (colour) s->colour = *colour, s->hascolour = true;
  // The selection is replaced whole, so a colour from an earlier call does not linger when none is
  // passed now.
  s_font->selected = std::move(s);
  s_font->fixedwidthonly = fixedwidthonly != 0;
  if (s_font->window) s_font->component.show(*s_font->selected);
}

void cocoa_utils_fontpanel_handle_change(const char *name, double size, const t_jrgba *colour) {
  if (!s_font || !s_font->selected) return;
  // With a fixed-width target, a proportional or missing face is refused: the old selection stands
  // and is reported again.
  const bool refused = s_font->fixedwidthonly && !cocoa_utils_font_isfixedwidth(name);
  if (!refused) {
    FontSelection &s = *s_font->selected;
    s.name = juce::String::fromUTF8(name ? name : "");
    s.size = size;
    if (colour) s.colour = *colour, s.hascolour = true;
  }
  report_selection();
  // This may be running inside the combo box's own change callback, so the further refresh is
  // queued to run after it has returned.
  if (refused) defer_low(nullptr, QOR_METHOD(refresh_later), nullptr, 0, nullptr);
}

t_qor_int cocoa_utils_font_isfixedwidth(const char *name) {
  const juce::String face = juce::String::fromUTF8(name ? name : "");
  // A missing family would be measured in a substitute face, so it counts as not fixed-width.
  if (!font_exists(face)) return 0;
  const juce::Font f(face, 24.0f, 0);
  // Four narrow and four wide letters come out equally wide only when both letters have the same
  // advance.
  return f.getStringWidthFloat("iiii") == f.getStringWidthFloat("WWWW") ? 1 : 0;
}

t_symbol *cocoa_utils_fontpanel_selectedname(void) {
  // Null until a selection has been made.
  return s_font && s_font->selected ? gensym(s_font->selected->name.toRawUTF8()) : nullptr;
}
