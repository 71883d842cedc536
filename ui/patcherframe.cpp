/*
 * Arranges a patcher's canvas, or the tabs that replace it, with its bars and side drawer, and
 * sizes the window to match. resized() is the one layout pass; children that change size lead back
 * to it. Showing or hiding a bar or the drawer sets its flag and animating, then startWindowStep
 * moves the window while resized() holds the canvas at its size. When the animation ends,
 * changeListenerCallback hides what was switched off and brings the window back onto its monitor.
 * Canvas and drawer content are attached and detached here, not deleted.
 */
#include "ui/patcherframe.h"

#include <algorithm>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_errors.h"
#include "ui/findbar.h"
#include "ui/patchertabs.h"
#include "ui/patchertoolbar.h"
#include "ui/statusbar.h"
#include "ui/usersizing.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

void paint_bar(juce::Graphics &g, juce::Component &c) {
  QorLookAndFeel::paintBarBackground(g, c.getWidth(), c.getHeight(), false, qor_lookandfeel_windowactive(&c));
}

// Asks the owner each time instead of keeping the pointer; null without an owner.
t_jpatcher *frame_patcher(t_object *owner) {
  return owner ? (t_jpatcher *)object_attr_getobj(owner, gensym("patcher")) : nullptr;
}

// Searches depth first, starting with the component itself, and gives the first viewport met, or
// null.
juce::Viewport *find_viewport(juce::Component *c) {
  if (!c) return nullptr;
  if (auto *v = dynamic_cast<juce::Viewport *>(c)) return v;
  for (juce::Component *child : c->getChildren())
    if (juce::Viewport *v = find_viewport(child)) return v;
  return nullptr;
}

}  // namespace

// The surroundings the frame asks about, bundled as replaceable functions; the frame checks that
// each is set before calling it.
PatcherFrameEnvironment PatcherFrameEnvironment::desktop() {
  PatcherFrameEnvironment e;
  e.isFullScreen = [](juce::Component *w) {
    juce::ComponentPeer *peer = w ? w->getPeer() : nullptr;
    return peer && peer->isFullScreen();
  };
  e.isUserSizing = [](juce::Component *w) { return w && w->getPeer() && qor_isusersizing(w); };
  // Reads the keys as they are now, since layout can run without a fresh mouse or key event.
  e.isCommandDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isCommandDown(); };
  e.monitorArea = [](juce::Point<int> p, juce::Component *w) {
    const juce::Displays::Display *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
    // Without a display the area is so large that no real window edge lies beyond its right or
    // bottom.
    juce::Rectangle<int> area = d ? d->userArea : juce::Rectangle<int>(0, 0, 1 << 20, 1 << 20);
    // Keeps the top 22 pixels of the area free for a document window, whose content starts below
    // its title bar.
    if (dynamic_cast<juce::DocumentWindow *>(w)) area.removeFromTop(22);
    return area;
  };
  return e;
}

// ---- Bars, divider and drawer --------------------------------------------------

void BookmarksBarComponent::paint(juce::Graphics &g) { paint_bar(g, *this); }

DividerComponent::DividerComponent(juce::Component *t) : target(t) {
  setSize(kWidth, 100);
  setWantsKeyboardFocus(false);
}

void DividerComponent::mouseEnter(const juce::MouseEvent &) {
  setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
}
void DividerComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }
void DividerComponent::mouseDown(const juce::MouseEvent &) {
  // The drag is measured from the width at the press, so steps don't add up errors and a drag past
  // a limit comes back in line with the pointer.
  if (target) targetBoundsAtDown = target->getBounds();
}

void DividerComponent::mouseDrag(const juce::MouseEvent &e) {
  if (!target || !getParentComponent()) return;
  const int most = getParentComponent()->getWidth() - getWidth();
  // The target lies to the right, so dragging left widens it: 250 at the press and 30 pixels to
  // the left give 280. The parent's width less the divider's is the most. The new size reaches the
  // frame's layout through DrawerComponent::resized.
  target->setSize(juce::jlimit(0, juce::jmax(0, most), targetBoundsAtDown.getWidth() - e.getDistanceFromDragStartX()),
                  target->getHeight());
}

void DividerComponent::paint(juce::Graphics &g) {
  const float w = (float)getWidth(), h = (float)getHeight();
  const juce::Colour grey(202, 202, 202);
  g.setGradientFill(juce::ColourGradient(grey, 0, 0, grey.darker(0.3f), w - 1, 0, false));
  g.fillAll();
  const float r = 0.4f * juce::jmin(w, h);
  g.setGradientFill(juce::ColourGradient(juce::Colours::white, w / 2 + 0.1f * r, h / 2 + r, juce::Colours::black, w / 2,
                                         h / 2 - 4 * r, true));
  g.fillEllipse(w / 2 - r, h / 2 - r, 2 * r, 2 * r);
}

DrawerBarComponent::DrawerBarComponent(t_object *c) : controller(c) {
  setSize(200, kHeight);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (controller && object_attr_getvalueof(controller, sym("tabs"), &ac, &av) == QOR_ERR_NONE) {
    for (t_qor_int i = 0; i < ac; i++) {
      t_symbol *s = atom_getsym(av + i);
      auto *b = buttons.add(new juce::TextButton(s->s_name));
      b->setWantsKeyboardFocus(false);
      // One radio group makes the tabs exclusive: switching one on switches the others off.
      b->setRadioGroupId(1);
      b->setClickingTogglesState(true);
      // Only inner edges are joined: of three tabs the first joins on the right, the middle one on
      // both sides, the last on the left.
      b->setConnectedEdges((i > 0 ? juce::Button::ConnectedOnLeft : 0) |
                           (i + 1 < ac ? juce::Button::ConnectedOnRight : 0));
      b->addListener(this);
      addAndMakeVisible(b);
    }
  }
  // av went in as null, so the atoms were allocated by the attribute call and are freed here.
  if (av) sysmem_freeptr(av);
}

void DrawerBarComponent::paint(juce::Graphics &g) { paint_bar(g, *this); }

// Sums the fitted widths first so the row can be centred: at 200 wide, buttons of 60 and 80 start
// at 30 and 90. A row wider than the bar runs over both ends alike.
void DrawerBarComponent::resized() {
  int total = 0;
  for (juce::TextButton *b : buttons) {
    b->changeWidthToFitText(getHeight());
    total += b->getWidth();
  }
  int x = (int)((getWidth() - total) * 0.5);
  for (juce::TextButton *b : buttons) {
    b->setTopLeftPosition(x, 0);
    x += b->getWidth();
  }
}

void DrawerBarComponent::buttonClicked(juce::Button *b) {
  if (controller) object_method(controller, sym("clicked"), gensym(b->getName().toRawUTF8()));
}

void DrawerBarComponent::setButtonOn(t_symbol *name) {
  // Changes the look without a notification, so a controller that sets the tab doesn't get
  // "clicked" back. A null name switches all of them off.
  for (juce::TextButton *b : buttons)
    b->setToggleState(name && b->getName() == juce::String::fromUTF8(name->s_name), juce::dontSendNotification);
}

DrawerComponent::DrawerComponent(PatcherFrameComponent &f)
    : frame(f), controller((t_object *)object_attr_getobj(f.getOwner(), sym("drawercontroller"))), bar(controller) {
  const t_qor_int width = controller ? object_attr_getlong(controller, sym("drawerwidth")) : 0;
  // This runs resized(), and through it the frame's layout, while the frame's drawer pointer is
  // not yet set; PatcherFrameComponent::resized must therefore accept a missing drawer.
  setSize(width > 0 ? (int)width : 250, 100);
  addAndMakeVisible(bar);
}

DrawerComponent::~DrawerComponent() {
  if (content) removeChildComponent(content);  // the sidebar view's own frame
}

// The old content is only detached; its owner still has it. Setting the same content again does
// nothing, not even a layout.
void DrawerComponent::setContent(juce::Component *c) {
  if (content == c) return;
  if (content) removeChildComponent(content);
  content = c;
  if (c) {
    addAndMakeVisible(c);
    c->setTopLeftPosition(0, 0);
  }
  resized();
}

// Stores the width in the controller, where the constructor finds it for the next drawer. The
// frame's layout comes last and may set this drawer's bounds again; that ends once the size no
// longer changes.
void DrawerComponent::resized() {
  if (controller) object_attr_setlong(controller, sym("drawerwidth"), getWidth());
  bar.setBounds(0, 0, getWidth(), DrawerBarComponent::kHeight);
  if (content) content->setBounds(0, bar.getHeight(), getWidth(), juce::jmax(0, getHeight() - bar.getHeight()));
  frame.resized();
}

// ---- Focus container -----------------------------------------------------------

PatcherFrameComponentFocusContainer::PatcherFrameComponentFocusContainer(PatcherFrameComponent &f) : frame(f) {
  // The container lets clicks through where it has no child, while its children still get theirs.
  setInterceptsMouseClicks(false, true);
  setWantsKeyboardFocus(true);
  juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherFrameComponentFocusContainer::~PatcherFrameComponentFocusContainer() {
  juce::Desktop::getInstance().removeFocusChangeListener(this);
}

// The container doesn't keep focus: it passes it to the child that had it last, or to the tabs or
// canvas. The checks keep it from grabbing for itself or for a component not on screen.
void PatcherFrameComponentFocusContainer::focusGained(FocusChangeType) {
  juce::Component *to = lastFocused ? lastFocused.getComponent() : frame.getComponentForPatcher();
  if (to && to != this && to->isShowing()) to->grabKeyboardFocus();
}

void PatcherFrameComponentFocusContainer::globalFocusChanged(juce::Component *focused) {
  // Focus that goes nowhere, to the container itself or outside the frame leaves lastFocused as it
  // was, ready for the next return.
  if (!focused || focused == this || !isParentOf(focused)) return;
  lastFocused = focused;
  // Focus inside the frame makes its shown view the command target, once.
  PatcherTabbedComponent *tabs = frame.getTabbedComponent();
  t_object *view = tabs ? tabs->getCurrentTabPatcherview() : nullptr;
  if (!view) view = frame.getOwner();
  if (view && !object_attr_getchar(view, gensym("active"))) object_method(view, gensym("activate"), (void *)(intptr_t)1);
}

// ---- Frame ---------------------------------------------------------------------

PatcherFrameComponent::PatcherFrameComponent(t_object *o, PatcherFrameEnvironment e) : owner(o), env(std::move(e)) {
  setWantsKeyboardFocus(false);
  if (env.clock) animation.setClock(env.clock);
  focus = std::make_unique<PatcherFrameComponentFocusContainer>(*this);
  addAndMakeVisible(*focus);
  // The owner supplies the canvas and the frame only borrows it, which is why the destructor takes
  // it out of its parent.
  canvas = owner ? (juce::Component *)object_method(owner, sym("patchercomponent")) : nullptr;
  if (canvas) focus->addAndMakeVisible(canvas);

  bookmarksBar = std::make_unique<BookmarksBarComponent>();
  focus->addChildComponent(*bookmarksBar);
  // Behind the canvas, so the canvas uncovers the bar as it slides away during the animation.
  if (canvas) bookmarksBar->toBehind(canvas);
  if (owner && object_attr_getlong(owner, sym("bookmarksbarvisible"))) {
    bookmarksBar->setVisible(true);
    bookmarksVisible = true;
  }
  // The find bar comes from a hook that may be unset; findBar is then null and the find functions
  // do nothing.
  if (const auto make = qor_framehooks()->findbar_new) findBar.reset(make());
  if (findBar) focus->addChildComponent(*findBar);

  toolbar = std::make_unique<PatcherToolbarComponent>(owner, nullptr);
  // A toolbar without items is dropped, and the owner's attribute is set to 0 to agree. From here
  // on a null toolbar means there is none.
  if (toolbar->getNumItems() == 0) {
    toolbar.reset();
    toolbarVisible = false;
    if (owner) object_attr_setlong(owner, sym("toolbarvisible"), 0);
  } else {
    focus->addChildComponent(*toolbar);
    toolbarVisible = owner && object_attr_getlong(owner, sym("toolbarvisible"));
    toolbar->setVisible(toolbarVisible);
  }

  messageBar = std::make_unique<MessageBarComponent>();
  messageBar->addListener(this);
  focus->addAndMakeVisible(*messageBar);
  // A message changes the bar's height by itself; listening here makes the canvas below it move.
  messageBar->addComponentListener(this);
  if (canvas) canvas->addComponentListener(this);

  statusBar = std::make_unique<StatusBarComponent>();
  focus->addChildComponent(*statusBar);
  if (toolbar) statusBar->toBehind(toolbar.get());
  if (owner && object_attr_getlong(owner, sym("statusbarvisible"))) {
    statusBar->setVisible(true);
    statusVisible = true;
  }
  animation.addChangeListener(this);
  // Comes last because it runs resized(), which uses the message, status and bookmarks bars
  // without checking for null.
  if (canvas) setSize(getBoundsForPatcherComponentBounds(canvas->getBounds()).getWidth(),
                      getBoundsForPatcherComponentBounds(canvas->getBounds()).getHeight());
}

PatcherFrameComponent::~PatcherFrameComponent() {
  // Stops listening before the animation is cleared, so its end can't start a layout in a frame
  // being taken down.
  animation.removeChangeListener(this);
  animation.clear();
  messageBar->removeListener(this);
  messageBar->removeComponentListener(this);
  if (tabbed) {
    tabbed->removeComponentListener(this);
    tabbed.reset();
  }
  if (canvas) {
    canvas->removeComponentListener(this);
    if (juce::Component *parent = canvas->getParentComponent()) parent->removeChildComponent(canvas);
  }
  drawer.reset();
}

// For a frame that sits in no window this is the frame itself, so the result isn't null.
juce::Component *PatcherFrameComponent::window() const {
  return const_cast<PatcherFrameComponent *>(this)->getTopLevelComponent();
}

juce::Component *PatcherFrameComponent::getComponentForPatcher() const {
  return tabbed ? (juce::Component *)tabbed.get() : canvas.getComponent();
}

// The tabs exist only while the patcher has tab items. Canvas and tabs swap places in the focus
// container, and getComponentForPatcher follows by testing tabbed.
void PatcherFrameComponent::updateTabs() {
  const bool any = !patcher_tab_items(owner ? patcherview_get_patcher(owner) : nullptr).empty();
  if (!any && tabbed) {
    // Stops listening first, so sizes changing during the teardown don't come back to resized().
    tabbed->removeComponentListener(this);
    tabbed.reset();  // puts the shown content down
    if (canvas) focus->addAndMakeVisible(canvas);
    resized();
  } else if (any && !tabbed) {
    tabbed = std::make_unique<PatcherTabbedComponent>(owner);
    tabbed->setTabBarDepth(26);
    tabbed->addComponentListener(this);
    if (canvas) focus->removeChildComponent(canvas);
    focus->addAndMakeVisible(*tabbed);
    resized();
  }
  if (tabbed) tabbed->updateTabs();
}

bool PatcherFrameComponent::holds(juce::Component *c) const { return c && focus->isParentOf(c); }

bool PatcherFrameComponent::isFindVisible() const { return findBar && findBar->isVisible(); }

// Works backwards from a canvas to the frame around it. setTop keeps the bottom edge, so a canvas
// at y 100 and 400 high, with bookmarks of 24 and a toolbar of 30, gives y 76 and height 454. The
// message and find bars are not counted.
juce::Rectangle<int> PatcherFrameComponent::getBoundsForPatcherComponentBounds(juce::Rectangle<int> r) const {
  if (bookmarksVisible) r.setTop(r.getY() - bookmarksBar->getHeight());
  if (toolbarVisible && toolbar) r.setHeight(r.getHeight() + toolbar->getHeight());
  if (statusVisible) r.setHeight(r.getHeight() + statusBar->getHeight());
  if (divider && divider->isVisible()) r.setWidth(r.getWidth() + divider->getWidth());
  if (drawer && drawer->isVisible()) r.setWidth(r.getWidth() + drawer->getWidth());
  return r;
}

void PatcherFrameComponent::resized() {
  juce::Component *W = window();
  juce::Component *C = getComponentForPatcher();
  int B = bookmarksVisible ? bookmarksBar->getHeight() : 0;
  int T = toolbarVisible && toolbar ? toolbar->getHeight() : 0;
  const int F = isFindVisible() ? kFindBarHeight : 0;
  const int M = messageBar->getHeight();
  int S = statusVisible ? statusBar->getHeight() : 0;
  const int Dv = divider ? divider->getWidth() : 0;
  int Dr = drawer ? drawer->getWidth() : 0;

  // With Command held while the user sizes the window, the canvas keeps its width and the open
  // drawer takes the difference.
  const bool commandResizing = W && drawerOpen && env.isUserSizing && env.isUserSizing(W) &&
                               env.isCommandDown && env.isCommandDown();
  // Remembers a size change that no animation made; closeDrawer then keeps the canvas's current
  // width instead of going back to the one before the drawer.
  if (!commandResizing && !animating) resizedOutsideAnimation = true;
  focus->setBounds(getLocalBounds());

  const bool full = env.isFullScreen && env.isFullScreen(W);
  if (full != wasFullScreen) {
    showBarsForFullScreen(full);
    wasFullScreen = full;
  }
  if (full) S = T = B = 0;  // no empty bookmarks strip in full screen
  // A drawer hidden for full screen leaves no empty strip; one opened there is placed.
  const bool drawerShown = drawerOpen && drawer && drawer->isVisible();

  // The frame's height stands for the window's: the title bar is not ours.
  int w = 0, h = 0;
  // During an animation the canvas keeps its size and the moving bar takes what is left: with a
  // canvas of 500, no other bars and the frame at 510 on its way to 520, S is 10. A window cut to
  // the monitor has to shrink its canvas and so takes the other branch.
  if (animating && !shrunkToMonitor && C) {
    w = C->getWidth();
    h = C->getHeight();
    if (bottomAnimating) S = getHeight() - T - F - B - M - h;
    if (bookmarksAnimating) B = getHeight() - T - M - F - h - S;
  } else {
    if (commandResizing && C) {
      w = C->getWidth();
      Dr = getWidth() - w - Dv;
    } else {
      w = getWidth() - (drawerShown ? Dr + Dv : 0);
    }
    h = getHeight() - T - B - F - M - S;
  }
  // A frame smaller than its bars would give negative sizes.
  w = juce::jmax(0, w);
  h = juce::jmax(0, h);
  messageBar->setBounds(0, B, w, M);
  if (findBar) findBar->setBounds(0, B + M, w, F);
  if (C) C->setBounds(0, B + M + F, w, h);
  if (drawerShown && divider && drawer) {
    divider->setBounds(w, 0, Dv, getHeight());
    drawer->setBounds(w + Dv, 0, juce::jmax(0, Dr), getHeight());
  }
  // Both bars keep their full height even while B or S is still growing; the canvas and the
  // toolbar lie in front and hide the rest.
  bookmarksBar->setBounds(0, 0, w, bookmarksBar->getHeight());
  statusBar->setBounds(0, B + M + F + h, w, statusBar->getHeight());
  if (toolbar) toolbar->setBounds(0, B + M + F + h + S, w, toolbar->getHeight());
}

// Changes only what is visible, not the flags, so leaving full screen brings back just the bars
// that were on.
void PatcherFrameComponent::showBarsForFullScreen(bool full) {
  bookmarksBar->setVisible(!full && bookmarksVisible);
  statusBar->setVisible(!full && statusVisible);
  if (toolbar) toolbar->setVisible(!full && toolbarVisible);
  if (divider) divider->setVisible(!full && drawerOpen);
  if (drawer) drawer->setVisible(!full && drawerOpen);
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &c, bool, bool wasResized) {
  // Moves are ignored, since resized() itself moves these components. The sizes it sets can lead
  // back here, but that stops once they no longer change.
  if (wasResized && (&c == messageBar.get() || &c == canvas.getComponent() || &c == tabbed.get())) resized();
}

void PatcherFrameComponent::startWindowStep(juce::Rectangle<int> target) {
  juce::Component *W = window();
  // Clearing a running animation can report its end; the flag keeps changeListenerCallback from
  // finishing a change that is only being redirected.
  replacingAnimation = true;
  animation.clear();
  replacingAnimation = false;
  animation.addAnimationStep(W, target, 1.0f, kAnimationMs, false, 1.0, 1.0);
  animation.startAnimating();
}

void PatcherFrameComponent::setToolbarVisible(bool on) { setBarVisible(Bar::toolbar, on); }
void PatcherFrameComponent::setBookmarksBarVisible(bool on) { setBarVisible(Bar::bookmarks, on); }
void PatcherFrameComponent::setStatusbarVisible(bool on) { setBarVisible(Bar::status, on); }

void PatcherFrameComponent::setBarVisible(Bar which, bool on) {
  juce::Component *bar = which == Bar::toolbar     ? (juce::Component *)toolbar.get()
                         : which == Bar::bookmarks ? (juce::Component *)bookmarksBar.get()
                                                   : (juce::Component *)statusBar.get();
  // A reference, so the assignment below switches the member of the chosen bar.
  bool &flag = which == Bar::toolbar ? toolbarVisible : which == Bar::bookmarks ? bookmarksVisible : statusVisible;
  if (!bar || flag == on) return;
  juce::Component *W = window();
  // While the window still moves, the new change starts from where it is going, so quick toggles
  // add up: on the way from 500 to 530, another bar of 20 aims for 550.
  juce::Rectangle<int> target = animation.isAnimating() ? animation.getComponentDestination(W) : W->getBounds();
  windowBoundsBefore = W->getScreenBounds();
  const int dh = bar->getHeight();
  // A bar being shown is visible from the first step; one being hidden stays visible until
  // changeListenerCallback, so it can slide out.
  if (on) bar->setVisible(true);
  target.setHeight(target.getHeight() + (on ? dh : -dh));
  // The bookmarks bar sits on top, so the window's upper edge moves instead and the canvas stays
  // in place on screen: y 100 becomes 76 for a bar of 24.
  if (which == Bar::bookmarks) target.setY(target.getY() + (on ? -dh : dh));
  flag = on;
  // With the frame off screen there is nothing to animate for the status bar, so the window gets
  // its final bounds at once.
  if (which == Bar::status && !isShowing()) {
    if (!on) bar->setVisible(false);
    W->setBounds(target);
    return;
  }
  animating = true;
  if (which == Bar::bookmarks) bookmarksAnimating = true;
  if (which == Bar::status) bottomAnimating = true;
  startWindowStep(target);
}

void PatcherFrameComponent::openDrawer(juce::Component *content) {
  juce::Component *W = window();
  juce::Component *C = getComponentForPatcher();
  if (!drawer) {
    drawer = std::make_unique<DrawerComponent>(*this);
    focus->addChildComponent(*drawer);
  }
  if (!divider) {
    divider = std::make_unique<DividerComponent>(drawer.get());
    focus->addChildComponent(*divider);
  }
  drawer->setContent(content);
  // Set before the layout below, which would otherwise take the drawer's width out of the canvas.
  animating = true;
  drawerOpen = true;
  // Cleared after setContent, because the layout that call runs can count as a resize from
  // outside.
  resizedOutsideAnimation = false;
  if (C) canvasBoundsBeforeDrawer = C->getScreenBounds();
  divider->setVisible(true);
  drawer->setVisible(true);
  resized();
  windowBoundsBefore = W->getScreenBounds();
  const int canvasWidth = C ? C->getWidth() : 0;
  // Window less frame width is what the window adds around the frame. A window of 810 with a frame
  // and canvas of 800, a divider of 8 and a drawer of 250 goes to 1068.
  startWindowStep(W->getBounds().withWidth(W->getWidth() - getWidth() + divider->getWidth() + canvasWidth +
                                           drawer->getWidth()));
}

void PatcherFrameComponent::closeDrawer() {
  if (!drawer || !drawerOpen) return;
  juce::Component *W = window();
  juce::Component *C = getComponentForPatcher();
  animating = true;
  // The layout stops placing the drawer from here on, but it stays visible at its old place until
  // the animation ends.
  drawerOpen = false;
  int canvasWidth = C ? C->getWidth() : 0;
  windowBoundsBefore = W->getScreenBounds();
  // If nothing but animations sized the frame since the drawer opened, the canvas returns to its
  // width from before; otherwise the width it has now is kept.
  if (!resizedOutsideAnimation) canvasWidth = canvasBoundsBeforeDrawer.getWidth();
  startWindowStep(W->getBounds().withWidth(W->getWidth() - getWidth() + canvasWidth));
}

void PatcherFrameComponent::updateDrawerButtonState(t_symbol *name) {
  if (drawer) drawer->getBar().setButtonOn(name);
}

void PatcherFrameComponent::changeListenerCallback(juce::ChangeBroadcaster *) {
  // Acts only on the real end of a change started here, not on steps in between or on an animation
  // being replaced.
  if (!animating || animation.isAnimating() || replacingAnimation) return;
  animating = shrunkToMonitor = bookmarksAnimating = bottomAnimating = false;
  // Hiding waits until now, when the window has already closed over these parts.
  if (!drawerOpen) {
    if (divider) divider->setVisible(false);
    if (drawer) drawer->setVisible(false);
  }
  if (!bookmarksVisible) bookmarksBar->setVisible(false);
  if (!statusVisible) statusBar->setVisible(false);
  if (toolbar && !toolbarVisible) toolbar->setVisible(false);
  ensureWindowIsStillOnMonitor();
  // The call above may have started another step. If that one shrinks the window, its own sizes
  // drive the layout.
  if (!shrunkToMonitor) {
    resized();
    // The layout just run counts as a resize from outside when nothing animates, so the mark is
    // taken back.
    resizedOutsideAnimation = false;
  }
}

// Corrects only edges that the last change pushed out, so a window the user had placed partly off
// the monitor is left there. With a monitor from 0 to 1000 and a right edge gone from 900 to 1100,
// a width of 600 moves to x 400, while a width of 1200 becomes x 0 and width 1000. Bottom and top
// follow the same pattern.
void PatcherFrameComponent::ensureWindowIsStillOnMonitor() {
  juce::Component *W = window();
  if (!W || !env.monitorArea) return;
  const juce::Rectangle<int> current = W->getScreenBounds();
  const juce::Rectangle<int> A = env.monitorArea(getScreenBounds().getCentre(), W);
  const juce::Rectangle<int> before = windowBoundsBefore;
  juce::Rectangle<int> r = current;
  if (r.getRight() > before.getRight() && r.getRight() > A.getRight()) {
    r.setX(A.getRight() - r.getWidth());
    if (r.getX() < A.getX()) {
      r.setX(A.getX());
      r.setWidth(A.getWidth());
      shrunkToMonitor = true;
    }
  }
  if (r.getBottom() > before.getBottom() && r.getBottom() > A.getBottom()) {
    r.setY(A.getBottom() - r.getHeight());
    if (r.getY() < A.getY()) {
      r.setY(A.getY());
      r.setHeight(A.getHeight());
      shrunkToMonitor = true;
    }
  }
  if (r.getY() < before.getY() && r.getY() < A.getY()) {
    r.setY(A.getY());
    if (r.getBottom() > A.getBottom()) {
      r.setHeight(A.getHeight());
      shrunkToMonitor = true;
    }
  }
  // The correcting step ends in this function too; by then the window is inside the area, so no
  // further step follows.
  windowBoundsBefore = current;
  if (r != current) {
    animating = true;
    // r is in screen coordinates, but the animation sets bounds relative to the window's parent;
    // the difference of the two positions converts it.
    startWindowStep(r + (W->getBounds().getPosition() - current.getPosition()));
  }
}

void PatcherFrameComponent::setFindVisible(bool show, bool selectAll) {
  if (!findBar) return;
  const bool was = findBar->isVisible();
  juce::Viewport *vp = find_viewport(canvas);
  // Read before the bar changes the layout, which may move the view by itself.
  const juce::Point<int> position = vp ? vp->getViewPosition() : juce::Point<int>();
  findBar->setSelectAllVisible(selectAll);
  findBar->activateFind(show);
  resized();
  // Showing a find bar that is already shown still updates it but must not scroll a second time.
  if (was == show || !vp) return;
  // The content at the same place on screen: with nothing scrolled, the viewed
  // component first grows by the bar, or the viewport would keep its position.
  const int y = std::max(0, position.y + (show ? kFindBarHeight : -kFindBarHeight));
  if (juce::Component *viewed = vp->getViewedComponent())
    if (viewed->getHeight() < y + vp->getMaximumVisibleHeight())
      viewed->setSize(viewed->getWidth(), y + vp->getMaximumVisibleHeight());
  // For a bar 30 high, a view scrolled to 100 goes to 130 on showing and back to 100 on hiding;
  // the horizontal position stays.
  vp->setViewPosition(position.x, y);
}

void PatcherFrameComponent::toolbarChanged() {
  if (toolbar) toolbar->toolbarChanged();
}

void PatcherFrameComponent::invalidateToolbar() {
  if (toolbar) toolbar->updateToolbar();
}

void PatcherFrameComponent::updateObtrusiveErrors() {
  t_object *object = nullptr;
  const char *text = nullptr;
  t_jpatcher *p = frame_patcher(owner);
  // Without a patcher or an error both pointers stay null, the texts become empty, and the message
  // bar folds to height 0.
  if (p) jpatcher_get_obtrusiveerror(p, 0, &object, &text, nullptr, nullptr);
  messageBar->setMessage(object ? juce::String::fromUTF8(object_classname(object)->s_name) : juce::String(),
                         text ? juce::String::fromUTF8(text) : juce::String());
}

// Leads the user to the object behind the error. An object held by this frame's patcher is marked
// through the owner's "tinge"; one held by another is passed to the object_show hook, if there is
// one. Without a holder nothing happens.
void PatcherFrameComponent::messageBarClicked(MessageBarComponent *) {
  t_jpatcher *p = frame_patcher(owner);
  t_object *object = nullptr;
  if (!p || jpatcher_get_obtrusiveerror(p, 0, &object, nullptr, nullptr, nullptr) != QOR_ERR_NONE || !object) return;
  t_object *holder = nullptr;
  object_obex_lookup(object, gensym("#P"), &holder);
  if (holder == (t_object *)p) {
    t_atom a;
    atom_setobj(&a, object);
    object_method(owner, gensym("tinge"), (void *)1, &a, nullptr, (void *)1, (void *)1, (void *)0);
  } else if (holder && qor_framehooks()->object_show) {
    qor_framehooks()->object_show(1, &object, nullptr);
  }
}

void PatcherFrameComponent::messageBarClearButtonClicked(MessageBarComponent *) {
  if (t_jpatcher *p = frame_patcher(owner)) jpatcher_clear_obtrusiveerror(p, 0);
  // Reads the error again instead of just emptying the bar, so it shows whatever the patcher still
  // reports.
  updateObtrusiveErrors();
}
