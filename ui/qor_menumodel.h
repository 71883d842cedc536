// Menus on the toolkit: a menu tree as a juce::PopupMenu, the menu-bar model
// the windows show in their bar, and the key presses of its commands.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/jmenu.h"

// The toolkit key press of a shortcut: a plain key always takes the command
// modifier, a function key does not; an invalid key press for none.
juce::KeyPress jmenu_shortcut_keypress(const t_jmenu_shortcut &s);

// Item ids of toolkit entries whose item has no command.
constexpr int kQorMenuFreeIds = 3000;

// A toolkit menu that carries one pointer for its caller.
class QorPopupMenu : public juce::PopupMenu {
 public:
  void *callerData = nullptr;
};

// The menu's items as a toolkit menu: commands carry their ids; in a bar menu
// they also show their key presses (forPopup false). Its caller data is the
// menu record, which is its own client.
QorPopupMenu jm_jucemenu(t_jm *menu, bool forPopup);

class QorMenuModel : public juce::MenuBarModel {
 public:
  // A model of one bar; without one, of the installed bar, else of the bar
  // the interface file defines.
  explicit QorMenuModel(t_jmenubar *bar = nullptr) : bar_(bar) {}
  ~QorMenuModel() override;

  t_jmenubar *bar() const;
  // Bar menus in shown order: the application menu first (shown under the
  // application's name), then the others; null past the end.
  t_jm *menuAt(int index) const;

  juce::StringArray getMenuBarNames() override;
  // Asks the qor receiver to update the menu for the active window first.
  juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
  // Runs the command for the active window.
  void menuItemSelected(int id, int index) override;
  void menuBarActivated(bool isActive) override;
  // Shows the command's clue; the clue goes when the menu closes. While one
  // of its bar menus is open, the model hears each newly highlighted item
  // once, with the index of the bar menu last asked for.
  virtual void menuItemHighlighted(int id, int index);
  virtual void menuClosed();

  // Whether the bar menu at the index has items once updated for the active
  // window: a title without items opens nothing.
  bool opensMenu(int index) const;
  // The bar menu last asked for.
  int shownIndex() const { return shownIndex_; }

  // The command id that a key press runs in this bar, 0 for none: the first
  // item defining a key press keeps it.
  int commandForKey(const juce::KeyPress &key) const;
  // Writes a line to standard output for each key press that two commands
  // share; answers how many.
  int reportSharedKeys() const;

 private:
  t_jmenubar *bar_;
  int shownIndex_ = -1;    // the bar menu last asked for
  int highlighted_ = 0;    // the item last heard of while the bar is open
  friend void qor_menu_itemhighlighted(int id);
};

// The bar the windows show: the toolkit's bar waits for a menu it opens to
// close, and an empty menu never opens, so a title without items is passed
// over by the pointer and the arrow keys instead of being opened.
class QorMenuBar : public juce::MenuBarComponent {
 public:
  explicit QorMenuBar(QorMenuModel *model) : juce::MenuBarComponent(model), model_(model) {}
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseMove(const juce::MouseEvent &e) override;
  bool keyPressed(const juce::KeyPress &key) override;

 private:
  // The title under the event's position, -1 for none.
  int titleAt(const juce::MouseEvent &e);
  // False over a title that opens nothing; asked again when the title changes.
  bool opensAt(const juce::MouseEvent &e);
  QorMenuModel *model_;
  int askedTitle_ = -1;
  bool askedOpens_ = true;
};

// The toolkit's menus tell no one which item is highlighted: the skin calls
// this when it paints a highlighted item, and the model whose bar menu is
// open hears of it.
void qor_menu_itemhighlighted(int id);

// The model every window with a menu shows, made on first use.
QorMenuModel &qor_menumodel();
// Deletes that model (quit); the windows showing it lose their bars.
void jm_shutdown(void);

// Key presses of the bar's commands on a top-level window: a key press that
// names a command updates the item's menu for the window, then runs the
// command when the item is enabled.
class QorMenuKeys : public juce::KeyListener {
 public:
  explicit QorMenuKeys(t_object *window) : window_(window) {}
  bool keyPressed(const juce::KeyPress &key, juce::Component *origin) override;

 private:
  t_object *window_;
};
