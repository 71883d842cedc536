// The view's accessors, owner questions, geometry, drawer and bars, mouse
// listeners, box text, prototypes and images.
#include "patcherview/patcherview_messages.h"

#include <cstring>

#include "core/files/filetype.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hierarchy.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/mouselistener.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_insert.h"
#include "patcherview/tooltipwindow.h"
#include "patcherview/patcherview_windows.h"
#include "ui/findbar.h"
#include "ui/jmenu.h"
#include "ui/patcherframe.h"
#include "ui/patchertabs.h"
#include "ui/patchertoolbar.h"
#include "ui/window_utils.h"

using qor_view::BoxComponent;
using qor_view::PatcherComponent;
using qor_view::PatcherviewMouseListener;

namespace {

// Implements the messages a patcher view answers and binds them to its class by name in
// patcherview_addmessages. Handlers mostly find the drawing surface, window frame, toolbar or find
// bar from the view's fields, and do nothing or give a neutral answer when that part is missing.
// Questions about file type, saving and drags go first to the view's owner, if it has a method of
// that name. Tab and find requests go through the root view, found from the holder window. The
// view's frame and mouse listeners are made and freed here as well, so those functions must be
// kept in step.
t_symbol *sym(const char *s) { return gensym(s); }
// A null view and a view without a surface look the same to callers: both give null.
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
// Reads the view without a test, unlike the helpers beside it, so callers must have a view.
t_object *patcher_of(t_patcherview *x) { return (t_object *)x->v_patcher; }
juce::Component *frame(t_patcherview *x) { return x ? (juce::Component *)x->v_framecomponent : nullptr; }
// Lets a handler tell an owner that answers the message from one for which the default applies. It
// needs a view, but the view may lack an owner.
bool owner_has(t_patcherview *x, const char *m) { return x->v_owner && zgetfn(x->v_owner, sym(m)); }

// The surface maps boxes to components, so without a surface there is no answer, and a box can
// also have no component yet.
BoxComponent *box_component(t_patcherview *x, t_object *box) {
  PatcherComponent *s = surface(x);
  return s && box ? s->boxComponentFromBox(box) : nullptr;
}

// ---- Components ---------------------------------------------------------------

void pv_patchercontentcomponent(t_patcherview *x, juce::Component **out) {
  // A missing surface still writes null to the out place; only a null view leaves it as it was.
  if (x && out) *out = surface(x) ? surface(x)->getContent() : nullptr;
}

void pv_getframecomponent(t_patcherview *x, juce::Component **out) {
  if (x && out) *out = frame(x);
}

void pv_getcomponent(t_patcherview *x, juce::Component **out) {
  if (!x || !out) return;
  // An owner that answers decides alone. Otherwise the frame is preferred to the surface, so the
  // caller gets the outermost component there is.
  if (owner_has(x, "getcomponent")) {
    object_method(x->v_owner, sym("getcomponent"), out);
    return;
  }
  *out = frame(x) ? frame(x) : surface(x);
}

void pv_boxcomponent(t_patcherview *x, t_object *box, juce::Component **out) {
  // Written even for a null view or box, so the caller can rely on the out place after the call.
  if (out) *out = box_component(x, box);
}

void pv_getcontainedcomponent(t_patcherview *x, t_object *box, juce::Component **out) {
  if (!out) return;
  BoxComponent *c = box_component(x, box);
  *out = c ? c->getContainedComponent() : nullptr;
}

void pv_setcontainedcomponent(t_patcherview *x, t_object *box, juce::Component *component) {
  if (BoxComponent *c = box_component(x, box)) c->setContainedComponent(component);
}

void *pv_getassoc(t_patcherview *x) { return x; }

// Only index 0 has an answer, since a view shows a single patcher.
void *pv_subpatcher(t_patcherview *x, t_qor_int index, void *) { return index == 0 ? patcher_of(x) : nullptr; }

// ---- Scrolling and the surface's state -------------------------------------------

void pv_scrollto(t_patcherview *x, t_pt *point, t_qor_int animate) {
  if (PatcherComponent *s = surface(x); s && point) s->scrollViewportTo(point, animate != 0);
}

void pv_scrollviewtoshow(t_patcherview *x, t_rect *r, t_qor_int animate) {
  if (PatcherComponent *s = surface(x); s && r) s->scrollViewportToShow(*r, animate != 0);
}

t_qor_int pv_scrollselectedobjectsintoview(t_patcherview *x, t_qor_int animate) {
  PatcherComponent *s = surface(x);
  // Passes on the surface's own result; 0 also stands for a view without a surface.
  return s ? s->scrollSelectedObjectsIntoView(animate != 0) : 0;
}

void pv_dragactive(t_patcherview *x, t_qor_int flag) {
  if (PatcherComponent *s = surface(x)) s->setDragActive(flag != 0);
}

t_qor_int pv_disableui(t_patcherview *x, t_qor_int flag) {
  if (PatcherComponent *s = surface(x)) s->setPatcherDisabled(flag != 0);
  return 0;
}

void pv_select(t_patcherview *x) {
  // Selecting the view means giving its surface the keyboard focus; the selection of boxes is not
  // touched.
  if (PatcherComponent *s = surface(x)) s->grabKeyboardFocus();
}

// In-box text editing.
void pv_seteditboxcaretposition(t_patcherview *x, t_symbol *, long ac, t_atom *av) {
  // The count is tested before the atom is read, so a message without a number is ignored.
  if (ac >= 1 && surface(x)) surface(x)->setEditBoxCaretPosition((int)atom_getlong(av));
}

void pv_seteditboxhighlightedregion(t_patcherview *x, t_symbol *, long ac, t_atom *av) {
  // Needs both ends of the region; a message with one number is ignored.
  if (ac >= 2 && surface(x)) surface(x)->setEditBoxHighlightedRegion((int)atom_getlong(av), (int)atom_getlong(av + 1));
}

// The result 0 means that there is no surface. A 1 says only that the request was passed on, not
// that editing began.
t_qor_int pv_insertboxtext(t_patcherview *x, t_object *box, const char *text) {
  if (!surface(x)) return 0;
  surface(x)->beginEditBox(box, text);
  return 1;
}

void pv_begineditbox(t_patcherview *x, t_symbol *, long ac, t_atom *av) {
  if (ac < 1 || !surface(x)) return;
  // The patcher resolves the atom to a box, and an atom that matches none is ignored. Null is
  // passed as the text because this message only names a box, unlike insertboxtext.
  if (t_object *box = jpatcher_boxfromatom(patcher_of(x), av)) surface(x)->beginEditBox(box, nullptr);
}

void pv_endeditbox(t_patcherview *x, t_symbol *, long, t_atom *) {
  if (surface(x)) surface(x)->endEditBox();
}

// The point matters only when the flag is nonzero; hiding ignores it.
void pv_showtarget(t_patcherview *x, t_qor_int flag, t_qor_int px, t_qor_int py) {
  PatcherComponent *s = surface(x);
  if (!s) return;
  if (flag) s->showTarget((int)px, (int)py);
  else s->hideTarget();
}

// Bound to several prototype and context item names, so that a sender finds a method there and
// gets no effect.
void pv_nothing(t_patcherview *) {}

// ---- Geometry -------------------------------------------------------------------

void pv_getvisiblecanvasrect(t_patcherview *x, t_rect *r) {
  // The function behind this writes to the rectangle without a test, so the message form tests it
  // first.
  if (r) patcherview_getvisiblecanvasrect(x, r);
}

void pv_screentocanvas(t_patcherview *x, t_qor_int sx, t_qor_int sy, double *cx, double *cy) {
  PatcherComponent *s = surface(x);
  if (!s) return;
  // Converted into locals, so a caller interested in one coordinate may pass null for the other.
  double a = 0, b = 0;
  s->screenToCanvas((int)sx, (int)sy, a, b);
  if (cx) *cx = a;
  if (cy) *cy = b;
}

// The canvas point comes by pointer, and both parts are needed. On an early return the out places
// are not written, so callers set them beforehand, as the key command menu does with zeros.
void pv_canvastoscreen(t_patcherview *x, const double *cx, const double *cy, int32_t *sx, int32_t *sy) {
  PatcherComponent *s = surface(x);
  if (!s || !cx || !cy) return;
  int a = 0, b = 0;
  s->canvasToScreen(*cx, *cy, a, b);
  if (sx) *sx = a;
  if (sy) *sy = b;
}

void *pv_extension(t_patcherview *x, const char *text, t_qor_int value) {
  // The number is widened to pointer size, because the untyped message call passes its arguments
  // in that form.
  return object_method(patcher_of(x), sym("extension"), (void *)text, (void *)(intptr_t)value);
}

void *pv_updatelookandfeel(t_patcherview *x) {
  // Only the owner can answer; null also stands for a view without one.
  return x && x->v_owner ? object_method(x->v_owner, sym("updatelookandfeel")) : nullptr;
}

void *pv_ownerdrawsresizer(t_patcherview *x) {
  return x && x->v_owner ? object_method(x->v_owner, sym("drawsresizer")) : nullptr;
}

void pv_nativewindow(t_patcherview *x, void **out) {
  if (!out) return;
  *out = nullptr;
  // The holder window is asked first. If it has no such method or answers null, the component's
  // native peer is the fallback.
  if (x->v_holder && zgetfn(x->v_holder, sym("getsyswind"))) {
    *out = object_method(x->v_holder, sym("getsyswind"));
    if (*out) return;
  }
  PatcherComponent *s = surface(x);
  // A component has a peer only while it sits in a desktop window, so both tests are needed before
  // the handle is read.
  if (s && s->isShowing() && s->getPeer()) *out = s->getPeer()->getNativeHandle();
}

// ---- Owner questions ------------------------------------------------------------

t_qor_err pv_getdeftype(t_patcherview *x, t_qor_uint *type) {
  // An owner that answers decides the type and the error code. Otherwise the patcher's own file
  // type is used, and a null out place is no error.
  if (owner_has(x, "getdeftype")) return (t_qor_err)(intptr_t)object_method(x->v_owner, sym("getdeftype"), x, type);
  if (type) *type = jpatcher_filetype(x->v_patcher);
  return QOR_ERR_NONE;
}

t_qor_err pv_gettypelist(t_patcherview *x, short *count, t_qor_uint **list) {
  if (owner_has(x, "gettypelist"))
    return (t_qor_err)(intptr_t)object_method(x->v_owner, sym("gettypelist"), x, count, list);
  // Both out places are needed for the default answer, a new block with one type that passes to
  // the caller; the block is written only after the allocation was tested.
  if (!count || !list) return QOR_ERR_GENERIC;
  *list = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint));
  if (!*list) return QOR_ERR_GENERIC;
  **list = jpatcher_filetype(x->v_patcher);
  *count = 1;
  return QOR_ERR_NONE;
}

// The length test keeps the pointer inside the string. For "demo.help" and ".help" the lengths are
// 9 and 5, so the comparison starts at index 4.
bool ends_with(const char *s, const char *end) {
  size_t a = std::strlen(s), b = std::strlen(end);
  return a >= b && std::strcmp(s + a - b, end) == 0;
}

// The suffix is written with its leading dot.
t_qor_err pv_getdefext(t_patcherview *x, char *text) {
  if (owner_has(x, "getdefext")) return (t_qor_err)(intptr_t)object_method(x->v_owner, sym("getdefext"), x, text);
  if (!text) return QOR_ERR_GENERIC;
  t_symbol *opened = jpatcher_getfilename(x->v_patcher);
  // The file name is looked at before the file type: a patcher opened from a name ending in
  // ".help" gets ".qorhelp" whatever its type.
  if (opened && *opened->s_name && ends_with(opened->s_name, ".help")) {
    std::strcpy(text, ".qorhelp");
    return QOR_ERR_NONE;
  }
  // Starts as null, so a type without a registered suffix falls through to ".qorpat" below.
  t_symbol *suffix = nullptr;
  fileformat_typetofirstsuffix(jpatcher_filetype(x->v_patcher), &suffix);
  std::strcpy(text, suffix && *suffix->s_name ? suffix->s_name : ".qorpat");
  return QOR_ERR_NONE;
}

// The owner receives a flag preset to 1 and may change it. Without an owner method the caller gets
// an error, and its flag stays as it was.
t_qor_err pv_rawsave(t_patcherview *x, char *flag) {
  if (!owner_has(x, "rawsave")) return QOR_ERR_GENERIC;
  char own = 1;
  object_method(x->v_owner, sym("rawsave"), &own);
  if (flag) *flag = own;
  return QOR_ERR_NONE;
}

t_qor_int pv_isinterestedinfiledrag(t_patcherview *x, t_pt *pt, t_qor_int ac, t_atom *av) {
  if (owner_has(x, "isinterestedinfiledrag"))
    return (t_qor_int)(intptr_t)object_method(x->v_owner, sym("isinterestedinfiledrag"), x, pt,
                                                   (void *)(intptr_t)ac, av);
  // An owner without an opinion of its own counts as interested when it can take dropped files.
  return x->v_owner && zgetfn(x->v_owner, sym("dropfiles")) ? 1 : 0;
}

template <const char *Name>
void *pv_drag(t_patcherview *x, t_pt *pt, t_qor_int ac, t_atom *av) {
  // One body serves the four drag messages, with the message name as the template argument. An
  // owner without the method gives null.
  return owner_has(x, Name) ? object_method(x->v_owner, sym(Name), x, pt, (void *)(intptr_t)ac, av) : nullptr;
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kDragEnter[] = "dragenter", kDragMove[] = "dragmove", kDragExit[] = "dragexit",
               kDropFiles[] = "dropfiles";

// ---- Drawer, tabs and bars ------------------------------------------------------
// Requests that need the frame, the drawer controller or the toolbar leave
// their out places as documented when that part is missing: zero
// rectangles, the view itself for tab questions.

PatcherFrameComponent *pframe(t_patcherview *x) { return x ? (PatcherFrameComponent *)x->v_framecomponent : nullptr; }
// The frame of the root view, not of the view itself: tab and find requests from a view inside
// another view's window reach that window's parts.
PatcherFrameComponent *root_frame(t_patcherview *x) { return pframe(patcherview_rootview(x)); }

void pv_rootpatcherview(t_patcherview *x, t_object **out) {
  if (x && out) *out = (t_object *)patcherview_rootview(x);
}

// The view of the selected tab of the view's window, else the view itself.
void pv_currenttabpatcherview(t_patcherview *x, t_object **out) {
  if (!x || !out) return;
  PatcherTabbedComponent *tabs = root_frame(x) ? root_frame(x)->getTabbedComponent() : nullptr;
  // A window without tabs, or without a selected one, falls back to the view, so a caller gets a
  // non-null answer.
  t_object *current = tabs ? tabs->getCurrentTabPatcherview() : nullptr;
  *out = current ? current : (t_object *)x;
}

// Uses the view's own frame, not the root view's as the find bar does.
PatcherToolbarComponent *toolbar_of(t_patcherview *x) { return pframe(x) ? pframe(x)->getToolbar() : nullptr; }

void pv_gettoolbaritemscreenbounds(t_patcherview *x, t_symbol *name, t_rect *r) {
  if (!r) return;
  *r = t_rect{0, 0, 0, 0};
  if (PatcherToolbarComponent *t = toolbar_of(x)) t->getToolbarItemScreenBounds(name, r);
}

void pv_gettoolbaritemcanvasbounds(t_patcherview *x, t_symbol *name, t_rect *r) {
  if (!r) return;
  *r = t_rect{0, 0, 0, 0};
  PatcherToolbarComponent *t = toolbar_of(x);
  // A hidden toolbar has no useful place on the canvas, so the rectangle stays zero; the screen
  // version does not make this test.
  if (!t || !t->isVisible()) return;
  t_rect screen{0, 0, 0, 0};
  t->getToolbarItemScreenBounds(name, &screen);
  // Converts two opposite corners and takes the size as their difference, which puts the size in
  // canvas units too. Corners that come out as 10 5 and 30 25 give the rectangle 10 5 20 20.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  object_method(x, sym("screentocanvas"), (void *)(intptr_t)(t_qor_int)screen.x, (void *)(intptr_t)(t_qor_int)screen.y,
                &x1, &y1);
  object_method(x, sym("screentocanvas"), (void *)(intptr_t)(t_qor_int)(screen.x + screen.width),
                (void *)(intptr_t)(t_qor_int)(screen.y + screen.height), &x2, &y2);
  *r = t_rect{x1, y1, x2 - x1, y2 - y1};
}

void pv_invalidatetoolbar(t_patcherview *x) {
  if (pframe(x)) pframe(x)->invalidateToolbar();
}

void pv_deactivatedrawerview(t_patcherview *x) {
  if (!x->v_drawercontroller) return;
  auto *active = (t_patcherview *)object_attr_getobj(x->v_drawercontroller, sym("activeview"));
  // The class is compared before v_visible is read, because the active view may be an object of
  // another class with other fields. A view already hidden gets no messages.
  if (active && object_classname(active) == sym("patcherview") && active->v_visible) {
    object_method(active, sym("activate"), (void *)0);
    object_method(active, sym("invis"));
  }
}

// The controller's answer (null without a controller or an answer).
void *pv_drawer_flag_message(t_patcherview *x, const char *message) {
  if (!x->v_drawercontroller) return nullptr;
  // The drawer's state goes along as 0 or 1; a view without a frame counts as having a closed
  // drawer.
  return object_method(x->v_drawercontroller, sym(message), (void *)(intptr_t)(pframe(x) && pframe(x)->isDrawerOpen()));
}
// Asks the root view's controller, whereas the documentation question below asks the controller of
// the view it was sent to.
void pv_qorwindow(t_patcherview *x) { pv_drawer_flag_message(patcherview_rootview(x), "qorwindow"); }
// Nonzero when the view's window shows documentation in its drawer.
void *pv_docwindowindrawer(t_patcherview *x) { return pv_drawer_flag_message(x, "openreferenceindrawer"); }
void pv_setdocwindowview(t_patcherview *x, t_object *o) {
  if (x->v_drawercontroller) object_method(x->v_drawercontroller, sym("setdocwindowview"), o);
}

void pv_opendrawerwithpatcherview(t_patcherview *x, t_object *drawerview) {
  // The drawer belongs to this view's frame, so without a frame nothing is chosen, hidden or
  // shown.
  if (!pframe(x)) return;
  t_object *controller = x->v_drawercontroller;
  t_object *active = controller ? (t_object *)object_attr_getobj(controller, sym("activeview")) : nullptr;
  // An active object of another class is treated as none, since the code below reads patcher view
  // fields from it.
  if (active && object_classname(active) != sym("patcherview")) active = nullptr;
  // The view passed in wins over the controller's active one.
  auto *d = (t_patcherview *)(drawerview ? drawerview : active);
  if (d && object_classname(d) != sym("patcherview")) d = nullptr;
  if (!d) {
    if (!controller) return;
    // With no view to show, the controller is asked for content: the reference for a help file,
    // the object explorer for another patcher.
    const bool help = x->v_patcher && object_attr_getlong(x->v_patcher, sym("ishelpfile"));
    object_method(controller, sym(help ? "reference" : "objectexplorer"), (void *)1, (void *)0, (void *)0, (void *)0,
                  (void *)0);
    return;
  }
  // The previous view is hidden first, unless it is the very view about to be shown.
  if (active && active != (t_object *)d && ((t_patcherview *)active)->v_visible) {
    object_method(active, sym("activate"), (void *)0);
    object_method(active, sym("invis"));
  }
  // Remembered beforehand, because making the frame fills the field, and the tabs are updated only
  // for a frame made here.
  const bool madeFrame = !d->v_framecomponent;
  if (madeFrame) patcherview_makeframe(d);
  // The drawer view borrows this view's window: it gets the same holder, with the ownership flag
  // cleared. This comes before the tabs are updated, since they rely on that window.
  d->v_holder = x->v_holder;
  d->v_ownsholder = 0;
  if (madeFrame && pframe(d)) pframe(d)->updateTabs();  // tab views share the window
  patcherview_dovisible(d, 0);
  juce::Component *outer = nullptr;
  // Asked by message and not read from the field, so an owner that supplies its own component is
  // respected.
  object_method(d, sym("getcomponent"), &outer);
  if (outer) pframe(x)->openDrawer(outer);
  if (controller) {
    // The active view is recorded before its name is read, so the buttons are updated from the
    // controller's new state.
    object_attr_setobj(controller, sym("activeview"), (t_object *)d);
    pframe(x)->updateDrawerButtonState(object_attr_getsym(controller, sym("activeviewname")));
  }
}

// The tab action menu at the screen point, running the chosen command;
// returns when it closes.
void pv_tabmenu(t_patcherview *x, const char *text, t_qor_int sx, t_qor_int sy) {
  if (auto popup = qor_patcherviewhooks()->tabmenu_popup) popup((t_object *)x, text, sx, sy);
}

// There is one find bar for the window, reached through the root view; null without a root frame,
// which turns the find messages into no-ops.
FindBarComponent *findbar_of(t_patcherview *x) { return root_frame(x) ? root_frame(x)->getFindBar() : nullptr; }

void pv_getfindtext(t_patcherview *x, char **out) {
  FindBarComponent *f = findbar_of(x);
  if (!f || !out) return;
  // Held in a local, because the conversion takes the string's address. Without a find bar the out
  // place is not written.
  const juce::String text = f->getFindText();
  cocoa_utils_nstoc(&text, out);
}
void pv_setfindtext(t_patcherview *x, const char *text) {
  // Null text clears the field, just like empty text.
  if (FindBarComponent *f = findbar_of(x)) f->setFindText(juce::String::fromUTF8(text ? text : ""));
}
void pv_getfindflags(t_patcherview *x, t_qor_uint *out) {
  if (FindBarComponent *f = findbar_of(x); f && out) *out = f->getFindFlags();
}
void pv_setfindflags(t_patcherview *x, t_qor_uint flags) {
  if (FindBarComponent *f = findbar_of(x)) f->setFindFlags(flags);
}
template <int Line>
void pv_setfindresulttext(t_patcherview *x, const char *text) {
  // The message carries only text, so the line it is meant for is fixed by the template argument:
  // 1 for the first result line, 2 for the second.
  FindBarComponent *f = findbar_of(x);
  if (!f) return;
  const juce::String t = juce::String::fromUTF8(text ? text : "");
  Line == 1 ? f->setFindResult1Text(t) : f->setFindResult2Text(t);
}
void pv_setfindenablement(t_patcherview *x, t_qor_int on) {
  if (FindBarComponent *f = findbar_of(x)) f->setFindEnablement(on != 0);
}

// ---- Mouse listeners ---------------------------------------------------------------

t_qor_int pv_addmouselistener(t_patcherview *x, t_object *listener) {
  // The result -1 means refused and 0 means added. Duplicates are not looked for: the same object
  // added twice is called through two listeners, and one removal takes both away.
  if (!x || !surface(x) || !listener) return -1;
  if (!x->v_mouselisteners) {
    // Made on first use. The list holds bare pointers; the listener objects are deleted by hand on
    // removal and in patcherview_freemouselisteners.
    x->v_mouselisteners = (t_object *)linklist_new();
    linklist_flags((t_linklist *)x->v_mouselisteners, QOR_HOLD_DATA);
  }
  linklist_append((t_linklist *)x->v_mouselisteners, new PatcherviewMouseListener((t_object *)x, listener));
  return 0;
}

// Removes every listener of that object.
t_qor_int pv_removemouselistener(t_patcherview *x, t_object *listener) {
  if (!x || !listener || !x->v_mouselisteners) return -1;
  auto *list = (t_linklist *)x->v_mouselisteners;
  bool removed = false;
  // Runs backwards, so that deleting an entry does not shift those still to be visited.
  for (t_qor_int i = linklist_getsize(list) - 1; i >= 0; i--) {
    auto *l = (PatcherviewMouseListener *)linklist_getindex(list, i);
    if (l && l->getListener() == listener) {
      // Taken out of the list before it is deleted, so the list never holds a pointer to a freed
      // listener.
      linklist_deleteindex(list, i);
      delete l;
      removed = true;
    }
  }
  // Tells a caller whether the object was listening at all.
  return removed ? 0 : -1;
}

// ---- Parent patchers ---------------------------------------------------------------
// The top patcher first; an item's position from the end of the list is its
// parent's index counted from the immediate parent.

t_qor_int pv_listparents(t_patcherview *x, t_jm *menu, t_object *command) {
  // Filled from the inside out: index 0 is the immediate parent and the last entry is the top
  // patcher.
  std::vector<t_object *> chain;
  for (t_object *p = jpatcher_get_parentpatcher(patcher_of(x)); p; p = jpatcher_get_parentpatcher(p))
    chain.push_back(p);
  if (chain.empty() || !menu) return 0;
  // The test comes before the decrement, so the unsigned index stops at 0 without wrapping. With
  // the parents A, B and C, A being the immediate one, the menu shows C, B, A with the references
  // 2, 1, 0.
  for (size_t k = chain.size(); k-- > 0;) {
    t_symbol *name = jpatcher_get_name(chain[k]);
    // A patcher without a name is listed by its window title.
    if (!name || !*name->s_name) name = jpatcher_get_windowtitle((t_jpatcher *)chain[k], nullptr);
    char text[512];
    strncpy_zero(text, name ? name->s_name : "", sizeof text);
    debracket(text);
    // Only the command form hands back an item to store the index in. A plain item has no
    // reference set, so there its position must tell the parent.
    t_jm_item *item = nullptr;
    if (command) jmenu_addenum2(menu, (t_jcommand *)command, text, &item);
    else jm_appenditem(menu, text);
    if (item) item->reference = (intptr_t)k;
  }
  // The separator is added only after real entries, and the result 1 tells the caller that the
  // menu has grown.
  jm_appendseparator(menu);
  return 1;
}

// ---- Images ----------------------------------------------------------------------

t_jsurface *pv_getimage(t_patcherview *x, t_rect *r) { return patcherview_dogetimage(x, r, 1); }
t_jsurface *pv_getzoomedimage(t_patcherview *x, t_rect *r, double *zoom) {
  // The zoom comes by pointer, and null means the natural size of 1.
  return patcherview_dogetimage(x, r, zoom ? *zoom : 1);
}

// The qor receiver's "exportimage": the rectangle's doubles come by pointer.
void pv_doexportimage(t_patcherview *x, t_symbol *file, t_qor_int dpi, double *rx, double *ry, double *rw,
                      double *rh) {
  // A null pointer counts as 0 for its part of the rectangle.
  const t_rect r{rx ? *rx : 0, ry ? *ry : 0, rw ? *rw : 0, rh ? *rh : 0};
  patcherview_doexportimage(x, file, dpi, &r);
}

// The box at four times its size, unselected.
t_jsurface *pv_getboximage(t_patcherview *x, t_object *box, t_rect *r) {
  PatcherComponent *s = surface(x);
  if (!s || !r) return nullptr;
  // Zoom and scroll position are saved, because the snapshot is taken by really zooming the
  // surface to 4.
  const double zoom = s->getZoomFactor();
  const juce::Point<int> at = s->getViewport()->getViewPosition();
  s->ZoomTo(4);
  BoxComponent *c = s->boxComponentFromBox(box);
  juce::Image image;
  if (c) {
    // The component is larger than the box by a margin, which is scaled as well and skipped. A
    // rectangle 100 wide and 22 high gives an image of 400 by 88.
    const int m = (int)(4 * BoxComponent::getMargin());
    // These are copies of the selected items. A reference to the set's own array would be emptied
    // by deselectAll, and there would be nothing to select again.
    auto selected = s->boxSelection.getItemArray();
    auto lines = s->lineSelection.getItemArray();
    s->boxSelection.deselectAll();
    s->lineSelection.deselectAll();
    image = c->createComponentSnapshot({m, m, (int)(4 * r->width), (int)(4 * r->height)}, true, 1.0f);
    for (auto *i : selected) s->boxSelection.addToSelection(i);
    for (auto *i : lines) s->lineSelection.addToSelection(i);
  }
  // The zoom goes back first and the scroll position second, since changing the zoom can move the
  // viewport.
  s->ZoomTo(zoom);
  s->getViewport()->setViewPosition(at.x, at.y);
  // A box without a component leaves the image invalid, which ends here as null after the view has
  // been restored.
  return image.isValid() ? jgraphics_image_surface_create_from_juce_image(image) : nullptr;
}

}  // namespace

t_patcherview *patcherview_rootview(t_patcherview *x) {
  // The attribute is looked up first, because a holder need not have one. Only one step is taken:
  // the associated view is returned as it is, and its own holder is not followed.
  if (x && x->v_holder && object_attr_get(x->v_holder, sym("assoc"))) {
    auto *assoc = (t_patcherview *)object_attr_getobj(x->v_holder, sym("assoc"));
    // An associated object of another class does not count, and the view is then its own root.
    if (assoc && object_classname(assoc) == sym("patcherview")) return assoc;
  }
  return x;
}

void patcherview_getvisiblecanvasrect(t_patcherview *x, t_rect *r) {
  *r = t_rect{0, 0, 0, 0};
  // The rectangle has been zeroed by now, so without a surface the caller gets an empty one at 0
  // 0.
  PatcherComponent *s = surface(x);
  if (!s || !s->getViewport()) return;
  auto *vp = s->getViewport();
  const juce::Rectangle<int> area = vp->getViewArea();
  double x1, y1;
  // Two opposite corners of the visible area are converted, and the size is their difference, so
  // it follows the scroll position and the zoom.
  s->componentPositionToCanvas(s->getContent(), area.getX(), area.getY(), r->x, r->y);
  s->componentPositionToCanvas(s->getContent(), area.getRight(), area.getBottom(), x1, y1);
  r->width = x1 - r->x;
  r->height = y1 - r->y;
}

t_jsurface *patcherview_dogetimage(t_patcherview *x, const t_rect *r, double zoom) {
  PatcherComponent *s = surface(x);
  if (!s) return nullptr;
  const double was = s->getZoomFactor();
  s->ZoomTo(zoom);
  juce::Image image = s->createPatcherSnapshot(r);
  // Restored before the image is looked at, so a failed snapshot also leaves the view at its old
  // zoom.
  s->ZoomTo(was);
  return image.isValid() ? jgraphics_image_surface_create_from_juce_image(image) : nullptr;
}

void patcherview_setlocked(t_patcherview *, t_qor_int) {}
t_qor_int patcherview_windsave(t_patcherview *) { return 0; }
t_qor_int patcherview_windsaveas(t_patcherview *) { return 0; }
t_qor_int patcherview_windsaveasproject(t_patcherview *) { return 0; }

void patcherview_updatetitle(t_patcherview *x) {
  // Changes no title itself: it announces the attribute as modified, so that those watching the
  // view read it again.
  if (t_object *a = object_attr_get(x, sym("title"))) object_notify(x, sym("attr_modified"), a);
}

// A visible rectangle of 100 50 800 600 gives the middle 500 350. Either out place may be null,
// and without a surface the middle is 0 0.
void patcherview_getcenter(t_patcherview *x, double *cx, double *cy) {
  t_rect r;
  patcherview_getvisiblecanvasrect(x, &r);
  if (cx) *cx = r.x + r.width / 2;
  if (cy) *cy = r.y + r.height / 2;
}

void patcherview_track_tooltip(t_patcherview *x, t_object *box) {
  // A box without a component in this view has nothing to attach a tooltip to and is ignored.
  if (BoxComponent *c = box_component(x, box)) patcherview_track_tooltip_for_component(c);
}

void patcherview_addmessages(t_class *c) {
  // A local pairing of function and message name, which lets one loop register the whole table.
  struct row {
    method fn;
    const char *name;
  };
  const row cant[] = {
      {QOR_METHOD(pv_patchercontentcomponent), "patchercontentcomponent"},
      {QOR_METHOD(pv_getframecomponent), "getframecomponent"},
      {QOR_METHOD(pv_getcomponent), "getcomponent"},
      {QOR_METHOD(pv_boxcomponent), "boxcomponent"},
      {QOR_METHOD(pv_getcontainedcomponent), "getcontainedcomponent"},
      {QOR_METHOD(pv_setcontainedcomponent), "setcontainedcomponent"},
      {QOR_METHOD(pv_getassoc), "getassoc"},
      {QOR_METHOD(pv_subpatcher), "subpatcher"},
      {QOR_METHOD(pv_scrollto), "scrollto"},
      {QOR_METHOD(pv_scrollviewtoshow), "scrollviewtoshow"},
      {QOR_METHOD(pv_scrollselectedobjectsintoview), "scrollselectedobjectsintoview"},
      {QOR_METHOD(pv_dragactive), "dragactive"},
      {QOR_METHOD(pv_disableui), "disableui"},
      {QOR_METHOD(pv_select), "select"},
      {QOR_METHOD(pv_getboximage), "getboximage"},
      {QOR_METHOD(pv_getimage), "getimage"},
      {QOR_METHOD(pv_getzoomedimage), "getzoomedimage"},
      {QOR_METHOD(pv_doexportimage), "doexportimage"},
      {QOR_METHOD(pv_getvisiblecanvasrect), "getvisiblecanvasrect"},
      {QOR_METHOD(pv_screentocanvas), "screentocanvas"},
      {QOR_METHOD(pv_canvastoscreen), "canvastoscreen"},
      {QOR_METHOD(pv_extension), "extension"},
      {QOR_METHOD(pv_updatelookandfeel), "updatelookandfeel"},
      {QOR_METHOD(pv_ownerdrawsresizer), "ownerdrawsresizer"},
      {QOR_METHOD(pv_nativewindow), "nativewindow"},
      {QOR_METHOD(pv_getdeftype), "getdeftype"},
      {QOR_METHOD(pv_gettypelist), "gettypelist"},
      {QOR_METHOD(pv_getdefext), "getdefext"},
      {QOR_METHOD(pv_rawsave), "rawsave"},
      {QOR_METHOD(pv_isinterestedinfiledrag), "isinterestedinfiledrag"},
      {QOR_METHOD(pv_drag<kDragEnter>), "dragenter"},
      {QOR_METHOD(pv_drag<kDragMove>), "dragmove"},
      {QOR_METHOD(pv_drag<kDragExit>), "dragexit"},
      {QOR_METHOD(pv_drag<kDropFiles>), "dropfiles"},
      {QOR_METHOD(pv_opendrawerwithpatcherview), "opendrawerwithpatcherview"},
      {QOR_METHOD(pv_deactivatedrawerview), "deactivatedrawerview"},
      {QOR_METHOD(pv_docwindowindrawer), "docwindowindrawer"},
      {QOR_METHOD(pv_setdocwindowview), "setdocwindowview"},
      {QOR_METHOD(pv_qorwindow), "qorwindow"},
      {QOR_METHOD(pv_currenttabpatcherview), "currenttabpatcherview"},
      {QOR_METHOD(pv_rootpatcherview), "rootpatcherview"},
      {QOR_METHOD(pv_tabmenu), "tabmenu"},
      {QOR_METHOD(patcherview_insertincenter), "insertincenter"},
      {QOR_METHOD(patcherview_dragincenter), "dragincenter"},
      {QOR_METHOD(pv_gettoolbaritemcanvasbounds), "gettoolbaritemcanvasbounds"},
      {QOR_METHOD(pv_gettoolbaritemscreenbounds), "gettoolbaritemscreenbounds"},
      {QOR_METHOD(pv_invalidatetoolbar), "invalidatetoolbar"},
      {QOR_METHOD(pv_getfindtext), "getfindtext"},
      {QOR_METHOD(pv_setfindtext), "setfindtext"},
      {QOR_METHOD(pv_getfindflags), "getfindflags"},
      {QOR_METHOD(pv_setfindflags), "setfindflags"},
      {QOR_METHOD(pv_setfindresulttext<1>), "setfindresult1text"},
      {QOR_METHOD(pv_setfindresulttext<2>), "setfindresult2text"},
      {QOR_METHOD(pv_setfindenablement), "setfindenablement"},
      {QOR_METHOD(pv_addmouselistener), "addmouselistener"},
      {QOR_METHOD(pv_removemouselistener), "removemouselistener"},
      {QOR_METHOD(pv_listparents), "listparents"},
      {QOR_METHOD(pv_showtarget), "showtarget"},
      {QOR_METHOD(pv_insertboxtext), "insertboxtext"},
      {QOR_METHOD(pv_nothing), "saveboxprototype"},
      {QOR_METHOD(pv_nothing), "listprototypes"},
      {QOR_METHOD(pv_nothing), "listboxprototype"},
      {QOR_METHOD(pv_nothing), "applyboxprototype"},
      {QOR_METHOD(pv_nothing), "listboxcontextitems"},
      {QOR_METHOD(pv_nothing), "boxcontextitems"},
  };
  // With A_CANT the arguments are passed on unchecked, so a sender must pass exactly what the C
  // function declares. Changing a signature above means changing its senders too.
  for (const row &r : cant) class_addmethod(c, r.fn, r.name, A_CANT, 0);
  // These four take a symbol and an atom list, so they can be sent with ordinary message arguments
  // and must test the count themselves where they read atoms.
  class_addmethod(c, QOR_METHOD(pv_begineditbox), "begineditbox", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(pv_endeditbox), "endeditbox", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(pv_seteditboxhighlightedregion), "seteditboxhighlightedregion", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(pv_seteditboxcaretposition), "seteditboxcaretposition", A_GIMME, 0);
}

void patcherview_freemouselisteners(t_patcherview *x) {
  auto *list = (t_linklist *)x->v_mouselisteners;
  if (!list) return;
  // The listeners are deleted before the list, as freeing the list does not delete them. No entry
  // is removed in the loop, so the size can be read once.
  for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++)
    delete (PatcherviewMouseListener *)linklist_getindex(list, i);
  object_free(list);
  // A listener added later then starts a new list and does not reach for the freed one.
  x->v_mouselisteners = nullptr;
}

namespace {
template <char t_patcherview::*Field>
t_qor_err set_bar(t_patcherview *x, t_qor_int ac, t_atom *av, void (PatcherFrameComponent::*show)(bool), bool rebuild) {
  // Shared by the three bar attributes: the template argument names the view's field and the
  // passed method shows or hides the bar in the frame. A call without a value is refused with -1.
  if (!ac || !av) return -1;
  const bool on = atom_getlong(av) != 0;
  // Any nonzero value counts as on, and setting the present state again does not disturb the
  // frame.
  if (on == (x->*Field != 0)) return QOR_ERR_NONE;
  if (PatcherFrameComponent *f = pframe(x)) {
    (f->*show)(on);
    // The contents are rebuilt only after the bar has been shown, and not when it is being hidden.
    if (on && rebuild) f->toolbarChanged();
  }
  // Stored even without a frame, so the attribute keeps its value.
  x->*Field = on;
  return QOR_ERR_NONE;
}
}  // namespace

t_qor_err patcherview_settoolbarvisible(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  // Only the toolbar asks for its contents to be rebuilt on showing; the other two bars pass
  // false.
  return set_bar<&t_patcherview::v_toolbarvisible>(x, ac, av, &PatcherFrameComponent::setToolbarVisible, true);
}
t_qor_err patcherview_setstatusbarvisible(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_bar<&t_patcherview::v_statusbarvisible>(x, ac, av, &PatcherFrameComponent::setStatusbarVisible, false);
}
t_qor_err patcherview_setbookmarksbarvisible(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  return set_bar<&t_patcherview::v_bookmarksbarvisible>(x, ac, av, &PatcherFrameComponent::setBookmarksBarVisible,
                                                        false);
}

t_qor_err patcherview_settoolbarid(t_patcherview *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!ac || !av) return -1;
  t_symbol *old = x->v_toolbarid;
  x->v_toolbarid = atom_getsym(av);
  // The first name given to a view rebuilds nothing. Only a change from one named toolbar to
  // another does, and only while the toolbar is visible and a frame exists.
  if (x->v_toolbarid != old && old && old != gensym("") && x->v_toolbarvisible && pframe(x))
    pframe(x)->toolbarChanged();
  return QOR_ERR_NONE;
}

void patcherview_makeframe(t_patcherview *x) {
  // The surface must exist first, and a frame already made is kept, so repeated calls make only
  // one.
  if (x->v_framecomponent || !x->v_patchercomponent) return;
  x->v_framecomponent = new PatcherFrameComponent((t_object *)x);
}

void patcherview_freeframe(t_patcherview *x) {
  // Deleting null has no effect, so a view that never had a frame can come here too. Clearing the
  // field lets patcherview_makeframe build a new one.
  delete pframe(x);
  x->v_framecomponent = nullptr;
}

void patcherview_frame_obtrusiveerrors(t_patcherview *x) {
  if (pframe(x)) pframe(x)->updateObtrusiveErrors();
}

void patcherview_frame_toolbartimer(t_patcherview *x) {
  // A frame can be without a toolbar, so both are tested before the timer is updated.
  if (PatcherFrameComponent *frame = pframe(x))
    if (PatcherToolbarComponent *toolbar = frame->getToolbar()) toolbar->updateTimer();
}
