// Pop-up menus: items, the menu's own look and the standard style, and the
// shared highlight listener. The toolkit tells nobody which item is
// highlighted, so every item is a component of ours that draws itself as the
// look draws items and reports when its highlight changes.
#include "graphics/jpopupmenu_juce.h"

#include "core/runtime/console.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_private.h"
#include "settings/preferences.h"

namespace {

using juce::PopupMenu;

// The item component that has reported its highlight last, or null.
juce::Component *s_highlighted = nullptr;

// Draws one menu item and turns its highlight changes into calls of the shared listener. The
// functions below build a juce::PopupMenu whose normal items and submenu entries each carry such a
// component; paint notices a change, report updates s_highlighted, and JPopupMenuListener passes
// it to the one callback. s_highlighted is shared by the items of all menus, so at most one item
// counts as lit at a time. Fonts and colours live in a look that a menu gets only once something
// asks for it through own_look.
class QorMenuItemComponent : public PopupMenu::CustomComponent, public juce::SettableTooltipClient {
 public:
  QorMenuItemComponent(const juce::String &text, int itemid, bool active, bool ticked, bool submenu,
                       std::unique_ptr<juce::Drawable> icon, juce::Colour colour, bool coloured)
      : PopupMenu::CustomComponent(!submenu),
        text_(text),
        id_(itemid),
        active_(active),
        ticked_(ticked),
        submenu_(submenu),
        icon_(std::move(icon)),
        colour_(colour),
        coloured_(coloured) {}
  // A lit item that is destroyed reports that nothing is highlighted, so neither s_highlighted nor
  // the callback's user is left with a dead component.
  ~QorMenuItemComponent() override {
    if (s_highlighted == this) {
      s_highlighted = nullptr;
      JPopupMenuListener::shared().mouseOverMenuItem({}, 0, false, false, false, nullptr);
    }
  }

  // The size comes from whichever look the component finds at that moment: its window's when
  // shown, the default one when it is in no window.
  void getIdealSize(int &w, int &h) override { getLookAndFeel().getIdealPopupMenuItemSize(text_, false, 0, w, h); }

  void paint(juce::Graphics &g) override {
    const bool lit = isItemHighlighted();
    // reported_ holds the state last told, so repainting an unchanged item sends nothing.
    if (lit != reported_) report(lit);
    getLookAndFeel().drawPopupMenuItem(g, getLocalBounds(), false, active_, lit, ticked_, submenu_, text_, {},
                                       icon_.get(), coloured_ ? &colour_ : nullptr);
  }

 private:
  void report(bool lit) {
    reported_ = lit;
    if (lit) {
      s_highlighted = this;
      JPopupMenuListener::shared().mouseOverMenuItem(text_, id_, active_, ticked_, false, this);
      return;
    }
    // When the pointer moves from A to B and B paints first, s_highlighted is already B, and A's
    // loss of the highlight needs no message.
    if (s_highlighted != this) return;
    // Another item may light up in the same pass: tell of none only when
    // none has by then.
    s_highlighted = nullptr;
    juce::MessageManager::callAsync([] {
      if (!s_highlighted) JPopupMenuListener::shared().mouseOverMenuItem({}, 0, false, false, false, nullptr);
    });
  }

  juce::String text_;
  int id_;
  bool active_, ticked_, submenu_;
  std::unique_ptr<juce::Drawable> icon_;
  juce::Colour colour_;
  bool coloured_;
  bool reported_ = false;
};

// The look is made once and attached to the menu; later calls return the same one, so font and
// colours set separately add up.
JPopupMenuLookAndFeel &own_look(t_jpopupmenu *menu) {
  if (!menu->look) {
    menu->look = std::make_unique<JPopupMenuLookAndFeel>();
    menu->menu.setLookAndFeel(menu->look.get());
  }
  return *menu->look;
}

void set_colour(juce::LookAndFeel &look, int id, const t_jrgba &c) { look.setColour(id, juce_color_from_jrgba(&c)); }

const t_jrgba kDarkBackground = {0.3, 0.3, 0.3, 1}, kDarkText = {0.88, 0.88, 0.88, 1},
              kDarkHighlightBackground = {0.4, 0.4, 0.4, 1}, kDarkHighlightText = {1, 1, 1, 1};

// A size of 0 or less becomes 10.5. The name comes from the system_fontname preference, else
// Arial; if no t_jfont can be made, the toolkit's default bold font stands in. The juce::Font is
// copied out before the t_jfont is destroyed.
juce::Font style_font(double size) {
  t_symbol *name = preferences_getsym("system_fontname");
  t_jfont *f = jfont_create(name ? name->s_name : "Arial", 0, 1, size > 0 ? size : 10.5);
  juce::Font font = f ? f->font : juce::Font((float)(size > 0 ? size : 10.5), juce::Font::bold);
  if (f) jfont_destroy(f);
  return font;
}

// Null gives an empty string. fromUTF8 is needed because juce::String's plain char constructor
// expects ASCII.
juce::String utf8(const char *text) { return text ? juce::String::fromUTF8(text) : juce::String(); }

}  // namespace

JPopupMenuListener &JPopupMenuListener::shared() {
  static JPopupMenuListener listener;
  return listener;
}

void JPopupMenuListener::mouseOverMenuItem(const juce::String &text, int itemid, bool active, bool ticked,
                                           bool separator, juce::Component *item) {
  // registered counts the menus between jpopupmenu_create and jpopupmenu_destroy; with none left,
  // late reports are dropped.
  if (!callback || registered <= 0) return;
  // The text pointer belongs to the juce::String, so a callback that wants to keep the text must
  // copy it.
  callback(arg, text.toRawUTF8(), itemid, active, ticked, separator, item);
}

juce::LookAndFeel &jpopupmenu_look(t_jpopupmenu *menu) {
  if (menu && menu->look) return *menu->look;
  return juce::LookAndFeel::getDefaultLookAndFeel();
}

t_jpopupmenu *jpopupmenu_create(void) {
  t_jpopupmenu *menu = new t_jpopupmenu;
  JPopupMenuListener::shared().registered++;
  return menu;
}

t_qor_int jpopupmenu_destroy(t_jpopupmenu *menu) {
  if (!menu) return 0;
  // The count drops before the items go, so destroying the last menu with a lit item no longer
  // reaches the callback; while other menus exist, it does.
  JPopupMenuListener::shared().registered--;
  menu->menu = PopupMenu();  // the items and their components go before the look
  // The menu lets go of the look before the look is deleted.
  menu->menu.setLookAndFeel(nullptr);
  menu->look.reset();
  delete menu;
  return 0;
}

// Only the items go; a look made by own_look stays for the items added next.
void jpopupmenu_clear(t_jpopupmenu *menu) {
  if (menu) menu->menu.clear();
}

void jpopupmenu_additem(t_jpopupmenu *menu, t_qor_int itemid, const char *text, const t_jrgba *textcolor,
                        t_qor_int checked, t_qor_int disabled, void *icon) {
  if (!menu) return;
  PopupMenu::Item item(utf8(text));
  item.itemID = (int)itemid;
  item.isEnabled = disabled == 0;
  item.isTicked = checked != 0;
  if (textcolor) item.colour = juce_color_from_jrgba(textcolor);
  std::unique_ptr<juce::Drawable> drawable;
  // An image surface begins with its toolkit image.
  if (icon && ((juce::Image *)icon)->isValid()) {
    auto d = std::make_unique<juce::DrawableImage>();
    d->setImage(*(juce::Image *)icon);
    drawable = std::move(d);
  }
  // The component copies the item's fields, so it is made after they are set and before the item
  // is moved away. The item's reference-counted pointer owns it.
  item.customComponent = new QorMenuItemComponent(item.text, item.itemID, item.isEnabled, item.isTicked, false,
                                                  std::move(drawable), item.colour, textcolor != nullptr);
  menu->menu.addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *text, t_jpopupmenu *submenu, t_qor_int disabled) {
  if (!menu || !submenu) return;
  PopupMenu::Item item(utf8(text));
  // The items are copied now, so the submenu has to be filled first: what is added to it later
  // does not appear here.
  item.subMenu = std::make_unique<PopupMenu>(submenu->menu);
  item.isEnabled = disabled == 0;
  item.customComponent =
      new QorMenuItemComponent(item.text, 0, item.isEnabled, false, true, nullptr, juce::Colour(), false);
  menu->menu.addItem(std::move(item));
}

void jpopupmenu_addseperator(t_jpopupmenu *menu) {
  if (menu) menu->menu.addSeparator();
}

// Headers and separators get no QorMenuItemComponent, so they report no highlight.
void jpopupmenu_addheader(t_jpopupmenu *menu, const char *text) {
  if (menu) menu->menu.addSectionHeader(utf8(text));
}

void jpopupmenu_addownerdrawitem(t_jpopupmenu *, t_qor_int, t_object *) {}

void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font) {
  if (!menu || !font) return;
  own_look(menu).font = font->font;
}

void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg) {
  if (!menu) return;
  JPopupMenuLookAndFeel &look = own_look(menu);
  set_colour(look, PopupMenu::textColourId, text);
  set_colour(look, PopupMenu::backgroundColourId, bg);
  set_colour(look, PopupMenu::highlightedTextColourId, highlightedtext);
  set_colour(look, PopupMenu::highlightedBackgroundColourId, highlightedbg);
}

void jpopupmenu_setheadercolor(t_jpopupmenu *menu, const t_jrgba *color) {
  if (menu && color) set_colour(own_look(menu), PopupMenu::headerTextColourId, *color);
}

void jpopupmenu_setstandardstyle(t_jpopupmenu *menu, t_qor_int style, double fontsize, int32_t leftmargin) {
  if (!menu) return;
  // An unknown style leaves the menu as it was, without even making a look.
  if (style != JPOPUPMENU_STYLE_DARK) {
    warn("no menu style %d defined", (int)style);
    return;
  }
  jpopupmenu_setcolors(menu, kDarkText, kDarkBackground, kDarkHighlightText, kDarkHighlightBackground);
  own_look(menu).font = style_font(fontsize);
  // menu->look can be used directly, since jpopupmenu_setcolors has made it. A margin of 0 keeps
  // the look's present height factor and margin.
  if (leftmargin) {
    menu->look->menuItemHeightFactor = 1.4;
    menu->look->menuLeftMargin = leftmargin;
  }
}

void jpopupmenu_setstandardstyle_forjucemenu(void *jucemenu, t_qor_int style, double fontsize,
                                             const t_jrgba *headercolor) {
  if (!jucemenu) return;
  // The caller owns the menu; nothing frees its look.
  auto *look = new JPopupMenuLookAndFeel;
  if (style == JPOPUPMENU_STYLE_DARK) {
    set_colour(*look, PopupMenu::backgroundColourId, kDarkBackground);
    set_colour(*look, PopupMenu::textColourId, kDarkText);
    set_colour(*look, PopupMenu::headerTextColourId, headercolor ? *headercolor : kDarkText);
    set_colour(*look, PopupMenu::highlightedBackgroundColourId, kDarkHighlightBackground);
    set_colour(*look, PopupMenu::highlightedTextColourId, kDarkHighlightText);
    look->font = style_font(fontsize);
  } else {
    // The menu still receives the new look below, with its initial colours and font.
    warn("no menu style %d defined", (int)style);
  }
  ((PopupMenu *)jucemenu)->setLookAndFeel(look);
}

// There is one callback for all menus: a new one replaces the last, and null silences the reports.
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *arg) {
  JPopupMenuListener &l = JPopupMenuListener::shared();
  l.callback = fn;
  l.arg = arg;
}

void jpopupmenu_setitemtooltip(void *component, const char *text) {
  // The pointer must be the juce::Component pointer given to the callback. The tooltip client is a
  // second base at another address, so dynamic_cast has to find it from there; null or a component
  // without tooltips is ignored.
  if (auto *c = dynamic_cast<juce::SettableTooltipClient *>((juce::Component *)component))
    c->setTooltip(utf8(text));
}

// The result points into the menu record and dies with it.
void *jpopupmenu_getjucemenu(t_jpopupmenu *menu) { return menu ? &menu->menu : nullptr; }
