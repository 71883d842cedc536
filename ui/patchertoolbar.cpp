/*
 * Builds a patcher window's toolbar from a toolbar definition and keeps its items in step with the
 * view they act on. The toolbar owns a factory that turns the definition's items into components;
 * each component looks up a command or menu by the item's name and sends its clicks and drags
 * there. Status flows back when the toolbar has its factory poll each item, on a timer and after
 * clicks, hovers, resizes and window activation. The factory must exist before the toolkit lays
 * anything out, because resizing creates it on demand.
 */
#include "ui/patchertoolbar.h"

#include <cmath>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/clue.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "settings/preferences.h"
#include "ui/patcherframe.h"
#include "ui/patchertabs.h"
#include "ui/widget_fonts.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// Flags of a command's toolbar items.
enum : t_qor_int { kPopsUp = 0x40, kDial = 0x80, kDisplayDial = 0x100 };

const juce::Colour kDialGrey(59, 59, 59);

// A null symbol and an empty one both count as absent, so callers can fall through to their next
// choice without separate null checks.
bool usable(t_symbol *s) { return s && s->s_name[0]; }

juce::Font caption_font() { return qor_ui::systemFont(14.0f, juce::Font::bold); }

// The drawable of an icon file found on the search path, or null.
std::unique_ptr<juce::Drawable> icon_drawable(t_symbol *name) {
  if (!usable(name)) return nullptr;
  char file[QOR_PATH_CHARS];
  // The search works on a local buffer, and the copy stops at the buffer's size, so a very long
  // name is cut instead of running past the end.
  juce::String(juce::CharPointer_UTF8(name->s_name)).copyToUTF8(file, sizeof(file));
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(file, &path, &type, nullptr, 0)) return nullptr;
  char full[QOR_PATH_CHARS], conformed[QOR_PATH_CHARS];
  // Both calls report failure with a nonzero result. The path is conformed only once the full name
  // has been built, since `||` stops at the first failure.
  if (path_topathname(path, file, full) || path_nameconform(full, conformed, QOR_PATH_STYLE_SLASH, QOR_PATH_TYPE_BOOT))
    return nullptr;
  const juce::File f(juce::String::fromUTF8(conformed));
  return f.existsAsFile() ? juce::Drawable::createFromImageFile(f) : nullptr;
}

t_jpatcher *owner_patcher(t_object *owner) {
  return owner ? (t_jpatcher *)object_attr_getobj(owner, sym("patcher")) : nullptr;
}

// A missing owner, patcher or controller counts as no open transaction, so a toolbar without a
// patcher can still refresh.
bool transaction_open(t_object *owner) {
  t_jpatcher *p = owner_patcher(owner);
  return p && p->p_controller &&
         jpatchercontroller_toptransaction((t_jpatchercontroller *)p->p_controller) != nullptr;
}

// Tells the toolbar when the pointer is over it. It is registered for nested components too, so
// enter and exit events of the single items arrive here as well.
class PatcherToolbarMouseListener : public juce::MouseListener {
 public:
  explicit PatcherToolbarMouseListener(PatcherToolbarComponent &t) : toolbar(t) {}
  void mouseEnter(const juce::MouseEvent &) override { toolbar.setIsMouseInside(true); }
  void mouseExit(const juce::MouseEvent &e) override {
    // Moving from one item to the next also sends an exit. The position is converted to toolbar
    // coordinates, so the flag is cleared only when the pointer has really left the bar.
    const juce::Point<int> p = e.getEventRelativeTo(&toolbar).getPosition();
    if (!toolbar.getLocalBounds().contains(p)) toolbar.setIsMouseInside(false);
  }

 private:
  PatcherToolbarComponent &toolbar;
};

}  // namespace

// ---- Caption -------------------------------------------------------------------

ToolbarCaptionComponent::ToolbarCaptionComponent(const juce::String &t, bool on, bool statusBar)
    : text(t), font(caption_font()), enabled(on), statusBarBelow(statusBar) {
  setAlwaysOnTop(true);
  // The caption lies close to the item it describes; letting clicks through keeps it from taking
  // mouse events itself.
  setInterceptsMouseClicks(false, false);
}

ToolbarCaptionComponent::~ToolbarCaptionComponent() { setVisible(false); }

void ToolbarCaptionComponent::paint(juce::Graphics &g) {
  g.setColour(enabled ? juce::Colours::black.withAlpha(0.75f) : juce::Colours::grey.withAlpha(0.82f));
  g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
  g.setColour(juce::Colours::white);
  g.setFont(font);
  g.drawText(text, getLocalBounds(), juce::Justification::centred, false);
}

void ToolbarCaptionComponent::showBelow(juce::Component *c) {
  if (!c) return;
  const juce::Rectangle<int> r = c->getScreenBounds();
  showBelowGlobalRect(r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

// Keeps the target rectangle, so a later change of text can place the caption again. Bounds are
// set before the desktop window is created, which lets it open in the right place.
void ToolbarCaptionComponent::showBelowGlobalRect(int x, int y, int w, int h) {
  target = {x, y, w, h};
  updatePosition();
  setVisible(true);
  if (!isOnDesktop())
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                 juce::ComponentPeer::windowIgnoresKeyPresses);
}

void ToolbarCaptionComponent::setText(const juce::String &t) {
  if (t == text) return;
  text = t;
  updatePosition();
  repaint();
}

// Centres the caption under the target, then pushes it inside the monitor. With a text 60 wide, a
// font height of 14 and a target at (100, 700) sized 26 by 26, the caption is 65 by 18 at (83,
// 728). If the monitor ends at 740, 728 + 18 is too low, so it flips above the target: y is 680,
// or 660 with a status bar to clear.
juce::Rectangle<int> ToolbarCaptionComponent::placeFor(juce::Rectangle<int> t, juce::Rectangle<int> m) const {
  const int tw = (int)font.getStringWidthFloat(text);
  const int width = tw + 5, height = (int)(font.getHeight() + 4);
  int x = t.getX() + t.getWidth() / 2 - tw / 2;
  if (x < m.getX())
    x = m.getX();
  else if (x + width > m.getRight())
    x = m.getRight() - width;
  int y = t.getBottom() + 2;
  if (y < m.getY()) y = m.getY();
  if (y + height > m.getBottom()) y = t.getY() - height - (statusBarBelow ? 22 : 2);
  return {x, y, width, height};
}

void ToolbarCaptionComponent::updatePosition() {
  // Probes a point where the caption would appear, not the target itself, to pick the monitor. For
  // a target at (100, 700) sized 26 by 26 that is (113, 741). With no display found, a huge area
  // stands in, so the right and bottom limits practically drop out.
  const juce::Point<int> p(target.getX() + target.getWidth() / 2,
                           target.getY() + target.getHeight() + target.getHeight() / 2 + 2);
  const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
  setBounds(placeFor(target, d ? d->userArea : juce::Rectangle<int>(0, 0, 1 << 20, 1 << 20)));
}

// ---- Item ----------------------------------------------------------------------

PatcherToolbarItemComponent::PatcherToolbarItemComponent(int id, t_jtoolbaritem *i, t_object *o)
    : juce::ToolbarItemComponent(id, "", true), item(i), owner(o) {
  if (auto *skin = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel())) setLookAndFeel(skin);
  t_symbol *iconName = nullptr, *downName = nullptr;
  // A command of the item's name wins over a menu of the same name. With neither, the item still
  // gets a text icon made from its name.
  command = item ? jcommand_lookup(item->name) : nullptr;
  if (command) {
    iconName = command->icon;
    downName = command->downicon;
    popsUp = (command->flags & kPopsUp) != 0;
  } else if (t_jm *menu = item ? jmenu_lookup(item->name) : nullptr) {
    iconName = menu->icon;
    downName = menu->downicon;
    // A menu opens on the press, not on the release as an ordinary button would.
    setTriggeredOnMouseDown(true);
    popsUp = true;
  }
  icon = icon_drawable(iconName);
  // Without a usable icon file the item shows text: the icon's name if there is one, else the
  // item's own name.
  if (!icon) {
    auto textIcon = std::make_unique<juce::DrawableText>();
    const juce::String label = juce::String::fromUTF8(usable(iconName) ? iconName->s_name
                                                      : item ? item->name->s_name
                                                             : "");
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
    textIcon->setText(label);
    textIcon->setFont(font, true);
    textIcon->setColour(juce::Colours::darkslategrey);
    // At least 1 even for an empty label, because a zero width is how the rest of the class
    // recognises an item with a real icon.
    textWidth = juce::jmax(1, (int)std::ceil(font.getStringWidthFloat(label)));
    textIcon->setBoundingBox(juce::Parallelogram<float>(juce::Rectangle<float>(0, 0, (float)textWidth, font.getHeight())));
    icon = std::move(textIcon);
  }
  downIcon = icon_drawable(downName);
  // The dial flag is tested first, so it wins when both flags are set. Menus and unknown items
  // stay plain buttons.
  if (command) kind = (command->flags & kDial) ? dial : (command->flags & kDisplayDial) ? displayDial : button;
}

PatcherToolbarItemComponent::~PatcherToolbarItemComponent() {
  caption.reset();
  setLookAndFeel(nullptr);
}

// Picks the first usable text: the down caption while toggled on, then the normal caption, then
// the command's label or the menu's title. An item that is on but has no down caption therefore
// shows its normal one. The result is empty when none is set.
juce::String PatcherToolbarItemComponent::getCaption() const {
  t_symbol *down = nullptr, *normal = nullptr, *label = nullptr;
  if (command) {
    down = command->downcaption;
    normal = command->caption;
    label = command->label;
  } else if (t_jm *menu = item ? jmenu_lookup(item->name) : nullptr) {
    down = menu->downcaption;
    normal = menu->caption;
    label = menu->title;
  }
  t_symbol *s = getToggleState() && usable(down) ? down : usable(normal) ? normal : label;
  return usable(s) ? juce::String::fromUTF8(s->s_name) : juce::String();
}

void PatcherToolbarItemComponent::updateCaption() {
  if (caption) caption->setText(getCaption());
}

// All three sizes are equal, so the resizer cannot stretch or shrink the item: an icon gets a
// square as wide as the bar is deep, a text its measured width.
bool PatcherToolbarItemComponent::getToolbarItemSizes(int depth, bool, int &preferred, int &minimum, int &maximum) {
  preferred = minimum = maximum = textWidth ? textWidth : depth;
  return true;
}

// Takes a polled status: for a button any nonzero value means on, for the dial kinds it is the
// position itself. No notification is sent, so a refresh cannot be mistaken for a click.
void PatcherToolbarItemComponent::setState(int v) {
  if (kind == button) {
    setToggleState(v != 0, juce::dontSendNotification);
  } else if (v != value) {
    value = v;
    repaint();
  }
}

t_object *PatcherToolbarItemComponent::window() const {
  return object_method_answer(owner, sym("getwind"));
}

void PatcherToolbarItemComponent::paintButtonArea(juce::Graphics &g, int w, int h, bool over, bool down) {
  const juce::Rectangle<float> area(2.0f, 2.0f, (float)(w - 4), (float)(h - 4));
  // One drawing routine serves both paths below: straight to the screen when enabled, into an
  // image when disabled.
  auto draw = [&](juce::Graphics &into, juce::Rectangle<float> where) {
    if (kind == button) {
      juce::Drawable *d = getToggleState() && downIcon ? downIcon.get() : icon.get();
      // Centred at its own size: texts of different lengths keep one size.
      if (d)
        d->drawWithin(into, where, juce::RectanglePlacement(juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize),
                      1.0f);
      return;
    }
    into.setColour(juce::Colours::white);
    into.fillEllipse(where);
    into.setColour(kDialGrey);
    into.drawEllipse(where, 2.0f);
    const juce::Point<float> c = where.getCentre();
    juce::Path pointer;
    pointer.addEllipse(c.x - 2, c.y - 2, 4, 4);
    pointer.addRectangle(c.x - 1, c.y, 2, where.getBottom() - 2 - c.y);
    // The pointer is built pointing straight down and turned clockwise by 45 to 315 degrees. Value
    // 0 gives 45 degrees, lower left; 64 gives about 181, nearly straight up; 127 gives 315, lower
    // right.
    const float angle = (float)(value / (double)kMaximum * 4.71238898038469 + 0.7853981633974483);
    into.fillPath(pointer, juce::AffineTransform::rotation(angle, c.x, c.y));
  };
  if (isEnabled()) {
    draw(g, area);
  } else if (w > 4 && h > 4) {
    // A disabled item is drawn whole into an image and then faded. Fading each shape by itself
    // would let the dial's face show through its outline and pointer. The size test above keeps
    // the image from being empty.
    juce::Image image(juce::Image::ARGB, w - 4, h - 4, true);
    {
      // The inner block ends the drawing context before the image's pixels are changed.
      juce::Graphics ig(image);
      draw(ig, image.getBounds().toFloat());
    }
    image.multiplyAllAlphas(0.3f);
    g.drawImageAt(image, 2, 2);
  }
  if (over && down && isEnabled()) {
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRoundedRectangle(area, 4.0f);
  }
}

void PatcherToolbarItemComponent::mouseEnter(const juce::MouseEvent &e) {
  juce::ToolbarItemComponent::mouseEnter(e);
  // Made anew on each entry, so the text and the enabled look match the item's state at that
  // moment. Without an owner no status bar is assumed.
  caption = std::make_unique<ToolbarCaptionComponent>(getCaption(), isEnabled(),
                                                      owner && object_attr_getlong(owner, sym("statusbarvisible")));
  caption->showBelow(this);
  if (command)
    jcommand_showclue(command, getCaption().toRawUTF8());
  else if (item)
    jclue_writemessage(sym("commands"), item->name);
}

void PatcherToolbarItemComponent::mouseExit(const juce::MouseEvent &e) {
  juce::ToolbarItemComponent::mouseExit(e);
  caption.reset();
  jclue_clear();
}

// A dial keeps the press from the base class, so no button click follows; its value goes out
// through dialValueChanged() instead. The cursor is hidden during the drag, and the screen
// position is kept so mouseUp() can put the pointer back there.
void PatcherToolbarItemComponent::mouseDown(const juce::MouseEvent &e) {
  pressScreenPosition = e.getScreenPosition();
  lastDragPosition = e.getPosition();
  if (kind == dial)
    setMouseCursor(juce::MouseCursor::NoCursor);
  else
    juce::ToolbarItemComponent::mouseDown(e);
}

void PatcherToolbarItemComponent::mouseDrag(const juce::MouseEvent &e) {
  if (kind != dial) {
    juce::ToolbarItemComponent::mouseDrag(e);
    return;
  }
  if (command && !command->enabled) return;
  // Each pixel upwards adds one. From 120, a move from y 20 to y 5 would give 135 and is held at
  // 127. The last position moves on even at the limit, so turning back takes effect at once.
  value = juce::jlimit(0, kMaximum, value + (lastDragPosition.y - e.getPosition().y));
  repaint();
  lastDragPosition = e.getPosition();
  dialValueChanged();
}

void PatcherToolbarItemComponent::mouseUp(const juce::MouseEvent &e) {
  if (kind != dial) {
    juce::ToolbarItemComponent::mouseUp(e);
    return;
  }
  setMouseCursor(juce::MouseCursor::NormalCursor);
  juce::Desktop::setMousePosition(pressScreenPosition);
}

// Sends the dragged value and then reads the status back, so the dial ends up showing what the
// command reports rather than what the mouse asked for. The value fits a char because the drag
// keeps it within 0 to 127.
void PatcherToolbarItemComponent::dialValueChanged() {
  t_object *wind = window();
  if (command) command->state = (char)value;
  juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
  jtoolbaritem_processclick(item, wind, 0, 0, 0);
  if (!alive) return;  // the command rebuilt the toolbar
  t_qor_int state = value, enabled = 1;
  jtoolbaritem_getstatus(item, owner, &state, &enabled);
  setState((int)state);
  updateCaption();
}

void PatcherToolbarItemComponent::visibilityChanged() {
  juce::ToolbarItemComponent::visibilityChanged();
  // The caption is a desktop window of its own and would not disappear together with its item.
  caption.reset();
}

void PatcherToolbarItemComponent::clicked() {
  if (!item) return;
  t_object *wind = window();
  // The item's bottom left corner on screen, handed on with the click as the place for a menu.
  const juce::Point<int> corner = localPointToGlobal(juce::Point<int>(0, getHeight()));
  if (popsUp) caption.reset();
  if (owner) object_method(owner, sym("toolbarclick"), item);
  // The click may delete this item or the whole toolbar, so both are watched, and members are not
  // touched afterwards unless both survive. The skin is held in a local for the same reason.
  juce::Component::SafePointer<PatcherToolbarItemComponent> alive(this);
  auto *toolbar = findParentComponentOfClass<PatcherToolbarComponent>();
  juce::Component::SafePointer<PatcherToolbarComponent> bar(toolbar);
  // Menus popped up by the click get the toolbar's background.
  auto *skin = dynamic_cast<QorLookAndFeel *>(&getLookAndFeel());
  if (skin) skin->setDrawPopupMenuBackgroundIsInToolbar(true);
  jtoolbaritem_processclick(item, wind, 1, corner.x, corner.y);
  if (skin) skin->setDrawPopupMenuBackgroundIsInToolbar(false);
  // The whole bar is refreshed, since one command can change the status of other items.
  if (alive && bar) bar->updateToolbar();
}

// ---- Factory -------------------------------------------------------------------

PatcherToolbarItemFactory::PatcherToolbarItemFactory(PatcherToolbarComponent &t, t_object *o, t_symbol *i)
    : toolbar(t), owner(o), id(i) {
  // Gathers the definition's items in order. Their position in this list yields the ids, so the
  // list must not be reordered while components made from it exist.
  jtoolbar_funall(jtoolbar_lookup(id),
                  [](void *item, void *arg) {
                                    ((std::vector<t_jtoolbaritem *> *)arg)->push_back((t_jtoolbaritem *)item);
                    return (t_qor_int)0;
                  },
                  &items);
}

namespace {
// Separators and spacers map to the toolkit's special negative ids, other items to their position
// counted from 1. Special items still use up a position: an item, a "-" and another item give 1,
// -1, 3, which lets createItem() index the list directly. Symbols are unique per string, so
// comparing pointers is enough.
int item_id(t_jtoolbaritem *item, int position) {
  if (item->name == gensym("-")) return PatcherToolbarComponent::kSeparatorId;
  if (item->name == gensym(" ")) return PatcherToolbarComponent::kSpacerId;
  if (item->name == gensym("--")) return PatcherToolbarComponent::kFlexibleSpacerId;
  return position;
}
}  // namespace

void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int> &ids) {
  for (size_t i = 0; i < items.size(); i++) ids.add(item_id(items[i], (int)i + 1));
}

// Lists each ordinary id, then each special id once if it occurs: a default set of 1, -1, 3, -1
// becomes 1, 3, -1.
void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int> &ids) {
  juce::Array<int> used;
  getDefaultItemSet(used);
  for (int i : used)
    if (i > 0) ids.add(i);
  for (int special : {PatcherToolbarComponent::kSeparatorId, PatcherToolbarComponent::kSpacerId,
                      PatcherToolbarComponent::kFlexibleSpacerId})
    if (used.contains(special)) ids.add(special);
}

// Zero, the negative special ids and anything past the list give null. A new item passes to the
// caller, here the toolkit's toolbar, which owns it from then on.
juce::ToolbarItemComponent *PatcherToolbarItemFactory::createItem(int itemId) {
  if (itemId < 1 || itemId > (int)items.size()) return nullptr;
  return new PatcherToolbarItemComponent(itemId, items[(size_t)itemId - 1], owner);
}

void PatcherToolbarItemFactory::updateToolbar() {
  // Asked for again on each refresh until the owner supplies a frame, then kept.
  if (!frame && owner) object_method(owner, sym("getframecomponent"), &frame);
  // The current tab's view when the frame shows tabs, else the owner.
  t_object *view = owner;
  if (auto *f = dynamic_cast<PatcherFrameComponent *>(frame))
    if (PatcherTabbedComponent *tabs = f->getTabbedComponent())
      if (t_object *current = tabs->getCurrentTabPatcherview()) view = current;
  // Items are usable in an active window, or in an inactive one while the pointer is over the bar.
  const bool live = toolbar.isWindowActive() || toolbar.getIsMouseInside();
  for (int i = 0, n = toolbar.getNumItems(); i < n; i++) {
    auto *c = dynamic_cast<PatcherToolbarItemComponent *>(toolbar.getItemComponent(i));
    // Separators and spacers have no status to poll.
    if (!c || toolbar.getItemId(i) < 1) continue;
    t_qor_int state = 0, enabled = 1;
    jtoolbaritem_getstatus(c->getItem(), view, &state, &enabled);
    c->setEnabled(live && enabled);
    c->setState((int)state);
    c->updateCaption();
  }
}

// ---- Toolbar -------------------------------------------------------------------

PatcherToolbarComponent::PatcherToolbarComponent(t_object *o, t_symbol *id) : owner(o), toolbarId(id) {
  // The id has to be settled before the bounds are set below, because setting them already builds
  // the items.
  if (!toolbarId && owner) toolbarId = object_attr_getsym(owner, sym("toolbarid"));
  if (auto *skin = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel())) setLookAndFeel(skin);
  setBounds(0, 0, 1000, 26);
  setStyle(juce::Toolbar::iconsOnly);
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
  // The first setBounds() has run resized() and through it init(), so normally this call finds the
  // factory and returns.
  init();
  mouseListener = std::make_unique<PatcherToolbarMouseListener>(*this);
  addMouseListener(mouseListener.get(), true);
}

PatcherToolbarComponent::~PatcherToolbarComponent() {
  stopTimer();
  // The toolbar holds the listener by plain pointer, so it is unregistered before it is deleted.
  removeMouseListener(mouseListener.get());
  mouseListener.reset();
  // Clearing makes the toolkit call resized(), which calls init(). The factory must still exist at
  // that point, or the items would be built again during destruction.
  clear();
  factory.reset();
  setLookAndFeel(nullptr);
}

// Does nothing while a factory exists; dropping the factory is what makes it rebuild.
void PatcherToolbarComponent::init() {
  if (factory) return;
  // Set before the items are touched: clearing and adding both lead back here through resized(),
  // and the guard above then ends the recursion.
  factory = std::make_unique<PatcherToolbarItemFactory>(*this, owner, toolbarId);
  clear();
  addDefaultItems(*factory);
  for (int i = 0, n = getNumItems(); i < n; i++)
    if (juce::ToolbarItemComponent *c = getItemComponent(i)) {
      // Clicking an item must leave the keyboard focus where it was, for instance in the patcher.
      c->setWantsKeyboardFocus(false);
      c->setMouseClickGrabsKeyboardFocus(false);
    }
  layoutItems();
}

void PatcherToolbarComponent::toolbarChanged() {
  // Cleared while the old factory is still in place. With the factory gone, the resize caused by
  // clearing would rebuild the items from the old id, and init() below would then do nothing.
  clear();
  factory.reset();
  toolbarId = owner ? object_attr_getsym(owner, sym("toolbarid")) : nullptr;
  init();
}

void PatcherToolbarComponent::updateToolbar() {
  if (factory) factory->updateToolbar();
}

// Runs the timer only while the bar is visible, its window active and no transaction open. On
// stopping outside a transaction it refreshes once more, so the items take on their inactive look.
// A running timer is not restarted, which would put off its next tick.
void PatcherToolbarComponent::updateTimer() {
  const bool transaction = transaction_open(owner);
  if (isVisible() && isWindowActive() && !transaction) {
    if (!isTimerRunning()) startTimer(kRefreshMs);
    return;
  }
  if (!transaction) updateToolbar();
  stopTimer();
}

// Returns the first item of that name, or null. Separators and spacers fail the cast and are
// passed over.
PatcherToolbarItemComponent *PatcherToolbarComponent::getToolbarItemComponent(t_symbol *name) const {
  for (int i = 0, n = getNumItems(); i < n; i++)
    if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(getItemComponent(i)))
      if (c->getItem() && c->getItem()->name == name) return c;
  return nullptr;
}

// Leaves an all-zero rectangle when there is no such item, so the caller does not see stale
// values.
void PatcherToolbarComponent::getToolbarItemScreenBounds(t_symbol *name, t_rect *r) const {
  if (!r) return;
  *r = t_rect{0, 0, 0, 0};
  if (PatcherToolbarItemComponent *c = getToolbarItemComponent(name)) {
    const juce::Rectangle<int> b = c->getScreenBounds();
    *r = t_rect{(double)b.getX(), (double)b.getY(), (double)b.getWidth(), (double)b.getHeight()};
  }
}

void PatcherToolbarComponent::setIsMouseInside(bool inside) {
  // Enter events come from every item the pointer crosses; only a real change is worth a refresh.
  if (inside == mouseInside) return;
  mouseInside = inside;
  updateTimer();
  updateToolbar();
  repaint();
}

bool PatcherToolbarComponent::isWindowActive() const { return qor_lookandfeel_windowactive(this); }

void PatcherToolbarComponent::visibilityChanged() {
  juce::Toolbar::visibilityChanged();
  updateTimer();
}

void PatcherToolbarComponent::paint(juce::Graphics &g) {
  const bool active = isWindowActive();
  // A change of window activation is noticed here, when the bar is painted. The items are updated
  // before the base class paints, and the new state is stored first so the same change is handled
  // once.
  if (active != activeWhenPainted) {
    activeWhenPainted = active;
    updateTimer();
    updateToolbar();
  }
  juce::Toolbar::paint(g);
}

// The items must exist before the toolkit places them over the full bar, and layoutItems() must
// come last because it replaces those positions.
void PatcherToolbarComponent::resized() {
  init();
  updateToolbar();
  juce::Toolbar::resized();
  layoutItems();
}

void PatcherToolbarComponent::layoutItems() {
  const int length = getLength(), thickness = getThickness();
  if (getWidth() <= 0 || getHeight() <= 0 || length <= 0) return;
  std::vector<juce::ToolbarItemComponent *> active;
  juce::StretchableObjectResizer resizer;
  for (int i = 0, n = getNumItems(); i < n; i++) {
    juce::ToolbarItemComponent *c = getItemComponent(i);
    int preferred = 1, minimum = 1, maximum = 1;
    // Items that decline a size are left out of both the resizer and the list, so index i means
    // the same item in each.
    if (!c || !c->getToolbarItemSizes(thickness, isVertical(), preferred, minimum, maximum)) continue;
    // The toolkit's resize order: flexible spacers first, then fixed spacers and bars, then items.
    const int id = getItemId(i);
    const int order = id == kFlexibleSpacerId ? 0 : (id == kSeparatorId || id == kSpacerId) ? 1 : 2;
    resizer.addItem(preferred, minimum, maximum, order);
    active.push_back(c);
  }
  resizer.resizeToFit(length);
  int total = 0;
  // Sizes are cut to whole pixels one by one, just as they are when placed below, so the total
  // agrees with the final positions.
  for (int i = 0; i < resizer.getNumItems(); i++) total += (int)resizer.getItemSize(i);
  const bool offTheEnd = total > length;
  // Finds the toolkit's button for items that do not fit. Toolbar items are buttons too, so they
  // are excluded first.
  juce::Button *overflow = nullptr;
  for (juce::Component *child : getChildren())
    if (!dynamic_cast<juce::ToolbarItemComponent *>(child))
      if (auto *b = dynamic_cast<juce::Button *>(child)) overflow = b;
  const int extras = thickness / 2;
  if (overflow) {
    overflow->setVisible(offTheEnd);
    if (isVertical())
      overflow->setCentrePosition(getWidth() / 2, length - 4 - extras / 2);
    else
      overflow->setCentrePosition(length - 4 - extras / 2, getHeight() / 2);
  }
  const int limit = offTheEnd && overflow ? (isVertical() ? overflow->getY() : overflow->getX()) - 4 : length;
  int pos = 0;
  for (size_t i = 0; i < active.size(); i++) {
    const int size = (int)resizer.getItemSize((int)i);
    active[i]->setBounds(isVertical() ? juce::Rectangle<int>(0, pos, getWidth(), size)
                                      : juce::Rectangle<int>(pos, 0, size, getHeight()));
    pos += size;
    // An item is shown only if its far end lies within the limit. Five items of 26 in a length of
    // 100 overflow; with the button starting at 84 the limit is 80, so those ending at 26, 52 and
    // 78 show and those ending at 104 and 130 are hidden.
    active[i]->setVisible(pos <= limit);
  }
}
