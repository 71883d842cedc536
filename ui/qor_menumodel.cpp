// Menu trees as toolkit menus, the menu-bar model and its key presses.
#include "ui/qor_menumodel.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "ui/interface_menus.h"
#include "ui/jmenu_shortcut.h"
#include "ui/qor_toplevelwindow.h"
#include "ui/window_utils.h"
#include "ui/window_events.h"

namespace {

constexpr int kMaxDepth = 16;  // a menu that holds itself ends here

// Recurses into submenus with one shared counter, so items without a command get ids that differ
// through the whole tree: the first is 3000, the next 3001, even across submenus. Separator is
// tested first, then submenu, then header, so an item with several of these takes the earliest.
juce::PopupMenu build(t_jm *menu, bool forPopup, int &freeId, int depth) {
  juce::PopupMenu out;
  // The outermost menu has depth 0, so 17 levels are filled and a submenu below them comes out
  // empty.
  if (!menu || depth > kMaxDepth) return out;
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm_item *item = jm_item(menu, n);
    const juce::String text = juce::String::fromUTF8(item->text ? item->text->s_name : "");
    const bool enabled = item->flags & JM_ITEM_ENABLED, checked = item->flags & JM_ITEM_CHECKED;
    if (item->flags & JM_ITEM_SEPARATOR) {
      out.addSeparator();
    } else if (item->submenu) {
      out.addSubMenu(text, build(item->submenu, forPopup, freeId, depth + 1), enabled, nullptr, checked);
    } else if (item->flags & JM_ITEM_HEADER) {
      out.addSectionHeader(text);
    } else {
      juce::PopupMenu::Item entry(text);
      entry.itemID = item->cmdid > 0 ? (int)item->cmdid : freeId++;
      entry.isEnabled = enabled;
      entry.isTicked = checked;
      auto *command = (t_jcommand *)item->command;
      if (!forPopup && command) {
        const juce::KeyPress key = jmenu_shortcut_keypress(command->keys);
        if (key.isValid()) entry.shortcutKeyDescription = key.getTextDescriptionWithIcons();
      }
      out.addItem(entry);
    }
  }
  return out;
}

bool is_appmenu(t_jm *menu) { return menu && menu->title && !strcmp(menu->title->s_name, "<apple>"); }

// The bar's menus as shown: the application menu first.
std::vector<t_jm *> shown_menus(t_jmenubar *bar) {
  std::vector<t_jm *> out;
  if (!bar) return out;
  // An appmenu set in the bar wins; otherwise the first menu with the title is_appmenu tests for
  // is taken. The second loop passes over menus with that title, so further ones are not shown.
  t_jm *app = bar->appmenu;
  for (t_qor_int i = 0; !app && i < bar->count; ++i)
    if (is_appmenu(jmenubar_getmenu(bar, i))) app = jmenubar_getmenu(bar, i);
  if (app) out.push_back(app);
  for (t_qor_int i = 0; i < bar->count; ++i)
    if (t_jm *m = jmenubar_getmenu(bar, i); m && !is_appmenu(m)) out.push_back(m);
  return out;
}

struct key_entry {
  int id;
  t_jcommand *command;
  t_jm *menu;
};

// Every command item with a key press, in bar order, depth first.
template <typename Fn>
void each_keyed_item(t_jm *menu, Fn &&fn, int depth) {
  if (!menu || depth > kMaxDepth) return;
  for (t_qor_int n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm_item *item = jm_item(menu, n);
    if (item->submenu) {
      each_keyed_item(item->submenu, fn, depth + 1);
      continue;
    }
    auto *command = (t_jcommand *)item->command;
    if (!command || item->cmdid <= 0) continue;
    const juce::KeyPress key = jmenu_shortcut_keypress(command->keys);
    if (key.isValid()) fn(key, key_entry{(int)item->cmdid, command, menu});
  }
}

// The first entry of each key press, and whether a later one was left out.
template <typename Fn>
void each_key(t_jmenubar *bar, Fn &&fn) {
  // Repeated key presses are passed on as well and the callers settle them: commandForKey keeps
  // the first, reportSharedKeys compares later ones with it.
  for (t_jm *menu : shown_menus(bar)) each_keyed_item(menu, fn, 0);
}

// Key code and keyboard modifiers decide: with Ctrl held the toolkit's text
// character may be a control code.
bool same_key(const juce::KeyPress &a, const juce::KeyPress &b) {
  const int mask = juce::ModifierKeys::allKeyboardModifiers;
  if ((a.getModifiers().getRawFlags() & mask) != (b.getModifiers().getRawFlags() & mask)) return false;
  const int x = a.getKeyCode(), y = b.getKeyCode();
  if (x == y) return true;
  // Letters match in either case: 83 for S and 115 for s are the same key. Codes from 256 up must
  // be equal.
  return x < 256 && y < 256 &&
         juce::CharacterFunctions::toLowerCase((juce::juce_wchar)x) == juce::CharacterFunctions::toLowerCase((juce::juce_wchar)y);
}

t_object *qor_receiver() {
  t_object *q = gensym("qor")->s_thing;
  return object_islive(q) ? q : nullptr;
}

void update_for_active_window(t_jm *menu) {
  t_object *q = qor_receiver();
  // Without a live receiver that has this method the menu keeps the items and states it has.
  if (q && zgetfn(q, gensym("updatemenu"))) object_method(q, gensym("updatemenu"), menu);
}

}  // namespace

namespace {

t_jm_popupresponder s_popupresponder = nullptr;

// The chosen item's place in the menu (from 1) and its command id.
void popup(t_jm *menu, void *window, t_qor_int x, t_qor_int y, t_qor_int *number, t_qor_int *id) {
  *number = *id = 0;
  if (!menu) return;
  update_for_active_window(menu);
  if (s_popupresponder) {
    *number = s_popupresponder(menu);
    // The responder stands in for the menu on screen: it names the item's place, and the id
    // follows from that.
    t_jm_item *item = jm_item(menu, *number);
    *id = item ? item->cmdid : 0;
    return;
  }
  const juce::PopupMenu built = jm_jucemenu(menu, true);
  std::unique_ptr<juce::PopupMenu> shown(cocoa_utils_convert_juce_to_nsmenu(&built));
  juce::Component *view = nullptr;
  if (window && object_classname((t_object *)window) == gensym("jwind")) view = qor_ui::window_of((t_object *)window);
  t_qor_int place = 0, command = 0;
  cocoa_utils_popup(shown.get(), view, x, y, &place, &command);
  if (!command) return;
  *id = command >= kQorMenuFreeIds && !jmenuitem_fromid(command, nullptr) ? 0 : command;
  // The place answered counts from 0, jm_item from 1. The number is set when the item there has
  // the chosen id or no id at all: an item without one at place 2, chosen as 3000 while no
  // registered item has that id, gives number 3 and id 0.
  t_jm_item *item = jm_item(menu, place + 1);
  if (item && ((item->cmdid && item->cmdid == command) || !item->cmdid)) *number = place + 1;
}

}  // namespace

void jm_setpopupresponder(t_jm_popupresponder fn) { s_popupresponder = fn; }

t_qor_int jm_popup(t_jm *menu, void *window, t_qor_int x, t_qor_int y) {
  t_qor_int number, id;
  popup(menu, window, x, y, &number, &id);
  return number;
}

t_qor_int jm_popup_command(t_jm *menu, void *window, t_qor_int x, t_qor_int y) {
  t_qor_int number, id;
  popup(menu, window, x, y, &number, &id);
  return id;
}

QorPopupMenu jm_jucemenu(t_jm *menu, bool forPopup) {
  // Starts afresh for each built menu, so free ids are unique within one menu, not between two.
  int freeId = kQorMenuFreeIds;
  QorPopupMenu out;
  static_cast<juce::PopupMenu &>(out) = build(menu, forPopup, freeId, 0);
  out.callerData = menu;
  return out;
}

t_jmenubar *QorMenuModel::bar() const {
  // A model without a bar of its own looks it up on each call, so a bar installed later is picked
  // up.
  if (bar_) return bar_;
  return jm_getbar() ? jm_getbar() : jmenu_interface_getbar();
}

t_jm *QorMenuModel::menuAt(int index) const {
  // Made from the same list as getMenuBarNames, so the title and the menu at one index belong
  // together while the bar stays unchanged.
  const std::vector<t_jm *> menus = shown_menus(bar());
  return index >= 0 && index < (int)menus.size() ? menus[(size_t)index] : nullptr;
}

juce::StringArray QorMenuModel::getMenuBarNames() {
  juce::StringArray names;
  for (t_jm *m : shown_menus(bar())) {
    if (is_appmenu(m)) names.add(juce::JUCEApplicationBase::getInstance()
                                     ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
                                     : juce::String("Qor"));
    else names.add(juce::String::fromUTF8(m->title ? m->title->s_name : ""));
  }
  return names;
}

namespace {
QorMenuModel *s_openmodel = nullptr;  // the model whose bar menu is open
}  // namespace

QorMenuModel::~QorMenuModel() {
  if (s_openmodel == this) s_openmodel = nullptr;
}

juce::PopupMenu QorMenuModel::getMenuForIndex(int index, const juce::String &) {
  // Remembered even when no menu is there: the arrow keys start from it, and highlighted items are
  // reported with it.
  shownIndex_ = index;
  t_jm *menu = menuAt(index);
  if (!menu) return {};
  // Must come before the build: the toolkit menu copies texts, ticks and enabled states, so a
  // later update would not show in it.
  update_for_active_window(menu);
  return jm_jucemenu(menu, false);
}

bool QorMenuModel::opensMenu(int index) const {
  t_jm *menu = menuAt(index);
  if (!menu) return false;
  update_for_active_window(menu);
  return jm_itemcount(menu) > 0;
}

int QorMenuBar::titleAt(const juce::MouseEvent &e) {
  // The event may come from a title component with coordinates of its own. The bar's children are
  // taken to be its titles in order, so a child's index is also the model's index.
  const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
  for (int i = 0; i < getNumChildComponents(); ++i)
    if (getChildComponent(i)->getBounds().contains(p)) return i;
  return -1;
}

bool QorMenuBar::opensAt(const juce::MouseEvent &e) {
  const int title = titleAt(e);
  if (title < 0) return true;
  // opensMenu updates the menu, so its answer is kept while the pointer stays on one title instead
  // of being asked for at each move.
  if (title != askedTitle_) {
    askedTitle_ = title;
    askedOpens_ = model_->opensMenu(title);
  }
  return askedOpens_;
}

void QorMenuBar::mouseDown(const juce::MouseEvent &e) {
  askedTitle_ = -1;  // a click asks afresh
  if (opensAt(e)) juce::MenuBarComponent::mouseDown(e);
}

void QorMenuBar::mouseDrag(const juce::MouseEvent &e) {
  if (opensAt(e)) juce::MenuBarComponent::mouseDrag(e);
}

void QorMenuBar::mouseMove(const juce::MouseEvent &e) {
  if (opensAt(e)) juce::MenuBarComponent::mouseMove(e);
}

bool QorMenuBar::keyPressed(const juce::KeyPress &key) {
  const int step = key.isKeyCode(juce::KeyPress::leftKey) ? -1 : key.isKeyCode(juce::KeyPress::rightKey) ? 1 : 0;
  const int count = getNumChildComponents();
  if (!step || count == 0) return juce::MenuBarComponent::keyPressed(key);
  // shownIndex is -1 until a menu is asked for and may lie past the end of a bar that has shrunk;
  // clamping makes it a valid title.
  const int from = juce::jlimit(0, count - 1, model_->shownIndex());
  for (int n = 1; n < count; ++n) {
    // Wraps round both ends: with 5 titles, right from 4 gives 0, and left from 0 gives -1, which
    // the added count turns into 4. n stops short of count, so the current title is not opened
    // again.
    const int title = ((from + step * n) % count + count) % count;
    if (model_->opensMenu(title)) {
      showMenu(title);
      break;
    }
  }
  // The key is used up even if no other title has items, so the toolkit does not act on it.
  return true;
}

void QorMenuModel::menuItemSelected(int id, int) { interface_process(id, interface_gettopwindow()); }

void QorMenuModel::menuBarActivated(bool isActive) {
  // Cleared on opening and on closing, so an item highlighted last time is reported again the next
  // time.
  highlighted_ = 0;
  if (isActive) {
    s_openmodel = this;
    return;
  }
  if (s_openmodel == this) s_openmodel = nullptr;
  menuClosed();
  qor_ui::repaintUncoveredSoon();  // the closed menu's window uncovered the canvas
}

void qor_menu_itemhighlighted(int id) {
  // Null while no bar menu is open, so highlights in pop-up menus are dropped then.
  QorMenuModel *model = s_openmodel;
  if (!model || !id || id == model->highlighted_) return;  // repaints of the same item say nothing new
  model->highlighted_ = id;
  model->menuItemHighlighted(id, model->shownIndex_);
}

void QorMenuModel::menuItemHighlighted(int id, int) { jmenu_showcmdclue(id); }
void QorMenuModel::menuClosed() { jclue_writetext(-1, nullptr, nullptr); }

int QorMenuModel::commandForKey(const juce::KeyPress &key) const {
  int found = 0;
  each_key(bar(), [&](const juce::KeyPress &k, const key_entry &e) {
    if (!found && same_key(k, key)) found = e.id;
  });
  return found;
}

int QorMenuModel::reportSharedKeys() const {
  std::vector<std::pair<juce::KeyPress, t_jcommand *>> first;
  int shared = 0;
  each_key(bar(), [&](const juce::KeyPress &k, const key_entry &e) {
    // The list holds one entry per distinct key press, and later users are compared with that
    // entry: three different commands on one key print two lines and count 2, while one command
    // listed twice counts nothing. The return leaves the lambda, and the walk goes on.
    for (const auto &[key, command] : first)
      if (same_key(key, k)) {
        if (command != e.command) {
          printf("jmenu: %s and %s share the key %s\n", command->name->s_name, e.command->name->s_name,
                 k.getTextDescription().toRawUTF8());
          ++shared;
        }
        return;
      }
    first.emplace_back(k, e.command);
  });
  fflush(stdout);
  return shared;
}

namespace {
QorMenuModel *s_model = nullptr;  // lives until jm_shutdown: windows keep pointing at it
}

QorMenuModel &qor_menumodel() {
  if (!s_model) s_model = new QorMenuModel();
  return *s_model;
}

// Windows drop their bars first: a bar component keeps a pointer to its model.
void jm_shutdown(void) {
  if (!s_model) return;
  if (juce::MessageManager::getInstanceWithoutCreating())
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
      if (auto *w = dynamic_cast<juce::DocumentWindow *>(juce::TopLevelWindow::getTopLevelWindow(i)))
        if (auto *bar = dynamic_cast<juce::MenuBarComponent *>(w->getMenuBarComponent()))
          if (bar->getModel() == s_model) w->setMenuBar(nullptr);
  // The pointer is cleared along with it, so a later qor_menumodel makes a new model.
  delete s_model;
  s_model = nullptr;
}

bool QorMenuKeys::keyPressed(const juce::KeyPress &key, juce::Component *) {
  const int id = qor_menumodel().commandForKey(key);
  if (!id) return false;
  // The item's state is decided for this window, as when its menu opens.
  t_jm *menu = nullptr;
  t_jm_item *item = jmenuitem_fromid(id, &menu);
  if (menu) interface_setmenus_forwindow(window_, menu);
  // Looked up again since the update may have changed the menu's items and left the first pointer
  // stale.
  item = jmenuitem_fromid(id, nullptr);
  if (item && (item->flags & JM_ITEM_ENABLED)) interface_process(id, window_);
  // The key press of a disabled command counts as handled too, so it goes no further.
  return true;
}
