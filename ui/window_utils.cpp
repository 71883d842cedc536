// Pop-up menus and window-menu operations on the toolkit's desktop.
#include "ui/window_utils.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "core/runtime/sysmem.h"
#include "ui/qor_toplevelwindow.h"

using qor_ui::QorTopLevelWindow;

namespace {

// Nonzero only while cocoa_utils_popup waits in showMenu.
char s_insidepopup = 0;

// Needs both a DISPLAY setting and an existing message manager, which is looked up without
// creating one.
bool has_display() {
  const char *display = getenv("DISPLAY");
  return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

// "Gain<END>3" is shown as "Gain"; a name without the mark is kept whole.
juce::String shown_name(const juce::String &name) {
  const int end = name.indexOfIgnoreCase("<end>");
  return end < 0 ? name : name.substring(0, end);
}

void copy_items(const juce::PopupMenu &from, juce::PopupMenu &to, int depth) {
  if (depth > 16) return;  // menus that hold each other end here
  // The iterator stays on this level (false), since submenus are handled by the recursion, which
  // also tracks the depth.
  for (juce::PopupMenu::MenuItemIterator it(from, false); it.next();) {
    const juce::PopupMenu::Item &item = it.getItem();
    if (item.isSeparator) {
      to.addSeparator();
    } else if (item.isSectionHeader) {
      to.addSectionHeader(shown_name(item.text));  // never chosen
    } else {
      // Built from the text alone, so only what is set below carries over; shortcuts and other
      // extras of the source item stay behind.
      juce::PopupMenu::Item copy(shown_name(item.text));
      copy.itemID = item.itemID;
      copy.isEnabled = item.isEnabled;
      if (item.subMenu) {
        copy.subMenu = std::make_unique<juce::PopupMenu>();
        copy_items(*item.subMenu, *copy.subMenu, depth + 1);
      } else {
        copy.isTicked = item.isTicked;
      }
      to.addItem(std::move(copy));
    }
  }
}

// What a shown item stands for: its place within its own menu and its id.
struct Choice {
  t_qor_int place, command;
};

// The menu as shown: every choosable item gets its own id (its entry in
// choices plus one), so equal ids in different menus stay apart; an item that
// holds a submenu only opens it.
void number_items(const juce::PopupMenu &from, juce::PopupMenu &to, std::vector<Choice> &choices, int depth) {
  if (depth > 16) return;
  t_qor_int place = 0;
  // place advances for separators and headers too. In a menu of Open, a separator and Close, Open
  // gets place 0 and shown id 1, and Close gets place 2 and shown id 2.
  for (juce::PopupMenu::MenuItemIterator it(from, false); it.next(); place++) {
    // A copy of the item, so the new submenu and id set below leave the caller's menu untouched.
    juce::PopupMenu::Item item = it.getItem();
    if (item.subMenu) {
      auto inner = std::make_unique<juce::PopupMenu>();
      number_items(*item.subMenu, *inner, choices, depth + 1);
      item.subMenu = std::move(inner);
      item.itemID = 0;
    } else if (!item.isSeparator && !item.isSectionHeader) {
      choices.push_back({place, item.itemID});
      // The size after the push is the entry's index plus one, which keeps 0 free for "nothing
      // chosen".
      item.itemID = (int)choices.size();
    }
    to.addItem(std::move(item));
  }
}

// The view may be the window itself or any component inside it; null when it is in no such window.
QorTopLevelWindow *window_for(juce::Component *view) {
  if (!view) return nullptr;
  if (auto *w = dynamic_cast<QorTopLevelWindow *>(view)) return w;
  return view->findParentComponentOfClass<QorTopLevelWindow>();
}

juce::Component *content_of(t_object *jwind) {
  QorTopLevelWindow *w = jwind ? qor_ui::window_of(jwind) : nullptr;
  return w ? w->getContentComponent() : nullptr;
}

t_object *jwind_for(juce::Component *view) {
  QorTopLevelWindow *w = window_for(view);
  return w ? (t_object *)w->windowObject : nullptr;
}

}  // namespace

juce::PopupMenu *cocoa_utils_convert_juce_to_nsmenu(const juce::PopupMenu *menu) {
  auto *copy = new juce::PopupMenu();
  if (menu) copy_items(*menu, *copy, 0);
  return copy;
}

void cocoa_utils_popup(const juce::PopupMenu *menu, juce::Component *view, t_qor_int, t_qor_int,
                       t_qor_int *index, t_qor_int *command) {
  // Cleared before any early return, so that each way out without a choice reports 0 and 0.
  if (index) *index = 0;
  if (command) *command = 0;
  if (!menu || !has_display()) return;
  s_insidepopup = 1;
  (void)view;  // the menu shows at the mouse, over whatever window is there
  juce::PopupMenu shown;
  std::vector<Choice> choices;
  number_items(*menu, shown, choices, 0);
  // Blocks until the menu closes while messages are still handled, so other code can run meanwhile
  // and see s_insidepopup set.
  const int chosen = shown.showMenu(juce::PopupMenu::Options().withMousePosition());
  s_insidepopup = 0;
  // A dismissed menu answers 0. With the menu of Open, a separator and Close, an answer of 2 reads
  // choices[1] and reports place 2 with Close's own command id.
  if (chosen < 1 || chosen > (int)choices.size()) return;
  if (index) *index = choices[(size_t)chosen - 1].place;
  if (command) *command = choices[(size_t)chosen - 1].command;
}

t_qor_int cocoa_utils_insidenativepopup(void) { return s_insidepopup; }

// The Window menu lists the window list each time it opens: nothing to refill.
void cocoa_utils_updatewindowsmenu(void) {}

juce::Component *cocoa_utils_topwindow(void) { return content_of(jwind_gettopwindow()); }
juce::Component *cocoa_utils_bottomwindow(void) { return content_of(jwind_getbottomwindow()); }

juce::Component *cocoa_utils_prevwindow(juce::Component *view) {
  t_object *w = jwind_for(view);
  if (!w) return nullptr;
  // Only this direction wraps around; cocoa_utils_nextwindow has no such step for the backmost
  // window.
  if (w == jwind_gettopwindow()) return content_of(jwind_getbottomwindow());
  return content_of(jwind_getprev(w));
}

juce::Component *cocoa_utils_nextwindow(juce::Component *view) {
  t_object *w = jwind_for(view);
  return w ? content_of(jwind_getnext(w)) : nullptr;
}

void cocoa_utils_zoom(juce::Component *view) {
  QorTopLevelWindow *w = window_for(view);
  if (w && !w->reallyFullScreen) w->maximiseButtonPressed();  // a full-screen window has nothing to zoom
}

void cocoa_utils_miniaturizeall(void) {
  juce::Desktop &d = juce::Desktop::getInstance();
  for (int i = d.getNumComponents() - 1; i >= 0; i--)
    if (auto *w = dynamic_cast<QorTopLevelWindow *>(d.getComponent(i)))
      if (w->isVisible() && w->isOnDesktop()) w->setMinimised(true);
}

void cocoa_utils_bringalltofront(void) {
  juce::Desktop &d = juce::Desktop::getInstance();
  // Collected before anything is raised, because toFront reorders the desktop's list. The safe
  // pointers turn null if a window is deleted while others are being raised.
  std::vector<juce::Component::SafePointer<QorTopLevelWindow>> shown;  // back first
  for (int i = 0; i < d.getNumComponents(); i++)
    if (auto *w = dynamic_cast<QorTopLevelWindow *>(d.getComponent(i)))
      if (w->isVisible() && w->isOnDesktop() && !w->isMinimised()) shown.emplace_back(w);
  // Raised from back to front, so the order stays: with A, B and C, C is raised last and ends in
  // front. None of them takes the focus here.
  for (auto &w : shown)
    if (w) w->toFront(false);
  // Only the front window is activated, after all have been raised.
  if (!shown.empty() && shown.back()) shown.back()->toFront(true);
}

void cocoa_utils_setproxyicon(juce::Component *view, const char *path) {
  // A null path stores an empty string, so the property is overwritten and not removed.
  if (QorTopLevelWindow *w = window_for(view))
    w->getProperties().set("representedfile", juce::String::fromUTF8(path ? path : ""));
}

void cocoa_utils_setmodified(juce::Component *view, t_qor_int flag) {
  if (QorTopLevelWindow *w = window_for(view)) {
    w->dirty = flag != 0;
    w->repaint();  // the mark is drawn in the title bar
  }
}

t_qor_int cocoa_utils_getscrollbarpreference(void) { return 1; }

void cocoa_utils_nstoc(const juce::String *text, char **out) {
  if (!out) return;
  // These bytes belong to the string, hence the copy for the caller. A null text gives an empty
  // one.
  const char *utf8 = text ? text->toRawUTF8() : "";
  // Counts bytes and the NUL, not characters: "é" takes 3.
  const size_t size = strlen(utf8) + 1;
  *out = (char *)sysmem_newptrclear((t_qor_size)size);
  // When the allocation fails, *out is left null.
  if (*out) memcpy(*out, utf8, size);
}
