// The tab bar of a window whose patcher shows subpatchers (and itself, when
// asked) on tabs: one patcher component per tab, the "?" tab popping up the
// view's tab menu, and a right click on the empty bar offering "Show Root
// Patcher on Tab".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "core/objects/qor_types.h"

// One tab: the tab item it stands for and the view it shows; a view made for
// the tab (any but the main view's) belongs to the record.
struct TabData {
  TabData(t_object *ownerView, t_object *tabItem);
  ~TabData();
  TabData(const TabData &) = delete;
  TabData &operator=(const TabData &) = delete;

  t_object *ownerView;
  t_object *tabItem;
  t_object *tabView = nullptr;
  juce::Component *content = nullptr;
  juce::Component::SafePointer<juce::Component> lastFocused;
  t_qor_int pendingFree = 0;
};

class PatcherTabBarButton : public juce::TabBarButton {
 public:
  PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar);
  void clicked(const juce::ModifierKeys &mods) override;
  bool isMenuTab() const { return menuTab; }

 private:
  bool menuTab;
};

class PatcherTabbedComponent;

class TabbedButtonBarMouseListener : public juce::MouseListener {
 public:
  explicit TabbedButtonBarMouseListener(PatcherTabbedComponent *owner);
  ~TabbedButtonBarMouseListener() override;
  void mouseDown(const juce::MouseEvent &e) override;

 private:
  PatcherTabbedComponent *owner;
  juce::TabbedButtonBar &bar;
};

// Switches the shown content itself: the toolkit's tabbed component keeps
// its change callback to itself, and a "?" tab must not switch.
class PatcherTabbedComponent : public juce::Component, public juce::FocusChangeListener {
 public:
  // The tab items of the main view's patcher, in tab order; the patcher's own
  // list unless a test gives another.
  using TabItems = std::function<std::vector<t_object *>(t_object *patcher)>;
  explicit PatcherTabbedComponent(t_object *mainView, TabItems items = {});
  ~PatcherTabbedComponent() override;

  void updateTabs();
  void addPatchertabIfNeededElseUpdateName(t_object *tabItem);
  t_object *getPatcherviewForTab(int index) const;
  t_object *getCurrentTabPatcherview() const;
  int getIndexForPatcherview(t_object *view) const;
  int getTabIndexForComponent(juce::Component *c) const;
  TabData *getTabDataForComponent(juce::Component *c) const;
  juce::Component *getLastFocusedComponentForCurrentTab() const;
  void setPendingFreeOnAllTabData();
  void deletePendingFreeOnAllTabData();
  int getNumTabs() const { return bar.getNumTabs(); }
  int getCurrentTabIndex() const { return bar.getCurrentTabIndex(); }
  void setCurrentTabIndex(int index) { bar.setCurrentTabIndex(index); }
  juce::Component *getTabContentComponent(int index) const;
  void activateCurrentTabPatcherview();
  void setTabBarDepth(int depth);
  juce::TabbedButtonBar &getTabbedButtonBar() { return bar; }
  t_object *getMainView() const { return mainView; }
  int getNumTabRecords() const { return (int)records.size(); }
  bool isMenuInProgress() const { return menuInProgress; }

  void paint(juce::Graphics &g) override;
  void resized() override;
  void globalFocusChanged(juce::Component *focused) override;

  // What the bar reports.
  void changeCallback(int index, const juce::String &name);
  void currentTabChanged(int index, const juce::String &name);
  void popupMenuClickOnTab(int index, const juce::String &name);

 private:
  class Bar : public juce::TabbedButtonBar {
   public:
    explicit Bar(PatcherTabbedComponent &o) : juce::TabbedButtonBar(TabsAtTop), owner(o) {}
    void currentTabChanged(int index, const juce::String &name) override { owner.changeCallback(index, name); }
    void popupMenuClickOnTab(int index, const juce::String &name) override { owner.popupMenuClickOnTab(index, name); }
    juce::TabBarButton *createTabButton(const juce::String &name, int) override {
      return new PatcherTabBarButton(name, *this);
    }

   private:
    PatcherTabbedComponent &owner;
  };
  TabData *recordForTab(int index) const;

  t_object *holder = nullptr;
  t_object *mainView;
  std::vector<std::unique_ptr<TabData>> records;
  int tabInsertionCount = 0;
  Bar bar;
  std::unique_ptr<TabbedButtonBarMouseListener> barListener;
  bool menuInProgress = false;
  TabItems items;
  std::vector<juce::Component *> contents;  // by tab index
  juce::Component::SafePointer<juce::Component> shown;
  int depth = 26;
};

// The main view's patcher's own tab items.
std::vector<t_object *> patcher_tab_items(t_object *patcher);
