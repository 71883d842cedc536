/*
 * Keeps a patcher view's tab bar in step with the patcher's tab items and shows the selected tab's
 * canvas below it. Each item gets a record holding its view, its content component and the last
 * focused child. updateTabs() marks all records, rebuilds the bar while unmarking those still
 * listed, frees the rest and selects the earlier view again. A tab change goes through
 * changeCallback(), which swaps the content, activates the view and restores its focus. The
 * contents list must match the bar's tabs index for index, since lookups go from tab index to
 * component to record.
 */
#include "ui/patchertabs.h"

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

t_object *holder_of(t_object *view) {
  t_object *holder = nullptr;
  // The method answers through the pointer argument, so the result stays null when there is no
  // view or nothing is written.
  if (view) object_method(view, sym("getholder"), &holder);
  return holder;
}

juce::Component *patcher_component_of(t_object *view) {
  void *c = nullptr;
  if (view) object_method(view, sym("patchercomponent"), &c);
  return (juce::Component *)c;
}

bool window_active(juce::Component *c) {
  // A component that is not inside a top-level window counts as inactive.
  auto *top = c->findParentComponentOfClass<juce::TopLevelWindow>();
  return top && top->isActiveWindow();
}

}  // namespace

// The default source of tab items, used when the constructor gets no function. A null patcher or
// one without a tab list gives an empty vector.
std::vector<t_object *> patcher_tab_items(t_object *patcher) {
  std::vector<t_object *> items;
  auto *p = (t_jpatcher *)patcher;
  if (!p || !p->p_tabs) return items;
  const t_qor_int n = linklist_getsize(p->p_tabs);
  for (t_qor_int i = 0; i < n; i++) items.push_back((t_object *)linklist_getindex(p->p_tabs, i));
  return items;
}

// ---- Records and buttons ---------------------------------------------------------

TabData::TabData(t_object *owner, t_object *item) : ownerView(owner), tabItem(item) {
  auto *tabPatcher = (t_object *)object_attr_getobj(tabItem, sym("tabpatcher"));
  // A tab on the owner's own patcher reuses the owner's view. Any other patcher gets a new view,
  // created with the owner's holder so that it belongs to the same window.
  if (tabPatcher && tabPatcher == patcherview_get_patcher(ownerView)) {
    tabView = ownerView;
  } else if (tabPatcher) {
    t_atom a[3];
    atom_setobj(a, tabPatcher);
    atom_setsym(a + 1, sym("jwind"));
    atom_setobj(a + 2, holder_of(ownerView));
    tabView = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 3, a);
    if (tabView) object_method(tabView, sym("vis"));
  }
  // With no view the content is null, and lookups by component then find no record for the tab.
  content = patcher_component_of(tabView);
}

TabData::~TabData() {
  // Only a view made by this record is freed; the owner's view is merely borrowed.
  if (tabView && tabView != ownerView) object_free(tabView);
  lastFocused = nullptr;
}

PatcherTabBarButton::PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar)
    : juce::TabBarButton(name, bar), menuTab(name == "?") {
  // The "?" tab opens a menu, so it responds to the press and not the release.
  if (menuTab) setTriggeredOnMouseDown(true);
}

void PatcherTabBarButton::clicked(const juce::ModifierKeys &mods) {
  // Skips the base class here, so a click on "?" opens the menu without selecting the tab in the
  // usual way.
  if (menuTab) getTabbedButtonBar().popupMenuClickOnTab(getIndex(), getButtonText());
  else juce::TabBarButton::clicked(mods);
}

TabbedButtonBarMouseListener::TabbedButtonBarMouseListener(PatcherTabbedComponent *o)
    : owner(o), bar(o->getTabbedButtonBar()) {
  bar.setInterceptsMouseClicks(true, true);
  // False leaves out events from nested children, so clicks on the tab buttons don't arrive here.
  bar.addMouseListener(this, false);
}

TabbedButtonBarMouseListener::~TabbedButtonBarMouseListener() { bar.removeMouseListener(this); }

void TabbedButtonBarMouseListener::mouseDown(const juce::MouseEvent &e) {
  if (e.eventComponent != &bar || !e.mods.isPopupMenu()) return;
  t_object *patcher = patcherview_get_patcher(owner->getMainView());
  if (!patcher) return;
  const t_qor_int on = object_attr_getlong(patcher, sym("showrootpatcherontab"));
  juce::PopupMenu menu;
  menu.addItem(1, juce::String::fromUTF8(str_tr("Show Root Patcher on Tab")), true, on != 0);
  // showMenu() blocks while it handles other events, so the bar may be deleted before it returns.
  // A dismissed menu returns 0 and changes nothing.
  juce::Component::SafePointer<juce::Component> alive(&bar);
  const int chosen = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(
      juce::Rectangle<int>(e.getScreenX(), e.getScreenY(), 1, 1)));
  if (chosen != 1 || !alive) return;
  t_atom a;
  // Writes the opposite of the value read before the menu opened: a ticked item stores 0, an
  // unticked one 1.
  atom_setlong(&a, on ? 0 : 1);
  jpatchercontroller_setpatcherattr((t_jpatchercontroller *)jpatcher_get_controller(patcher),
                                    sym("showrootpatcherontab"), 1, &a);
}

// ---- Tabbed component ----------------------------------------------------------

PatcherTabbedComponent::PatcherTabbedComponent(t_object *view, TabItems tabItems)
    : mainView(view), bar(*this), items(std::move(tabItems)) {
  if (!items) items = patcher_tab_items;
  holder = holder_of(mainView);
  addAndMakeVisible(bar);
  barListener = std::make_unique<TabbedButtonBarMouseListener>(this);
  juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherTabbedComponent::~PatcherTabbedComponent() {
  // The order matters. Focus callbacks stop first, the bar listener goes while the bar still
  // exists, and the shown content is detached before clearing the records frees the views it came
  // from.
  juce::Desktop::getInstance().removeFocusChangeListener(this);
  barListener.reset();
  if (shown) removeChildComponent(shown);
  records.clear();
}

void PatcherTabbedComponent::setTabBarDepth(int d) {
  depth = d;
  resized();
}

juce::Component *PatcherTabbedComponent::getTabContentComponent(int index) const {
  return index >= 0 && index < (int)contents.size() ? contents[(size_t)index] : nullptr;
}

void PatcherTabbedComponent::updateTabs() {
  t_object *patcher = patcherview_get_patcher(mainView);
  if (!patcher) return;
  // Read before the bar and contents are emptied, as the current tab can't be looked up
  // afterwards.
  t_object *selected = getCurrentTabPatcherview();
  setPendingFreeOnAllTabData();
  bar.clearTabs();
  contents.clear();
  tabInsertionCount = 0;
  for (t_object *item : items(patcher)) addPatchertabIfNeededElseUpdateName(item);
  deletePendingFreeOnAllTabData();
  // The selected view may just have been freed with its record. It is only compared by address
  // here, and a miss returns -1, which selects tab 0.
  const int index = getIndexForPatcherview(selected);
  bar.setCurrentTabIndex(index >= 0 ? index : 0, true);
}

void PatcherTabbedComponent::addPatchertabIfNeededElseUpdateName(t_object *tabItem) {
  t_symbol *name = object_attr_getsym(tabItem, sym("tabname"));
  TabData *record = nullptr;
  // Matches on the item and not its name, so a renamed tab keeps its view and remembered focus.
  for (auto &r : records)
    if (r->tabItem == tabItem) {
      record = r.get();
      break;
    }
  if (record) {
    record->pendingFree = 0;
  } else {
    records.push_back(std::make_unique<TabData>(mainView, tabItem));
    record = records.back().get();
  }
  const juce::String text = juce::String::fromUTF8(name ? name->s_name : "");
  // The record is already unmarked by now, so an unnamed item keeps its view but gets no tab. With
  // items A, unnamed and C there are three records, but C is tab 1.
  if (text.isEmpty()) return;  // the toolkit takes no unnamed tab
  const int at = juce::jlimit(0, (int)contents.size(), tabInsertionCount);
  // Comes before addTab(), because JUCE selects the first tab as soon as it is added and the
  // content must be found by then.
  contents.insert(contents.begin() + at, record->content);
  bar.addTab(text, juce::Colours::white, at);
  resized();
  ++tabInsertionCount;
}

TabData *PatcherTabbedComponent::recordForTab(int index) const {
  juce::Component *c = getTabContentComponent(index);
  return c ? getTabDataForComponent(c) : nullptr;
}

t_object *PatcherTabbedComponent::getPatcherviewForTab(int index) const {
  TabData *r = recordForTab(index);
  return r ? r->tabView : nullptr;
}

t_object *PatcherTabbedComponent::getCurrentTabPatcherview() const {
  return getPatcherviewForTab(bar.getCurrentTabIndex());
}

int PatcherTabbedComponent::getIndexForPatcherview(t_object *view) const {
  for (int i = 0; i < getNumTabs(); i++)
    if (view && getPatcherviewForTab(i) == view) return i;
  return -1;
}

int PatcherTabbedComponent::getTabIndexForComponent(juce::Component *c) const {
  for (int i = 0; i < (int)contents.size(); i++)
    if (c && contents[(size_t)i] == c) return i;
  return -1;
}

TabData *PatcherTabbedComponent::getTabDataForComponent(juce::Component *c) const {
  for (const auto &r : records)
    if (c && r->content == c) return r.get();
  return nullptr;
}

juce::Component *PatcherTabbedComponent::getLastFocusedComponentForCurrentTab() const {
  TabData *r = recordForTab(bar.getCurrentTabIndex());
  return r ? r->lastFocused.getComponent() : nullptr;
}

void PatcherTabbedComponent::setPendingFreeOnAllTabData() {
  for (auto &r : records) r->pendingFree = 1;
}

void PatcherTabbedComponent::deletePendingFreeOnAllTabData() {
  // Runs backwards so that erasing doesn't shift records still to be visited: with 1 and 2 marked
  // out of three, 2 goes first, then 1. Shown content is detached before its view is freed.
  for (size_t i = records.size(); i-- > 0;)
    if (records[i]->pendingFree) {
      if (shown == records[i]->content) {
        removeChildComponent(shown);
        shown = nullptr;
      }
      records.erase(records.begin() + (long)i);
    }
}

void PatcherTabbedComponent::changeCallback(int index, const juce::String &name) {
  // Ignores the temporary selection made while the "?" menu is open.
  if (menuInProgress) return;
  juce::Component *next = getTabContentComponent(index);
  if (shown && shown != next) {
    shown->setVisible(false);
    removeChildComponent(shown);
  }
  shown = next;
  if (next) {
    addAndMakeVisible(next);
    resized();
  }
  currentTabChanged(index, name);
}

void PatcherTabbedComponent::currentTabChanged(int, const juce::String &) { activateCurrentTabPatcherview(); }

void PatcherTabbedComponent::activateCurrentTabPatcherview() {
  const int index = bar.getCurrentTabIndex();
  TabData *record = index >= 0 ? recordForTab(index) : nullptr;
  // With no tab selected the main view is activated instead.
  t_object *view = record ? record->tabView : mainView;
  if (view) {
    object_method(view, sym("activate"), (void *)1);
    // The holder is the same for each tab, so switching tabs leaves the same active window.
    if (t_object *q = sym("qor")->s_thing) object_attr_setobj(q, sym("activewindow"), holder);
  }
  if (record && record->lastFocused) record->lastFocused->grabKeyboardFocus();
}

void PatcherTabbedComponent::globalFocusChanged(juce::Component *c) {
  // Losing focus altogether doesn't erase the remembered component. isParentOf() is false for the
  // content itself, so only components inside it are remembered.
  if (!c) return;
  TabData *record = recordForTab(bar.getCurrentTabIndex());
  if (record && record->content && record->content->isParentOf(c)) record->lastFocused = c;
}

void PatcherTabbedComponent::popupMenuClickOnTab(int index, const juce::String &name) {
  if (menuInProgress || name != "?") return;
  TabData *record = recordForTab(index);
  if (!record) return;
  juce::TabBarButton *button = bar.getTabButton(index);
  const juce::Rectangle<int> r = button ? button->getScreenBounds() : juce::Rectangle<int>();
  const int before = bar.getCurrentTabIndex();
  // Set before the selection moves, because passing false only holds back the bar's change
  // message. Until it is cleared, changeCallback() does nothing and a second menu can't open.
  menuInProgress = true;
  bar.setCurrentTabIndex(index, false);
  juce::Component::SafePointer<PatcherTabbedComponent> alive(this);
  object_method(record->ownerView, sym("tabmenu"), (void *)name.toRawUTF8(), (void *)(intptr_t)r.getX(),
                (void *)(intptr_t)r.getBottom());
  // The menu's action may delete this component, and then no member can be touched, not even to
  // clear the flag.
  if (!alive) return;
  bar.setCurrentTabIndex(before, false);
  menuInProgress = false;
}

void PatcherTabbedComponent::paint(juce::Graphics &g) {
  if (!dynamic_cast<QorLookAndFeel *>(&getLookAndFeel())) return;
  juce::Graphics::ScopedSaveState save(g);
  // The background is drawn from the origin, which fits because resized() puts the bar at 0, 0.
  g.reduceClipRegion(bar.getBounds());
  QorLookAndFeel::paintBarBackground(g, bar.getWidth(), bar.getHeight(), false, window_active(this));
}

void PatcherTabbedComponent::resized() {
  bar.setBounds(0, 0, getWidth(), depth);
  // At 800 by 600 with a depth of 24, the content gets 0, 24, 800, 576. A component shorter than
  // the bar gives it height 0, not a negative one.
  if (shown) shown->setBounds(0, depth, getWidth(), juce::jmax(0, getHeight() - depth));
}
