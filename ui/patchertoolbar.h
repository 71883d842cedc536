// The toolbar at the bottom of a patcher window: the items of one toolbar
// definition, drawn from icon files or as text, clicked to run their command
// or pop up their menu, dials turned by dragging, states refreshed every
// 333 ms while it can be seen in an active window outside transactions.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "ui/jtoolbar.h"

class PatcherToolbarComponent;

// The caption that pops up below a toolbar item or a box.
class ToolbarCaptionComponent : public juce::Component {
 public:
  ToolbarCaptionComponent(const juce::String &text, bool enabled, bool statusBarBelow);
  ~ToolbarCaptionComponent() override;
  void paint(juce::Graphics &g) override;
  void showBelow(juce::Component *target);
  void showBelowGlobalRect(int x, int y, int width, int height);
  juce::Rectangle<int> getShowBelowLocation() const { return target; }
  void setText(const juce::String &text);
  const juce::String &getText() const { return text; }
  // Where the caption goes for the target on a monitor with that work area.
  juce::Rectangle<int> placeFor(juce::Rectangle<int> target, juce::Rectangle<int> monitor) const;

 private:
  void updatePosition();
  juce::String text;
  juce::Font font;
  bool enabled, statusBarBelow;
  juce::Rectangle<int> target;
};

class PatcherToolbarItemComponent : public juce::ToolbarItemComponent {
 public:
  enum Kind { button = 1, dial = 2, displayDial = 3 };
  static constexpr int kMaximum = 127;
  PatcherToolbarItemComponent(int id, t_jtoolbaritem *item, t_object *owner);
  ~PatcherToolbarItemComponent() override;

  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void visibilityChanged() override;
  void clicked() override;
  bool getToolbarItemSizes(int depth, bool vertical, int &preferred, int &minimum, int &maximum) override;
  void paintButtonArea(juce::Graphics &g, int w, int h, bool over, bool down) override;
  void contentAreaChanged(const juce::Rectangle<int> &) override {}

  void setState(int v);
  int getValue() const { return value; }
  Kind getKind() const { return kind; }
  t_jtoolbaritem *getItem() const { return item; }
  bool hasIcon() const { return textWidth == 0; }
  const juce::Drawable *getIcon() const { return icon.get(); }
  juce::String getCaption() const;
  void updateCaption();
  ToolbarCaptionComponent *getCaptionComponent() const { return caption.get(); }

 private:
  void dialValueChanged();
  t_object *window() const;
  t_jtoolbaritem *item;
  t_jcommand *command = nullptr;
  t_object *owner;
  int textWidth = 0;
  std::unique_ptr<juce::Drawable> icon, downIcon;
  bool popsUp = false;
  Kind kind = button;
  int value = 0;
  juce::Point<int> pressScreenPosition, lastDragPosition;
  std::unique_ptr<ToolbarCaptionComponent> caption;
};

class PatcherToolbarItemFactory : public juce::ToolbarItemFactory {
 public:
  PatcherToolbarItemFactory(PatcherToolbarComponent &toolbar, t_object *owner, t_symbol *id);
  void getAllToolbarItemIds(juce::Array<int> &ids) override;
  void getDefaultItemSet(juce::Array<int> &ids) override;
  juce::ToolbarItemComponent *createItem(int id) override;
  void updateToolbar();

 private:
  PatcherToolbarComponent &toolbar;
  juce::Component *frame = nullptr;
  t_object *owner;
  t_symbol *id;
  std::vector<t_jtoolbaritem *> items;
};

class PatcherToolbarComponent : public juce::Toolbar, private juce::Timer {
 public:
  static constexpr int kRefreshMs = 333;
  enum : int { kSeparatorId = -1, kSpacerId = -2, kFlexibleSpacerId = -3 };
  // A null id reads the owner's "toolbarid".
  PatcherToolbarComponent(t_object *owner, t_symbol *id);
  ~PatcherToolbarComponent() override;

  void init();
  void toolbarChanged();
  void updateToolbar();
  void updateTimer();
  PatcherToolbarItemComponent *getToolbarItemComponent(t_symbol *name) const;
  void getToolbarItemScreenBounds(t_symbol *name, t_rect *r) const;
  void setIsMouseInside(bool inside);
  bool getIsMouseInside() const { return mouseInside; }
  bool isWindowActive() const;
  // The length the items are laid out in, short of the window's size grip.
  virtual int getLength() const { return getWidth() - 16; }
  PatcherToolbarItemFactory *getFactory() const { return factory.get(); }
  bool isRefreshing() const { return isTimerRunning(); }

  void visibilityChanged() override;
  void paint(juce::Graphics &g) override;
  void resized() override;
  void timerCallback() override { updateToolbar(); }

 private:
  t_object *owner;
  t_symbol *toolbarId;
  std::unique_ptr<PatcherToolbarItemFactory> factory;
  std::unique_ptr<juce::MouseListener> mouseListener;
  // The toolkit's item layout over getLength() instead of the whole bar.
  void layoutItems();
  bool mouseInside = false;
  bool activeWhenPainted = false;
};
