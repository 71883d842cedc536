// The patcher holder's window and click screen: the window closes on a click
// outside it or a focus loss; the screen asks the owner what each pointer
// movement, press and key over a box does.
#include "toolwindows/patcherholder_components.h"

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jkeyboard.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

namespace qor_tool {

namespace {

// Shows a held patcher in a floating window and lays a click screen over its boxes, so pointer
// events meet that screen first. Questions about a box go to the owner through askOwner, and the
// type of the returned atom steers the result: a symbol is a caption, an integer a decision, an
// object the next box to track. Pointer moves and keys both set trackingBox, which paint outlines
// and which may carry a counter button. The window hands its keys to the screen and enters the
// modal state in vis, which is how it learns of clicks outside it.
HolderClock &clock_slot() {
  static HolderClock clock;
  return clock;
}

t_symbol *sym(const char *s) { return gensym(s); }

juce::Font captionFont() { return juce::Font("Arial", 14.0f, juce::Font::bold); }

void tellClosed(t_object *owner) {
  t_atom rv;
  if (owner) object_method_typed(owner, sym("invisaction"), 0, nullptr, &rv);
}

void hideTarget(t_object *target) {
  if (target) object_method(target, sym("showtarget"), (void *)0, (void *)0, (void *)0);
}

}  // namespace

void setHolderClock(HolderClock clock) { clock_slot() = std::move(clock); }
// An empty function in the slot falls back to the toolkit's counter, so setting an empty clock
// brings real time back.
uint32_t holderNow() { return clock_slot() ? clock_slot()() : juce::Time::getMillisecondCounter(); }

t_atom askOwner(t_object *owner, t_object *target, t_object *held, t_object *box, const char *message, long extrac,
                const t_atom *extrav) {
  t_atom rv;
  atom_setlong(&rv, 0);
  // The type says "no answer" until the owner writes a result, so callers that test for A_INT,
  // A_SYM or A_OBJ drop to their default case.
  rv.a_type = A_NOTHING;
  if (!owner) return rv;
  t_atom av[8];
  atom_setobj(&av[0], target);
  atom_setobj(&av[1], held);
  atom_setobj(&av[2], box);
  long ac = 3;
  // Target, held view and box fill slots 0 to 2, which leaves room for five extra atoms. With
  // extrac 7 the last two are dropped rather than written past av.
  for (long i = 0; i < extrac && ac < 8; i++) av[ac++] = extrav[i];
  object_method_typed(owner, sym(message), ac, av, &rv);
  return rv;
}

// ---- RoundedResizableWindow ------------------------------------------------

RoundedResizableWindow::RoundedResizableWindow(const juce::String &name, bool addToDesktop)
    : juce::ResizableWindow(name, juce::Colours::white.withAlpha(0.4f), addToDesktop) {}

void RoundedResizableWindow::paint(juce::Graphics &g) {
  g.setColour(getBackgroundColor());
  g.fillRoundedRectangle(getLocalBounds().toFloat(), 15.0f);
  if (!isFullScreen())
    getLookAndFeel().drawResizableWindowBorder(g, getWidth(), getHeight(), getBorderThickness(), *this);
}

void RoundedResizableWindow::resized() {
  juce::ResizableWindow::resized();
  // The base class has just placed the corner by its own rule, so this must come after it. An 18
  // pixel grip starting 24 pixels from the edges leaves a 6 pixel gap, which keeps it inside the
  // rounded corner.
  if (resizableCorner) resizableCorner->setBounds(getWidth() - 24, getHeight() - 24, 18, 18);
}

// ---- JPatcherHolderComponent ------------------------------------------------

JPatcherHolderComponent::JPatcherHolderComponent(t_object *held, t_object *target, t_object *o)
    : RoundedResizableWindow("PatcherHolder", false), heldView(held), targetView(target), owner(o) {
  if (QorLookAndFeel *look = patcherview_lookandfeel()) setLookAndFeel(look);
  juce::Component *content = nullptr;
  if (heldView) object_method(heldView, sym("patchercomponent"), &content);
  // If the held view supplies no component, no click screen is made and clickScreen stays null,
  // which is why the other methods test it before use.
  if (content) {
    clickScreen = new PatcherClickScreen(targetView, this, owner, heldView, content);
    setContentNonOwned(content, false);
  }
  setAlwaysOnTop(true);
  setWantsKeyboardFocus(true);
  // The base was built with addToDesktop false because its constructor cannot reach this class's
  // override of the style flags. Here the override applies.
  addToDesktop(getDesktopWindowStyleFlags());
  t_qor_int options = 0;
  if (owner) object_method(owner, sym("holderoptions"), &options);
  // The options are bits: 1 gives a resizable window with a corner grip, 4 gives it its own
  // constrainer, so 5 asks for both.
  if (options & 1) setResizable(true, true);
  if (options & 4) {
    boundsConstrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
    setConstrainer(boundsConstrainer.get());
  }
  // The order is minimum width, minimum height, maximum width, maximum height. A first value still
  // at -1 means the owner set no limits, and none are applied.
  double limits[4] = {-1, 0, 0, 0};
  if (owner) object_method(owner, sym("resizelimits"), limits);
  if (limits[0] != -1) {
    const int minw = (int)limits[0], minh = (int)limits[1], maxw = (int)limits[2], maxh = (int)limits[3];
    if (boundsConstrainer) boundsConstrainer->setSizeLimits(minw, minh, maxw, maxh);
    else setResizeLimits(minw, minh, maxw, maxh);
  }
}

JPatcherHolderComponent::~JPatcherHolderComponent() {
  if (isCurrentlyModal(false)) exitModalState(0);
  // The click screen lies in the held patcher's component, which outlives the window.
  delete clickScreen;
  clickScreen = nullptr;
  clearContentComponent();
  // The window keeps a plain pointer to the constrainer, so it lets go here, before the
  // boundsConstrainer member is destroyed.
  setConstrainer(nullptr);
  setLookAndFeel(nullptr);
}

bool JPatcherHolderComponent::keyPressed(const juce::KeyPress &key) {
  // The click screen refuses keyboard focus, so keys arrive at the window and are passed on from
  // here.
  return clickScreen && clickScreen->keyPressed(key);
}

void JPatcherHolderComponent::focusOfChildComponentChanged(FocusChangeType) {
  // Focus that only moved between children of this window is not a loss. The closing flag stops a
  // second run, since hiding the window below can itself change the focus.
  if (closing || !isVisible() || hasKeyboardFocus(true)) return;
  closing = 1;
  if (isCurrentlyModal(false)) exitModalState(0);
  if (clickScreen) clickScreen->invis();
  invis();
  hideTarget(targetView);
  closing = 0;
}

// The owner hears this close as it hears a focus loss: it must know the
// palette is gone.
void JPatcherHolderComponent::inputAttemptWhenModal() {
  if (closing) return;
  closing = 1;
  if (isCurrentlyModal(false)) exitModalState(0);
  if (clickScreen) clickScreen->invis();
  invis();
  hideTarget(targetView);
  closing = 0;
}

int JPatcherHolderComponent::getDesktopWindowStyleFlags() const {
  return RoundedResizableWindow::getDesktopWindowStyleFlags() & ~kStyleMask;
}

juce::Colour JPatcherHolderComponent::getBackgroundColor() const {
  if (!heldView) return RoundedResizableWindow::getBackgroundColor();
  // Half-transparent black remains the colour when the held view has no patcher to ask.
  t_jrgba c{0, 0, 0, 0.5};
  if (t_object *patcher = patcherview_get_patcher(heldView)) jpatcher_get_bgcolor(patcher, &c);
  return juce::Colour::fromFloatRGBA((float)c.red, (float)c.green, (float)c.blue, (float)c.alpha);
}

t_rect JPatcherHolderComponent::getrect() {
  const juce::Rectangle<int> r = getBorderThickness().subtractedFrom(getBounds());
  return {(double)r.getX(), (double)r.getY(), (double)r.getWidth(), (double)r.getHeight()};
}

void JPatcherHolderComponent::setrect(const t_rect &r) {
  const juce::Rectangle<int> content((int)r.x, (int)r.y, (int)r.width, (int)r.height);
  // The rectangle given is that of the content, so the border is added around it; getrect takes
  // the border off again.
  setBounds(getBorderThickness().addedTo(content));
  // The ratio comes from the whole window, border included: 400 by 200 fixes it at 2. The height
  // test avoids a division by zero.
  if (boundsConstrainer && getHeight() > 0) boundsConstrainer->setFixedAspectRatio(getWidth() / (double)getHeight());
}

void JPatcherHolderComponent::vis() {
  // State left from the last showing is cleared before the window can be seen, so no old frame or
  // caption appears.
  if (clickScreen) clickScreen->vis();
  setVisible(true);
  addToDesktop(getDesktopWindowStyleFlags());
  grabKeyboardFocus();
  enterModalState(true);
}

// A hidden window leaves the modal state too: else it would still take
// every click of the program.
void JPatcherHolderComponent::invis() {
  // The owner is not told here. The closing paths above call the click screen's invis for that
  // before they come to this method.
  if (heldView) patcherview_set_visible(heldView, 0);
  if (isCurrentlyModal(false)) exitModalState(0);
  setVisible(false);
  removeFromDesktop();
}

// ---- PrototypeButtonComponent ------------------------------------------------

PrototypeButtonComponent::PrototypeButtonComponent(qor_view::BoxComponent *box, long count,
                                                   PatcherClickScreen *screen)
    : qor_view::ZoomableComponent(box->getSurface().getZoomController()),
      boxComponent(box),
      clickScreen(screen),
      value(count),
      safeBox(box) {
  box->addComponentListener(this);
  calculateSize();
  shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
  setComponentEffect(&shadow);
  setInterceptsMouseClicks(true, false);
}

PrototypeButtonComponent::~PrototypeButtonComponent() {
  // The box may be deleted before its button; safeBox is then null and there is no listener left
  // to remove.
  if (safeBox) safeBox->removeComponentListener(this);
  setComponentEffect(nullptr);
}

qor_view::BoxComponent *PrototypeButtonComponent::getBoxComponent() const {
  return safeBox ? boxComponent : nullptr;
}

void PrototypeButtonComponent::calculateSize() {
  const juce::Font font = captionFont();
  textWidth = font.getStringWidth(juce::String::formatted("%ld", value));
  fontHeight = (int)font.getHeight();
}

void PrototypeButtonComponent::setValue(long count) {
  value = count;
  // The button's width depends on the digits shown, so the text is measured before the bounds are
  // worked out from it.
  calculateSize();
  updateComponentBounds();
  repaint();
}

void PrototypeButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &width, double &height) {
  t_rect r{0, 0, 0, 0};
  if (qor_view::BoxComponent *b = getBoxComponent()) jbox_get_patching_rect(b->getObject(), &r);
  width = textWidth + 14;
  height = fontHeight + 6;
  // The button is centred on the middle of the box's top edge. For a box at 100, 50 that is 80
  // wide, with text 16 wide and a font height of 14, the button is 30 by 20 at 125, 40.
  x = r.x + r.width / 2 - width / 2;
  y = r.y - height / 2;
}

void PrototypeButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &) {
  if (pressed) g.setOrigin(1, 1);
  g.setColour(hovered ? fill.darker(0.4f) : fill);
  g.fillEllipse(getLocalBounds().toFloat());
  g.setColour(juce::Colours::white);
  g.setFont(captionFont());
  g.drawText(juce::String::formatted("%ld", value), getLocalBounds(), juce::Justification::centred, false);
}

void PrototypeButtonComponent::mouseEnter(const juce::MouseEvent &) {
  hovered = true;
  repaint();
  jclue_writemessage(sym("objectpalette"), sym("protobutton"));
}

void PrototypeButtonComponent::mouseExit(const juce::MouseEvent &) {
  hovered = false;
  repaint();
  jclue_clear();
}

void PrototypeButtonComponent::mouseDown(const juce::MouseEvent &) {
  pressed = true;
  repaint();
}

void PrototypeButtonComponent::mouseUp(const juce::MouseEvent &e) {
  pressed = false;
  repaint();
  // A release that ends a drag does not count as a click. The box passed on is null if it has been
  // deleted meanwhile.
  if (e.mouseWasClicked() && clickScreen) clickScreen->prototypeButtonClickedFor(getBoxComponent());
}

// ---- PatcherClickScreen ----------------------------------------------------------

PatcherClickScreen::PatcherClickScreen(t_object *target, JPatcherHolderComponent *window, t_object *o,
                                       t_object *held, juce::Component *c)
    : targetView(target), holderWindow(window), owner(o), heldView(held), content(c) {
  setInterceptsMouseClicks(true, true);
  setWantsKeyboardFocus(false);
  content->addAndMakeVisible(this);
  setBounds(0, 0, content->getWidth(), content->getHeight());
  content->addComponentListener(this);
}

PatcherClickScreen::~PatcherClickScreen() {
  deleteCounterButton();
  if (content) content->removeComponentListener(this);
}

t_atom PatcherClickScreen::callHandler(const char *message, t_object *box, long extrac, const t_atom *extrav) const {
  return askOwner(owner, targetView, heldView, box, message, extrac, extrav);
}

void PatcherClickScreen::componentMovedOrResized(juce::Component &c, bool, bool wasResized) {
  setBounds(0, 0, c.getWidth(), c.getHeight());
  // Siblings added to the content could lie above the screen and take its clicks, so it is raised
  // again, without taking focus.
  toFront(false);
  // A pure move needs no report; the owner hears only of a changed size, as two floats.
  if (!wasResized || !owner) return;
  t_atom av[2];
  atom_setfloat(&av[0], c.getWidth());
  atom_setfloat(&av[1], c.getHeight());
  t_atom rv;
  object_method_typed(owner, sym("resizeaction"), 2, av, &rv);
}

qor_view::BoxComponent *PatcherClickScreen::boxUnderMouse(juce::Point<int> screen) {
  // Each lookup also ends a pending window drag; pressBox sets the flag again, after the lookup,
  // when a press meets no box.
  dragging = 0;
  juce::Component *top = getTopLevelComponent();
  // The screen covers the boxes and would find itself, so it and its children are made transparent
  // to the hit test and restored straight after.
  setInterceptsMouseClicks(false, false);
  juce::Component *hit = top ? top->getComponentAt(top->getLocalPoint(nullptr, screen)) : nullptr;
  setInterceptsMouseClicks(true, true);
  // The hit may be a component nested inside a box, so the walk goes up through the parents until
  // it meets a box or the top window.
  for (; hit && hit != top; hit = hit->getParentComponent())
    if (auto *box = dynamic_cast<qor_view::BoxComponent *>(hit)) return box;
  return nullptr;
}

void PatcherClickScreen::deleteCounterButton() {
  delete counterButton;
  counterButton = nullptr;
}

void PatcherClickScreen::assignTrackingBox(t_object *box) {
  // The old button belongs to the previous box and goes first, even when the new box is null or
  // gets no button.
  deleteCounterButton();
  trackingBox = box;
  if (box) makePrototypeButton();
}

void PatcherClickScreen::makePrototypeButton() {
  auto *surface = dynamic_cast<qor_view::PatcherComponent *>(content.getComponent());
  qor_view::BoxComponent *bc = surface && trackingBox ? surface->boxComponentFromBox(trackingBox) : nullptr;
  if (!bc) return;
  const t_atom answer = callHandler("specialcount", trackingBox);
  // An answer that is not an integer counts as 0, and 0 means the box gets no button.
  const long count = answer.a_type == A_INT ? (long)atom_getlong(&answer) : 0;
  if (!count) return;
  counterButton = new PrototypeButtonComponent(bc, count, this);
  addAndMakeVisible(counterButton);
  counterButton->updateComponentBounds();
}

void PatcherClickScreen::mouseMove(const juce::MouseEvent &e) {
  const juce::Point<int> at = e.getScreenPosition();
  // An event at an unchanged position is ignored, so a box picked with the keys is not lost to a
  // pointer at rest.
  if (at.x == lastX && at.y == lastY) return;
  lastX = at.x;
  lastY = at.y;
  // Moves within 99 ms of a key press are dropped: after a key at 1000, a move at 1099 is ignored
  // and one at 1100 counts. Unsigned subtraction keeps this right when the counter wraps.
  if (holderNow() - lastKeyTime <= 99) return;
  qor_view::BoxComponent *box = boxUnderMouse(at);
  t_symbol *newCaption = nullptr;
  if (box) {
    const t_atom answer = callHandler("trackaction", box->getObject());
    newCaption = answer.a_type == A_SYM ? atom_getsym(&answer) : nullptr;
    // With this answer the box handles the pointer itself: it gets the move in its own coordinates
    // and has neither caption nor frame.
    if (newCaption == sym("__track__")) {
      box->mouseMove(e.getEventRelativeTo(box));
      newCaption = nullptr;
      trackedMouseBox = box;
    }
    // The screen lies on top, so its own cursor is the one shown and must copy the box's.
    setMouseCursor(box->getMouseCursor());
  } else {
    setMouseCursor(juce::MouseCursor::NormalCursor);
  }
  // A box that was being sent moves gets an exit once the pointer leaves it, as it would without
  // the screen in between.
  if (trackedMouseBox && trackedMouseBox != box) {
    trackedMouseBox->mouseExit(e.getEventRelativeTo(trackedMouseBox));
    trackedMouseBox = nullptr;
    jclue_clear();
  }
  caption = newCaption;
  // Only a box with a caption is tracked. The owner is asked for a count when this changes, not on
  // each move.
  t_object *tracking = caption && box ? box->getObject() : nullptr;
  if (tracking != trackingBox) {
    assignTrackingBox(tracking);
    repaint();
  }
}

void PatcherClickScreen::closePalette() {
  tellClosed(owner);
  if (heldView) patcherview_set_visible(heldView, 0);
  hideTarget(targetView);
}

void PatcherClickScreen::pressBox(qor_view::BoxComponent *box, const juce::MouseEvent &e, bool isDouble) {
  if (!box) {
    if (!holderWindow->hasKeyboardFocus(true)) holderWindow->grabKeyboardFocus();
    if (!isDouble) {
      // Pressing where there is no box drags the whole window; a double click there only takes the
      // focus.
      dragging = 1;
      dragger.startDraggingComponent(holderWindow, e.getEventRelativeTo(holderWindow));
    }
    return;
  }
  const t_atom answer = callHandler(isDouble ? "doubleclickaction" : "clickaction", box->getObject());
  // -1 hands the press to the box, 1 closes the palette, and another value or a missing answer
  // swallows the press.
  const long decision = answer.a_type == A_INT ? (long)atom_getlong(&answer) : 0;
  if (decision == -1) {
    const juce::MouseEvent relative = e.getEventRelativeTo(box);
    if (isDouble) box->mouseDoubleClick(relative);
    else box->mouseDown(relative);
    // Later drags and the release go to this box even if the pointer has left it.
    pressedBox = box;
    if (!holderWindow->hasKeyboardFocus(true)) holderWindow->grabKeyboardFocus();
  } else if (decision == 1) {
    closePalette();
  }
}

void PatcherClickScreen::mouseDown(const juce::MouseEvent &e) { pressBox(boxUnderMouse(e.getScreenPosition()), e, false); }

void PatcherClickScreen::mouseDoubleClick(const juce::MouseEvent &e) {
  pressBox(boxUnderMouse(e.getScreenPosition()), e, true);
}

void PatcherClickScreen::mouseDrag(const juce::MouseEvent &e) {
  if (pressedBox) {
    pressedBox->mouseDrag(e.getEventRelativeTo(pressedBox));
    setMouseCursor(pressedBox->getMouseCursor());
  } else if (dragging) {
    dragger.dragComponent(holderWindow, e.getEventRelativeTo(holderWindow), nullptr);
  }
}

void PatcherClickScreen::mouseUp(const juce::MouseEvent &e) {
  if (!pressedBox) return;
  pressedBox->mouseUp(e.getEventRelativeTo(pressedBox));
  pressedBox = nullptr;
}

bool PatcherClickScreen::keyPressed(const juce::KeyPress &key) {
  // Recorded before the owner is asked, so that mouseMove can ignore pointer moves that closely
  // follow the key.
  lastKeyTime = holderNow();
  const bool tab = key.getKeyCode() == juce::KeyPress::tabKey;
  if (tab) deleteCounterButton();
  t_atom code;
  atom_setlong(&code, qor_keycode_from_juce_keycode(key.getKeyCode()));
  const t_atom answer = callHandler("keyaction", trackingBox, 1, &code);
  // An object answer moves the tracking to that box, and a null object clears it. The box already
  // tracked is no change, and the key is then reported as unused.
  if (answer.a_type == A_OBJ && atom_getobj(&answer) != trackingBox) {
    assignTrackingBox((t_object *)atom_getobj(&answer));
    trackedMouseBox = nullptr;
    caption = nullptr;
    if (trackingBox) {
      // The owner's key answer carries only the box, so its caption takes a second question.
      const t_atom named = callHandler("caption", trackingBox);
      if (named.a_type == A_SYM) caption = atom_getsym(&named);
    }
    repaint();
    return true;
  }
  if (answer.a_type == A_INT && atom_getlong(&answer) == 1) {
    closePalette();
    return true;
  }
  // For Tab, an integer other than 1 drops the tracking, yet the key still counts as unused.
  if (answer.a_type == A_INT && tab) {
    trackingBox = nullptr;
    trackedMouseBox = nullptr;
    caption = nullptr;
    repaint();
  }
  return false;
}

void PatcherClickScreen::paint(juce::Graphics &g) {
  if (!trackingBox) return;
  t_rect r{0, 0, 0, 0};
  jbox_get_patching_rect(trackingBox, &r);
  juce::Rectangle<float> frame((float)r.x, (float)r.y, (float)r.width, (float)r.height);
  if (auto *surface = dynamic_cast<qor_view::PatcherComponent *>(content.getComponent())) {
    int x0, y0, x1, y1;
    // Both corners are converted from canvas to component positions, so the frame follows zoom and
    // scrolling.
    surface->canvasToComponentPosition(this, r.x, r.y, x0, y0);
    surface->canvasToComponentPosition(this, r.x + r.width, r.y + r.height, x1, y1);
    frame = juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0).toFloat();
  }
  frame = frame.expanded(4);
  g.setColour(juce::Colours::white);
  g.drawRoundedRectangle(frame, 4.0f, 2.0f);
  if (!caption) return;
  const juce::Font font = captionFont();
  const float textWidth = (float)font.getStringWidth(caption->s_name), height = font.getHeight();
  const float centre = frame.getCentreX(), bottom = frame.getBottom();
  g.setColour(juce::Colours::black.withAlpha(0.75f));
  // The text gets a margin of 5 on both sides: with a centre of 100 and a text width of 60, the
  // background runs from 67 to 137 and the text from 72 to 132.
  g.fillRoundedRectangle(centre - textWidth / 2 - 3, bottom + 2, textWidth + 10, height + 3, 4.0f);
  g.setColour(juce::Colours::white);
  g.setFont(font);
  g.drawText(caption->s_name, juce::Rectangle<float>(centre - textWidth / 2 + 2, bottom + 4, textWidth + 4, height),
             juce::Justification::centredLeft, false);
}

void PatcherClickScreen::vis() {
  trackingBox = nullptr;
  caption = nullptr;
  trackedMouseBox = nullptr;
  deleteCounterButton();
}

void PatcherClickScreen::invis() {
  tellClosed(owner);
}

void PatcherClickScreen::prototypeButtonClickedFor(qor_view::BoxComponent *box) {
  // Cleared before the box is tested, so a click whose box has gone still ends the tracking.
  trackingBox = nullptr;
  caption = nullptr;
  // The button runs this from its own handler: it goes once that returns.
  if (counterButton) {
    // Hidden at once, since the deletion waits for the message loop. The safe pointer turns null
    // if something else deletes the button first, and deleting null does nothing.
    counterButton->setVisible(false);
    juce::MessageManager::callAsync([doomed = juce::Component::SafePointer<juce::Component>(counterButton)] {
      delete doomed.getComponent();
    });
    counterButton = nullptr;
  }
  if (!box) return;
  const t_atom answer = callHandler("specialclick", box->getObject());
  if (answer.a_type == A_INT && atom_getlong(&answer)) repaint();
}

}  // namespace qor_tool
