// The toolkit side of pop-up menus (C++): the menu record, its look, the
// shared highlight listener and the item components that report to it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jpopupmenu.h"
#include "graphics/qor_lookandfeel.h"

// A menu's own look: the application's look with a font of its own.
class JPopupMenuLookAndFeel : public QorLookAndFeel {
 public:
  JPopupMenuLookAndFeel() : font(QorLookAndFeel::getPopupMenuFont()) {}
  juce::Font getPopupMenuFont() override { return font; }
  juce::Font font;
};

// The one listener of the program: one callback and its argument.
class JPopupMenuListener {
 public:
  static JPopupMenuListener &shared();
  void mouseOverMenuItem(const juce::String &text, int itemid, bool active, bool ticked, bool separator,
                         juce::Component *item);
  t_jpopupmenu_itemcallback callback = nullptr;
  void *arg = nullptr;
  int registered = 0;  // menus listening
};

struct _jpopupmenu {
  juce::PopupMenu menu;
  std::unique_ptr<JPopupMenuLookAndFeel> look;
};

// The look a menu shows with: its own, else the default.
juce::LookAndFeel &jpopupmenu_look(t_jpopupmenu *menu);
// The screen area below which jpopupmenu_popup_leftofpt shows a w x h menu
// so that it ends at x, centred on y.
juce::Rectangle<int> jpopupmenu_leftofpt_area(int w, int h, double x, double y);
// Shows the menu attached to a screen area.
t_qor_int jpopupmenu_show(t_jpopupmenu *menu, juce::Rectangle<int> area, t_qor_int defitem);
