// Making cords with the mouse: the pending cord whose loose end follows the
// mouse, the search for the port it would connect to, completing or giving
// it up; re-routing a cord by its end handles; the port highlighter.
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_geometry.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patchline_handle.h"
#include "patcherview/patchlinecomponent.h"

namespace qor_view {

namespace {

// Keeps the unfinished cord in pendingCord, with pendingFromOutlet telling which of its ends is
// already attached. startConnecting builds it, updatePendingLineEndpoint moves its loose point and
// looks for a port nearby, and finishPendingLine completes it or leaves it to abandonPendingLine,
// which also closes an open transaction. handleDragConnection brings an existing cord into the
// same path, as a move or, with Alt held, as a second cord. The handle methods spare draggedHandle
// in their cleanup, because it has to outlast the cord it was picked up from.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}

// An attribute's atoms, owned by the vector.
std::vector<t_atom> attr_atoms(t_object *o, const char *name) {
  // A failed read yields an empty vector, which handleDragConnection checks for before it copies
  // optional attributes. The atoms are copied out before the buffer is released.
  t_qor_int n = 0;
  t_atom *av = nullptr;
  std::vector<t_atom> out;
  if (object_attr_getvalueof(o, gensym(name), &n, &av) == QOR_ERR_NONE && av) out.assign(av, av + n);
  sysmem_freeptr(av);
  return out;
}

void send_long(t_object *cord, const char *message, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  t_atom rv;
  object_method_typed(cord, gensym(message), 1, &a, &rv);
}

void send_point(t_object *cord, const char *message, t_qor_int index, double x, double y) {
  t_atom a[3];
  atom_setlong(&a[0], index);
  atom_setfloat(&a[1], x);
  atom_setfloat(&a[2], y);
  object_method_typed(cord, gensym(message), 3, a, nullptr);
}

}  // namespace

// The loose point is the last midpoint (-1) when the outlet end is fixed and the first (0) when
// the inlet end is. handleDragConnection appends or prepends its point to match.
long PatcherComponent::looseEndIndex() const { return pendingFromOutlet ? -1 : 0; }

// Without a pending cord the results are null and -1, so callers need to test only the box.
void PatcherComponent::pendingFixedEnd(t_object *&box, long &port) const {
  box = nullptr;
  port = -1;
  if (!pendingCord) return;
  box = pendingFromOutlet ? jpatchline_get_box1(pendingCord) : jpatchline_get_box2(pendingCord);
  port = (long)(pendingFromOutlet ? jpatchline_get_outletnum(pendingCord) : jpatchline_get_inletnum(pendingCord));
}

// Fills in just the attached half of the cord's arguments: outlet 2 of box B gives patcher, B, 2,
// null, -1, while inlet 2 gives patcher, null, -1, B, 2.
void PatcherComponent::startConnecting(t_object *box, long port, bool fromOutlet) {
  t_atom av[5];
  atom_setobj(&av[0], patcher);
  atom_setobj(&av[1], fromOutlet ? box : nullptr);
  atom_setlong(&av[2], fromOutlet ? port : -1);
  atom_setobj(&av[3], fromOutlet ? nullptr : box);
  atom_setlong(&av[4], fromOutlet ? -1 : port);
  pendingCord = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, av);
  pendingFromOutlet = fromOutlet;
  if (!pendingCord) return;
  forEachListener([this](PatcherComponentListener *l) { l->mouseConnectBegin(this); });
  jpatchline_set_straightthresh(pendingCord, segmentedThisDrag ? 5.0 : 0);
  const juce::Point<int> mouse = world->getLocalPoint(nullptr, juce::Desktop::getMousePosition());
  // The point has to be inserted first, since the update that follows only repositions the
  // midpoint at looseEndIndex().
  insertPendingLineEndpoint(mouse);
  updatePendingLineEndpoint(mouse);
  // During a re-route the held handle must change over to the new cord, because the one it came
  // from may already have been removed.
  if (draggedHandle)
    if (PatchlineComponent *c = PatchlineComponentFromPatchline(pendingCord)) {
      draggedHandle->moveHandleToPatchline(c);
      lineSelection.addToSelection(c);
    }
}

void PatcherComponent::updatePendingLineEndpoint(juce::Point<int> point) {
  if (!pendingCord) return;
  double x = 0, y = 0;
  worldToCanvas(point.x, point.y, x, y);
  send_point(pendingCord, "setmidpoint", looseEndIndex(), x, y);
  if (reconnecting) send_long(pendingCord, "straighten", 1);
  updateHighlightedInletOrOutlet(x, y);
}

void PatcherComponent::insertPendingLineEndpoint(juce::Point<int> point) {
  if (!pendingCord) return;
  double x = 0, y = 0;
  worldToCanvas(point.x, point.y, x, y);
  send_point(pendingCord, "insertsegment", looseEndIndex(), x, y);
}

// Narrows the patcher's boxes step by step: those near the mouse, minus the fixed box, then those
// that could take the connection. The filters share n and boxes, so n > 0 further down tests what
// they left.
void PatcherComponent::updateHighlightedInletOrOutlet(double x, double y) {
  t_object *fixed = nullptr;
  long fixedPort = -1;
  pendingFixedEnd(fixed, fixedPort);
  auto *p = (t_jpatcher *)patcher;
  t_qor_int total = 0;
  t_atom *boxes = nullptr;
  jpatcher_getboxes(patcher, &total, &boxes);
  long n = (long)total;
  // Half the side of the search square: normally 48 units across, but only 2 for a segmented drag,
  // so that placing a corner near a box does not catch its ports.
  const double r = segmentedThisDrag ? 1 : 24;
  t_rect square{x - r, y - r, 2 * r, 2 * r};
  jpatcher_rectintersectsboxrect(p, &square, gensym("patching_rect"), &n, boxes);
  if (fixed) {
    t_atom self;
    atom_setobj(&self, fixed);
    jpatcher_excludeboxes(p, 1, &self, &n, boxes);
  }
  if (jpatcher_get_bglocked(patcher)) {
    t_atom zero;
    atom_setlong(&zero, 0);
    jpatcher_queryattr(p, gensym("background"), 0, 0, 1, &zero, &n, boxes);
  }
  if (fixed) {
    if (pendingFromOutlet)
      jpatcher_outletcanconnect(p, fixed, fixedPort, &n, boxes);
    else
      jpatcher_inletcanconnect(p, fixed, fixedPort, &n, boxes);
  }
  t_object *target = nullptr;
  t_qor_int port = -1;
  if (fixed && n > 0) {
    // The nearest box is settled first and only its ports are searched, through a list of one. If
    // its nearest port does not fit, nothing is highlighted, even when another candidate is close
    // by.
    jpatcher_nearestbox(patcher, view, x, y, n, boxes, &target);
    if (target) {
      t_atom one;
      atom_setobj(&one, target);
      t_object *found = nullptr;
      if (pendingFromOutlet)
        jpatcher_nearestinlet(p, view, x, y, 1, &one, &found, &port);
      else
        jpatcher_nearestoutlet(p, view, x, y, 1, &one, &found, &port);
      // The box with the inlet goes first and the box with the outlet second, followed by the
      // outlet number and the inlet number. That is why both pairs swap with the drag's direction.
      const bool fits = found && port >= 0 &&
                        (pendingFromOutlet ? jbox_outletcanconnecttoinlet((t_jbox *)found, (t_jbox *)fixed, fixedPort, port)
                                           : jbox_outletcanconnecttoinlet((t_jbox *)fixed, (t_jbox *)found, port, fixedPort));
      if (!fits) target = nullptr;
    }
  }
  sysmem_freeptr(boxes);
  // A cord from an outlet looks for an inlet (2), one from an inlet looks for an outlet (3).
  // finishPendingLine accepts only these two codes as a target, so the 0 case makes a release give
  // up the cord.
  BoxComponent *c = target ? boxComponentFromBox(target) : nullptr;
  if (c)
    updateMouseNearParameters(pendingFromOutlet ? 2 : 3, c, (long)port);
  else
    updateMouseNearParameters(0, nullptr, 0);
}

// Relies on the target found by the latest endpoint update. Dropping a dragged end back on the
// port it came from counts as no connection.
void PatcherComponent::finishPendingLine(const juce::MouseEvent &e) {
  BoxComponent *target = (nearHit == 2 || nearHit == 3) ? getMouseNearBox() : nullptr;
  const bool samePort = draggedHandle && target && target->getObject() == reconnectFromBox && nearIndex == reconnectFromPort;
  if (!target || samePort) return abandonPendingLine();
  t_object *chainBox = nullptr;
  long chainPort = -1;
  const bool chainFromOutlet = pendingFromOutlet;
  // With Shift held, the fixed end is noted now, while pendingCord still exists, so that another
  // cord can start from the same port after this one is completed.
  if (e.mods.isShiftDown()) pendingFixedEnd(chainBox, chainPort);
  const bool chaining = chainBox != nullptr;
  if (!chaining)
    if (PatchlineComponent *c = PatchlineComponentFromPatchline(pendingCord)) lineSelection.addToSelection(c);
  // The loose point only followed the mouse; the target port now becomes the end of the cord, so
  // the extra midpoint goes.
  send_long(pendingCord, "removesegment", looseEndIndex());
  // Zero means success. Clearing pendingCord then keeps abandonPendingLine from freeing a cord
  // that is now connected; after any other result it is still set and gets freed there.
  if (jpatchercontroller_completeconnection(controller_of(patcher), pendingCord, target->getObject(), nearIndex) == 0)
    pendingCord = nullptr;
  abandonPendingLine();
  if (chaining) {
    startConnecting(chainBox, chainPort, chainFromOutlet);
    segmentedThisDrag = true;
  }
}

// Also the normal ending after a successful connection: with pendingCord already null it frees
// nothing, and just tells the listeners and closes the transaction.
void PatcherComponent::abandonPendingLine() {
  const bool freed = pendingCord != nullptr;
  if (pendingCord) {
    t_object *cord = pendingCord;
    pendingCord = nullptr;
    object_free(cord);
  }
  forEachListener([this](PatcherComponentListener *l) { l->mouseConnectEnd(this); });
  if (transactionOpen) {
    t_jpatchercontroller *c = controller_of(patcher);
    jpatchercontroller_setpatcherview(c, view);
    // A cord still pending in a move means no new port was reached, so the transaction that
    // removed the old cord is cancelled. A completed move, or an Alt drag with or without a
    // result, ends it instead.
    if (freed && reconnecting)
      jpatchercontroller_canceltransaction(c);
    else
      jpatchercontroller_endtransaction(c);
    jpatchercontroller_setpatcherview(c, nullptr);
    transactionOpen = false;
    reconnecting = false;
  }
}

void PatcherComponent::handleDragConnection(const juce::MouseEvent &e) {
  PatchlineComponent *old = getMouseNearLine();
  // Only the first drag event gets through; once a re-route has begun, pendingCord or reconnecting
  // stops the later ones.
  if (reconnecting || pendingCord || !old || !draggedHandle) return;
  reconnecting = !e.mods.isAltDown();
  segmentedThisDrag = false;
  t_jpatchercontroller *c = controller_of(patcher);
  // Must be open before the old cord is removed below, so that removal and new connection belong
  // to one step.
  if (!transactionOpen) {
    jpatchercontroller_begintransaction_localized(c, gensym(reconnecting ? "moveconnection" : "dupconnection"));
    transactionOpen = true;
  }
  reconnectFromBox = draggedHandle->getBox();
  reconnectFromPort = draggedHandle->getIndex();
  const bool sourceEnd = draggedHandle->isSourceEnd();
  // Everything needed from the old cord is read before jpatchercontroller_removelines, after which
  // it must not be used.
  t_object *cord = old->getObject();
  t_object *fixedBox = sourceEnd ? jpatchline_get_box2(cord) : jpatchline_get_box1(cord);
  const long fixedPort = (long)(sourceEnd ? jpatchline_get_inletnum(cord) : jpatchline_get_outletnum(cord));
  t_symbol *type = jpatchline_gettype((t_jpatchline *)cord);
  std::vector<t_atom> midpoints, color, hidden, wiretap, disabled;
  if (reconnecting) {
    midpoints = attr_atoms(cord, "midpoints");
    color = attr_atoms(cord, "color");
    hidden = attr_atoms(cord, "hidden");
    wiretap = attr_atoms(cord, "wiretap_info");
    disabled = attr_atoms(cord, "disabled");
    t_atom a;
    atom_setobj(&a, cord);
    jpatchercontroller_setpatcherview(c, view);
    jpatchercontroller_removelines(c, 1, &a);
    jpatchercontroller_setpatcherview(c, nullptr);
  } else {
    lineSelection.deselectAll();
  }
  startConnecting(fixedBox, fixedPort, !sourceEnd);
  if (!pendingCord) return;
  object_attr_setsym(pendingCord, gensym("defpaintmethod"), type);
  const juce::Point<int> mouse = e.getEventRelativeTo(world).getPosition();
  if (reconnecting) {
    double x = 0, y = 0;
    worldToCanvas(mouse.x, mouse.y, x, y);
    t_atom loose[2];
    atom_setfloat(&loose[0], x);
    atom_setfloat(&loose[1], y);
    // Midpoints are a flat list of x, y pairs. With 10 20 30 40 and the mouse at 5 6, dragging the
    // source end gives 5 6 10 20 30 40, and dragging the other end gives 10 20 30 40 5 6. Setting
    // the list replaces the single point that startConnecting inserted.
    midpoints.insert(sourceEnd ? midpoints.begin() : midpoints.end(), loose, loose + 2);
    object_attr_setvalueof(pendingCord, gensym("midpoints"), (t_qor_int)midpoints.size(), midpoints.data());
    if (!color.empty()) object_attr_setvalueof(pendingCord, gensym("color"), (t_qor_int)color.size(), color.data());
    if (!hidden.empty()) object_attr_setvalueof(pendingCord, gensym("hidden"), (t_qor_int)hidden.size(), hidden.data());
    if (wiretap.size() >= 2 && (atom_getlong(&wiretap[0]) || atom_getlong(&wiretap[1])))
      jpatchline_addwiretap((t_jpatchline *)pendingCord, atom_getlong(&wiretap[0]), atom_getlong(&wiretap[1]));
    if (!disabled.empty() && atom_getlong(&disabled[0])) object_attr_setlong(pendingCord, gensym("disabled"), 1);
  }
  updatePendingLineEndpoint(mouse);
}

// Makes one handle for each end of the cord, but none while a handle is being dragged.
void PatcherComponent::createPatchlineHandleComponent(PatchlineComponent *cord) {
  if (draggedHandle || !cord) return;
  for (long index : {0L, 1L}) {
    auto *h = new PatchlineHandleComponent(*this, cord, index);
    editingOverlayLayer->addAndMakeVisible(h);
    h->updateComponentBounds();
  }
}

std::vector<PatchlineHandleComponent *> PatcherComponent::getPatchlineHandleComponents() const {
  std::vector<PatchlineHandleComponent *> out;
  for (int i = 0; i < editingOverlayLayer->getNumChildComponents(); i++)
    if (auto *h = dynamic_cast<PatchlineHandleComponent *>(editingOverlayLayer->getChildComponent(i))) out.push_back(h);
  return out;
}

// Deleting a handle removes it from the overlay's children, so the loop runs over a separate list
// of pointers.
void PatcherComponent::freePatchlineHandleComponents() {
  for (PatchlineHandleComponent *h : getPatchlineHandleComponents())
    if (h != draggedHandle) delete h;
}

void PatcherComponent::updatePatchlineHandleComponents() {
  freePatchlineHandleComponents();
  if (!draggedHandle) {
    if (lineSelection.getNumSelected() == 1)
      createPatchlineHandleComponent(static_cast<PatchlineComponent *>(lineSelection.getSelectedItem(0)));
  } else {
    draggedHandle->updateComponentBounds();
  }
}

// A null handle ends the drag. draggedHandle is cleared first because the update below would
// otherwise only move the held handle, and not rebuild the pair for the selected cord.
void PatcherComponent::setPatchlineHandleComponent(PatchlineHandleComponent *handle) {
  if (handle) {
    draggedHandle = handle;
    return;
  }
  PatchlineHandleComponent *old = draggedHandle;
  draggedHandle = nullptr;
  if (old && (!old->getCord() || !old->getCord()->isSelected())) delete old;
  updatePatchlineHandleComponents();
}

void PatcherComponent::releasePatchlineHandleComponentLine(PatchlineComponent *cord) {
  for (PatchlineHandleComponent *h : getPatchlineHandleComponents())
    if (h->getCord() == cord) h->moveHandleToPatchline(nullptr);
}

// A port of -1 or a null box just removes the current highlighter. The new one is a desktop window
// that ignores clicks and keys, so the drag beneath it goes on undisturbed.
void PatcherComponent::hiliteInletOrOutlet(t_object *box, long isOutlet, long port) {
  delete inletOutletHiliter;
  inletOutletHiliter = nullptr;
  if (port == -1 || !box) return;
  inletOutletHiliter = new InletOutletHiliter(*this, box, isOutlet, port);
  inletOutletHiliter->setVisible(true);
  inletOutletHiliter->setBounds(inletOutletHiliter->screenBounds());
  inletOutletHiliter->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                                   juce::ComponentPeer::windowIgnoresKeyPresses);
}

// Tells no listener and closes no transaction, unlike abandonPendingLine. pendingCord is cleared
// before the free, so code reached from there finds no pending cord.
void PatcherComponent::freeConnectingState() {
  delete inletOutletHiliter;
  inletOutletHiliter = nullptr;
  draggedHandle = nullptr;
  if (t_object *cord = pendingCord) {
    pendingCord = nullptr;
    object_free(cord);
  }
}

}  // namespace qor_view
