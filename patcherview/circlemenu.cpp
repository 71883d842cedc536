// The circular menu: the ring over a box, its segments' menus from the box's
// menu bar, and the box's round button.
#include "patcherview/circlemenu.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/overlays.h"
#include "patcherview/patchercomponent.h"
#include "settings/preferences.h"
#include "ui/circletrack.h"
#include "ui/jmenu.h"

using namespace qor_view;

namespace {

// Indexed by segment, clockwise from the top. The lit arc, the caption and the logo circle all
// take their colours from here, so a change shows in all three.
const juce::Colour kSegmentColours[6] = {juce::Colour(213, 230, 78),  juce::Colour(106, 209, 255),
                                         juce::Colour(213, 230, 78),  juce::Colour(185, 165, 248),
                                         juce::Colour::greyLevel(0.87f), juce::Colour(255, 146, 46)};

// Gives null when the interface dictionary or its "menubar" entry is absent; menuOf then reports
// no menu for every segment. The ring keeps the result and frees it in its destructor.
t_jmenubar *bar_named(t_symbol *name) {
  t_dictionary *interface = jmenu_interface_getdictionary();
  t_object *bars = nullptr;
  if (!interface || dictionary_getdictionary(interface, gensym("menubar"), &bars) != QOR_ERR_NONE || !bars)
    return nullptr;
  return jmenubar_fromdictionary((t_dictionary *)bars, symbol_unique(), name);
}

// Used for the row's own width and for the estimate in openSegment, so that the placed size and
// the real one agree.
int item_width(const std::string &text) { return juce::Font(14.0f).getStringWidth(text) + 40; }

// A menu row drawn by the menu itself; JUCE menus report no highlight
// change, so the row tells the menu's preview when it is highlighted.
class PreviewItem : public juce::PopupMenu::CustomComponent {
 public:
  // Passing true lets JUCE choose the item on a click, as for an ordinary row. The shared pointer
  // keeps the preview alive as long as a row or the popup's callback still needs it.
  PreviewItem(const CircleMenuEntry &entry, std::shared_ptr<CircleMenuPreview> preview)
      : juce::PopupMenu::CustomComponent(true), entry(entry), preview(std::move(preview)) {}
  void getIdealSize(int &w, int &h) override {
    w = item_width(entry.text);
    // openSegment counts the same 20 pixels per row when it estimates the menu's height; change
    // both together.
    h = 20;
  }
  void paint(juce::Graphics &g) override {
    const bool lit = isItemHighlighted();
    if (lit != shownLit) {
      // Recorded before the message is posted, so further repaints in the same state do not report
      // again.
      shownLit = lit;
      // Posted rather than called, because highlight sends messages to the view and should not do
      // so in the middle of painting. The row may be deleted with its menu before the message
      // arrives, hence the safe pointer.
      juce::MessageManager::callAsync([safe = juce::Component::SafePointer<PreviewItem>(this), lit] {
        if (safe) safe->preview->highlight(safe->entry, lit);
      });
    }
    getLookAndFeel().drawPopupMenuItem(g, getLocalBounds(), false, true, lit, entry.checked, false, entry.text, {},
                                       nullptr, nullptr);
  }

 private:
  CircleMenuEntry entry;
  std::shared_ptr<CircleMenuPreview> preview;
  bool shownLit = false;
};

}  // namespace

CircleMenuComponent::CircleMenuComponent(BoxComponent &b, PatcherComponent &s, t_symbol *name)
    : ZoomableComponent(s.getZoomController()),
      box(b),
      surface(s),
      barname(name),
      menubar(bar_named(name)),
      caption(circlecaption_new(nullptr, nullptr)) {}

// A popup can still be open at this point. Its callback holds a safe pointer to the ring and
// returns when the ring has gone.
CircleMenuComponent::~CircleMenuComponent() {
  stopTimer();
  circlecaption_free(caption);
  if (menubar) object_free(menubar);
}

t_jm *CircleMenuComponent::menuOf(int s) const {
  // The range test lets callers pass -1, the value for no lit segment, without reaching the menu
  // bar.
  t_jm *menu = menubar && s >= 0 && s < 6 ? jmenubar_getmenu(menubar, s) : nullptr;
  if (!menu || (menu->name && menu->name == gensym("emptymenu"))) return nullptr;
  return menu;
}

const char *CircleMenuComponent::getCaptionTitle() const {
  return circlecaption_isvisible(caption) ? circlecaption_title(caption) : nullptr;
}

juce::Rectangle<int> CircleMenuComponent::getCaptionBounds() const {
  t_rect r{};
  jdesktopui_getrect(circlecaption_window(caption), &r);
  return {(int)r.x, (int)r.y, (int)r.width, (int)r.height};
}

void CircleMenuComponent::showCaption(int s) {
  t_jm *menu = menuOf(s);
  const char *title = menu && menu->title ? menu->title->s_name : nullptr;
  // The text width plus 8, or 100 without a title.
  const int cw = title ? juce::Font("Arial", 12.5f, juce::Font::bold).getStringWidth(title) + 8 : 100;
  const juce::Rectangle<int> screen = getScreenBounds();
  const juce::Colour c = s >= 0 && s < 6 ? kSegmentColours[s] : juce::Colours::white;
  // Centred under the ring and 3 pixels below it: for a ring at screen x 500 that is 36 wide, a
  // title of 60 pixels gives cw = 68 and a left edge of 500 + 18 - 34 = 484.
  circlecaption_show(caption,
                     t_rect{(double)(screen.getX() + screen.getWidth() / 2 - cw / 2),
                            (double)(screen.getBottom() + 3), (double)cw, 18},
                     title, t_jrgba{c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), 1}, 8, 0.4);
}

// The preference is read on each call, so painting, hit tests and bounds pick up a changed setting
// without a new ring.
CircleRingSize CircleMenuComponent::ringSize() const { return circlering_size(preferences_getchar("bigwheel") != 0); }

void CircleMenuComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h) {
  double bx, by, bw, bh;
  box.getBoundsCanvasRelative(bx, by, bw, bh);
  // Only the side comes back, in w. It is in canvas units and shrinks as the zoom grows, which
  // keeps the ring the same size on screen.
  circlering_bounds(bx, by, bw, bh, BoxComponent::getMargin(), surface.getZoomFactor(), ringSize().bounds, x, y, w);
  h = w;
}

void CircleMenuComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  // An unshown ring paints nothing but still receives the mouse; mouseEnter sets hover and the
  // repaint brings the ring up.
  if (!isRingShown()) return;
  const CircleRingSize r = ringSize();
  const float w = (float)getWidth(), h = (float)getHeight(), t = (float)r.thickness;
  g.setColour(juce::Colour(128, 128, 128).withAlpha(0.6f));
  // JUCE centres the stroke on the ellipse. For the small ring, 36 wide with inset 6 and thickness
  // 8, the ellipse runs from 6 to 30 and the stroke from 2 to 34, leaving 2 pixels free on each
  // side.
  g.drawEllipse((float)r.inset, (float)r.inset, w - 4 - t, h - 4 - t, t);
  if (segment >= 0 && segment < 6) {
    juce::Path arc;
    // JUCE measures these angles clockwise from twelve o'clock, so segment s spans s * 60 to (s +
    // 1) * 60 degrees. The arc's larger radius and wider stroke make it reach past the grey ring.
    arc.addCentredArc(w / 2, h / 2, w / 2 - t / 2, h / 2 - t / 2, 0, segment * juce::MathConstants<float>::pi / 3,
                      (segment + 1) * juce::MathConstants<float>::pi / 3, true);
    g.setColour(kSegmentColours[segment]);
    g.strokePath(arc, juce::PathStrokeType((float)r.litStroke));
  }
  g.setColour(juce::Colours::white.withAlpha(0.8f));
  for (int i = 0; i < 6; ++i) {
    // The cosine is negated because y grows downwards; angle 0 then points up, as it does for the
    // arc.
    const float a = i * juce::MathConstants<float>::pi / 3, sn = std::sin(a), cs = -std::cos(a);
    // The two dividers beside the lit segment run out to the component's edge. For segment 5 these
    // are 5 and, through the modulo, 0. Without the test for -1, divider 0 would count as an edge
    // when no segment is lit.
    const bool edge = segment >= 0 && (i == segment || i == (segment + 1) % 6);
    const float ox = edge ? w / 2 : (w - 4) / 2, oy = edge ? h / 2 : (h - 4) / 2;
    const float ix = (w - 4) / 2 - t, iy = (h - 4) / 2 - t;
    g.drawLine(w / 2 + sn * ox, h / 2 + cs * oy, w / 2 + sn * ix, h / 2 + cs * iy, 1.0f);
  }
}

void CircleMenuComponent::light(int s) {
  if (s == segment) return;
  segment = s;
  repaint();
}

// Shared by plain moves, which show a segment's caption, and drags, which open its menu. It acts
// only when the segment changes, so moving within one does not reopen anything.
void CircleMenuComponent::track(juce::Point<float> at, bool leftButton) {
  const CircleRingSize r = ringSize();
  const double w = getWidth(), h = getHeight();
  // Close to the centre a tiny move swings the angle across several segments, so the lit one is
  // kept.
  if (circlering_in_dead_zone(at.x, at.y, w, h)) return;
  const int s = circlering_segment_at(at.x, at.y, w, h, r.thickness);
  if (s == segment) return;
  light(s);
  // With a menu open, the segment may light up but no second menu or caption appears; switching
  // menus is left to timerCallback.
  if (popupDepth > 0) return;
  if (leftButton) openSegment(s);
  else showCaption(s);
}

void CircleMenuComponent::mouseMove(const juce::MouseEvent &e) { track(e.position, false); }
void CircleMenuComponent::mouseEnter(const juce::MouseEvent &) {
  hover = true;
  repaint();
}
void CircleMenuComponent::mouseExit(const juce::MouseEvent &) {
  // The pointer leaves the ring to reach its menu, so ring and segment must stay until the popup's
  // callback clears them.
  if (popupDepth > 0) return;
  circlecaption_hide(caption);
  hover = false;
  segment = -1;
  repaint();
}
void CircleMenuComponent::mouseDrag(const juce::MouseEvent &e) {
  // JUCE keeps sending drags to the pressed component after the pointer has left it, so points
  // outside are ignored.
  if (getLocalBounds().toFloat().contains(e.position)) track(e.position, true);
}
void CircleMenuComponent::mouseDown(const juce::MouseEvent &e) {
  const CircleRingSize r = ringSize();
  const int s = circlering_segment_at(e.position.x, e.position.y, getWidth(), getHeight(), r.thickness);
  t_atom a;
  atom_setobj(&a, box.getObject());
  // The box becomes the whole selection before the menu is built, because collecting the items
  // asks the view which of them are enabled.
  if (t_object *view = surface.getView()) object_attr_setvalueof(view, gensym("selectedboxes"), 1, &a);
  light(s);
  if (popupDepth == 0) openSegment(s);
}

CircleMenuItems CircleMenuComponent::itemsForSegment(int s) const {
  t_jm *menu = menuOf(s);
  if (!menu) return {};
  return circlemenu_collect(menu, surface.getView(), box.getObject());
}

CircleMenuPlace CircleMenuComponent::menuPlace(int s, int mw, int mh) const {
  const juce::Rectangle<int> screen = getScreenBounds();
  const juce::Point<int> centre = screen.getCentre();
  const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(centre);
  // The display under the ring's centre limits the menu. If there is none, a square of 65536
  // pixels stands in for it.
  const juce::Rectangle<int> area = d ? d->userArea : juce::Rectangle<int>(0, 0, 1 << 16, 1 << 16);
  // Screen pixels throughout: the ring is side pixels across at any zoom.
  return circlering_menu_place(s, screen.getX(), screen.getY(), screen.getWidth(), screen.getWidth(), mw, mh,
                               {area.getX(), area.getY(), area.getWidth(), area.getHeight()});
}

void CircleMenuComponent::openSegment(int s) {
  // Also catches -1, which the lit segment holds while none is chosen.
  if (s < 0 || s > 5) return;
  circlecaption_hide(caption);
  // The list is collected once and copied into the callback, so the chosen id is looked up in the
  // entries the user saw, along with their item data.
  const CircleMenuItems items = itemsForSegment(s);
  // A menu with only separators or headers does not open. Passing this test also proves that the
  // menu bar and the menu used below are not null.
  if (!items.hasItems()) return;
  t_jm *menu = jmenubar_getmenu(menubar, s);
  juce::PopupMenu popup;
  auto preview = std::make_shared<CircleMenuPreview>(surface.getView(), box.getObject());
  popup.addSectionHeader(menu->title ? menu->title->s_name : "");
  for (const CircleMenuEntry &e : items.entries) {
    if (e.kind == CircleMenuEntry::Separator) popup.addSeparator();
    else if (e.kind == CircleMenuEntry::Header) popup.addSectionHeader(e.text);
    else {
      juce::PopupMenu::Item item;
      item.itemID = (int)e.id;
      item.text = e.text;
      item.isEnabled = e.enabled;
      item.isTicked = e.checked;
      item.customComponent = new PreviewItem(e, preview);
      popup.addItem(std::move(item));
    }
  }
  // The popup's size is needed before it exists, so it is estimated: three items and a separator
  // give 3 * 20 + 8 + 24 = 92 pixels, the 24 being for the title.
  int mw = 0, mh = 0;
  for (const CircleMenuEntry &e : items.entries) {
    mw = std::max(mw, item_width(e.text));
    mh += e.kind == CircleMenuEntry::Separator ? 8 : 20;
  }
  mh += 24;
  const CircleMenuPlace at = menuPlace(s, mw, mh);
  // Raised before the popup is shown. From here canDelete refuses, the ring stays visible, and
  // neither mouseDown nor track opens another menu.
  ++popupDepth;
  reopen = false;
  startTimer(50);
  // showMenuAsync returns at once and the callback runs later, when the ring may already be
  // deleted.
  juce::Component::SafePointer<CircleMenuComponent> safe(this);
  popup.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({at.x, at.y, 1, 1}),
                      [safe, s, items, preview](int id) {
                        if (!safe) return;  // its view may have gone with it
                        // The preview ends before the choice is carried out, so the view gets the
                        // closing message ahead of the command itself.
                        preview->end();
                        --safe->popupDepth;
                        safe->stopTimer();
                        if (id) safe->chosen(s, id, items);
                        if (safe && safe->reopen) {
                          safe->reopen = false;
                          safe->openSegment(safe->segment);
                          return;
                        }
                        if (!safe->isMouseOver()) {
                          // mouseExit does nothing while a menu is open, so hover has to be
                          // cleared here.
                          safe->hover = false;
                          safe->repaint();
                        }
                      });
  // Puts the pointer at the middle of the menu's width, 10 pixels below its top, when the
  // placement asks for it.
  if (at.warp) juce::Desktop::getInstance().getMainMouseSource().setScreenPosition({at.x + mw / 2.0f, at.y + 10.0f});
}

void CircleMenuComponent::timerCallback() {
  // Once a switch is under way, further ticks wait for the popup's callback to finish it.
  if (popupDepth == 0 || reopen) return;
  const juce::Point<float> at = getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
  if (!getLocalBounds().toFloat().contains(at)) return;
  if (circlering_in_dead_zone(at.x, at.y, getWidth(), getHeight())) return;
  const int s = circlering_segment_at(at.x, at.y, getWidth(), getHeight(), ringSize().thickness);
  if (s == segment) return;
  light(s);
  // Set before the menus are dismissed, so the callback sees it whenever it runs. Dismissal
  // reports id 0, so no command is carried out on the way to the next menu.
  reopen = true;
  juce::PopupMenu::dismissAllActiveMenus();
}

void CircleMenuComponent::chosen(int s, int id, const CircleMenuItems &items) {
  t_jm *menu = menubar ? jmenubar_getmenu(menubar, s) : nullptr;
  circlemenu_choose(menu, id, surface.getView(), box.getObject(), items);
}

// Six pie slices around a hole of a third of the radius, clockwise from the
// top, in the colours of segments 4, 4, 4, 1, 5 and 0.
void CircleMenuComponent::paintLogoCircle(juce::Graphics &g, float diameter, bool, bool darker) {
  static const int kSliceSegments[6] = {4, 4, 4, 1, 5, 0};
  const float step = juce::MathConstants<float>::pi / 3;
  for (int i = 0; i < 6; i++) {
    juce::Path slice;
    slice.addPieSegment(0, 0, diameter, diameter, i * step, (i + 1) * step, 0.33f);
    const juce::Colour c = kSegmentColours[kSliceSegments[i]];
    g.setColour(darker ? c.darker(0.2f) : c);
    g.fillPath(slice);
  }
}

// The strip along the box's left edge, at most 8 wide, over the middle half
// of its height; boxes under 8 high have none.
bool CircleMenuComponent::isPointOverButton(BoxComponent &b, double cx, double cy) {
  double x, y, w, h;
  b.getBoundsCanvasRelative(x, y, w, h);
  if (h < 8) return false;
  // For a box at (100, 50), 60 wide and 20 high, the strip covers x from 100 up to 108 and y from
  // 55 up to 65; the far edges are excluded. A box 20 wide gets a strip of 4.
  return cx >= x && cx < x + std::min(8.0, w / 5) && cy >= y + h / 4 && cy < y + h - h / 4;
}
