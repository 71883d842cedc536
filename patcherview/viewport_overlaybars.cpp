// Overlay scroll bars on any toolkit viewport, over the manager the patcher
// view's own viewport derives from.
#include "patcherview/viewport_overlaybars.h"

#include "graphics/qor_lookandfeel.h"

namespace qor_view {

namespace {

const juce::Identifier kAsked("qor_overlaybars_asked"), kAttached("qor_overlaybars");

bool overlay_mode() {
  auto *skin = dynamic_cast<QorLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
  return skin && skin->getViewportMouseoverScrollMode();
}

}  // namespace

ViewportOverlayBars::ViewportOverlayBars(juce::Viewport &p)
    : DynamicScrollBarManager(&p.getHorizontalScrollBar(), &p.getVerticalScrollBar(), &p),
      port(p),
      allowHorizontal(p.isHorizontalScrollBarShown()),
      allowVertical(p.isVerticalScrollBarShown()) {
  port.addComponentListener(this);
  // The toolkit's holder of the content: its child changes with the content.
  for (juce::Component *child : port.getChildren())
    if (!dynamic_cast<juce::ScrollBar *>(child)) holder = child;
  if (holder) holder->addComponentListener(this);
  getHScrollBar()->addComponentListener(this);
  getVScrollBar()->addComponentListener(this);
  enableDynamicScrolling(true);
  // The content takes the whole viewport and scrolls as before.
  port.setScrollBarsShown(false, false, allowVertical, allowHorizontal);
  follow(port.getViewedComponent());
  layOut();
  // Lists and trees size their content to the view's width when laid out.
  if (juce::Component *owner = port.getParentComponent()) owner->resized();
}

ViewportOverlayBars::~ViewportOverlayBars() {
  enableDynamicScrolling(false);
  if (content) content->removeComponentListener(this);
  if (holder) holder->removeComponentListener(this);
  if (juce::ScrollBar *h = getHScrollBar()) h->removeComponentListener(this);
  if (juce::ScrollBar *v = getVScrollBar()) v->removeComponentListener(this);
  port.removeComponentListener(this);
}

void ViewportOverlayBars::attachTo(juce::Viewport &port) {
  if (dynamic_cast<DynamicScrollBarManager *>(&port) || port.getProperties().contains(kAttached)) return;
  port.getProperties().set(kAttached, true);
  new ViewportOverlayBars(port);  // ends with the viewport or when the mode goes off
}

void ViewportOverlayBars::detachSoon() {
  if (detaching) return;
  detaching = true;
  juce::WeakReference<ViewportOverlayBars> self(this);
  juce::MessageManager::callAsync([self] {
    ViewportOverlayBars *bars = self.get();
    if (!bars || overlay_mode()) {
      if (bars) bars->detaching = false;
      return;
    }
    juce::Viewport &port = bars->port;
    const bool vertical = bars->allowVertical, horizontal = bars->allowHorizontal;
    port.getProperties().remove(kAttached);
    delete bars;
    port.setScrollBarsShown(vertical, horizontal);  // the toolkit's own layout again
  });
}

void ViewportOverlayBars::follow(juce::Component *viewed) {
  if (viewed == content) return;
  if (content) content->removeComponentListener(this);
  content = viewed;
  if (content) {
    content->addComponentListener(this);
    contentAt = content->getPosition();
  }
}

void ViewportOverlayBars::layOut() {
  follow(port.getViewedComponent());
  const int w = port.getWidth(), h = port.getHeight();
  const bool horizontal = allowHorizontal && content && (content->getX() < 0 || content->getRight() > w);
  const bool vertical = allowVertical && content && (content->getY() < 0 || content->getBottom() > h);
  updateDynamicScrolling(horizontal, vertical);
  place();
}

void ViewportOverlayBars::place() {
  if (placing || !getHScrollBar() || !getVScrollBar()) return;
  const juce::ScopedValueSetter<bool> guard(placing, true);
  const int t = port.getScrollBarThickness(), w = port.getWidth(), h = port.getHeight();
  const bool hLatent = getHorizontalScrollBarVisibleOrLatentlyVisible();
  const bool vLatent = getVerticalScrollBarVisibleOrLatentlyVisible();
  const juce::Rectangle<int> hArea(0, h - t, w - (vLatent ? t : 0), t), vArea(w - t, 0, t, h - (hLatent ? t : 0));
  if (getHScrollBar()->getBounds() != hArea) getHScrollBar()->setBounds(hArea);
  if (getVScrollBar()->getBounds() != vArea) getVScrollBar()->setBounds(vArea);
}

void ViewportOverlayBars::componentMovedOrResized(juce::Component &c, bool, bool) {
  if (&c == getHScrollBar() || &c == getVScrollBar()) {
    place();  // the toolkit's layout puts its bars beside the content
    if (!overlay_mode()) detachSoon();  // a look change turned the mode off
    return;
  }
  if (&c == content) {
    // A scroll by any means (wheel, keys, the program) shows the bar of its axis.
    const juce::Point<int> at = content->getPosition();
    if (at.x != contentAt.x) updateHorizontalDynamicScrollingForKeyboardEvent();
    if (at.y != contentAt.y) updateVerticalDynamicScrollingForKeyboardEvent();
    contentAt = at;
  }
  layOut();
}

// The toolkit's layout hides the bars it does not show itself; a bar this
// manager shows stays shown.
void ViewportOverlayBars::componentVisibilityChanged(juce::Component &c) {
  const bool horizontal = &c == getHScrollBar();
  if (!horizontal && &c != getVScrollBar()) return;
  bool &want = horizontal ? wantHorizontal : wantVertical;
  if (isChangingScrollBarVisibility()) {
    want = c.isVisible();
  } else if (!restoring && c.isVisible() != want) {
    const juce::ScopedValueSetter<bool> guard(restoring, true);
    c.setVisible(want);
  }
}

// Another viewed component: the bars follow it.
void ViewportOverlayBars::componentChildrenChanged(juce::Component &c) {
  if (&c == holder) layOut();
}

// The toolkit viewport deletes its bars and content before its own
// component part goes, which ends this manager.
void ViewportOverlayBars::componentBeingDeleted(juce::Component &c) {
  if (&c == getHScrollBar() || &c == getVScrollBar()) {
    setScrollBars(&c == getHScrollBar() ? nullptr : getHScrollBar(), &c == getVScrollBar() ? nullptr : getVScrollBar());
    return;
  }
  if (&c == content) {
    content->removeComponentListener(this);
    content = nullptr;
    return;
  }
  if (&c == holder) {
    holder = nullptr;
    return;
  }
  if (&c == &port) delete this;
}

}  // namespace qor_view

void patcherview_scrollbar_laidout(void *scrollbar) {
  auto *bar = (juce::ScrollBar *)scrollbar;
  auto *port = bar ? dynamic_cast<juce::Viewport *>(bar->getParentComponent()) : nullptr;
  const juce::NamedValueSet *marks = port ? &port->getProperties() : nullptr;
  if (!port || marks->contains(qor_view::kAsked) || marks->contains(qor_view::kAttached) ||
      dynamic_cast<qor_view::DynamicScrollBarManager *>(port) || !qor_view::overlay_mode())
    return;
  port->getProperties().set(qor_view::kAsked, true);  // one asking at a time
  juce::Component::SafePointer<juce::Viewport> later(port);
  juce::MessageManager::callAsync([later] {
    juce::Viewport *p = later.getComponent();
    if (!p) return;
    p->getProperties().remove(qor_view::kAsked);
    if (qor_view::overlay_mode()) qor_view::ViewportOverlayBars::attachTo(*p);
  });
}
