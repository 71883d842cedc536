// The surface's further pastes: over the selected boxes, a picture from the
// clipboard, a patcher file at the last press, and items dropped on the
// surface.
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_surface.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

namespace {
// Carries out pastes and drops through the patcher's controller, which does the actual box
// creation. Each paste names this view to the controller with jpatchercontroller_setpatcherview
// just before the work and clears it with null straight after, so the view never lingers for a
// later operation. Positions are turned into canvas coordinates before they reach the controller
// or the base class.
t_jpatchercontroller *controller_of(t_object *patcher) {
  return (t_jpatchercontroller *)jpatcher_get_controller(patcher);
}
}  // namespace

void PatcherComponent::menu_pastereplace() {
  t_jpatchercontroller *c = controller_of(patcher);
  t_atom *atoms = nullptr;
  const long n = selectedBoxAtoms(&atoms);
  // With no controller or nothing selected the paste is skipped, but the atom array is still freed
  // below.
  if (c && n) {
    jpatchercontroller_setpatcherview(c, view);
    jpatchercontroller_pastereplaceboxes(c, n, atoms);
    jpatchercontroller_setpatcherview(c, nullptr);
  }
  sysmem_freeptr(atoms);
}

// Centres the picture on each axis where the visible area is larger, and otherwise aligns it with
// the top or left edge so that its start stays in view. With a visible area at 100, 50 of 800 by
// 600, a picture of 200 by 700 lands at x = 100 + 400 - 100 = 400 and y = 50.
t_rect PatcherComponent::pastePictureRect(const t_rect &visible, double width, double height) {
  t_rect r{visible.x, visible.y, width, height};
  if (visible.width > width) r.x = visible.x + visible.width / 2 - width / 2;
  if (visible.height > height) r.y = visible.y + visible.height / 2 - height / 2;
  return r;
}

void PatcherComponent::menu_pastepic() {
  // A locked patcher gets no new box; the paste goes to the focused box instead.
  if (getLocked()) {
    sendToFocusedBox("bpastepic");
    return;
  }
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  t_jsurface *image = nullptr;
  // The clipboard object is asked only if it has the method, and image stays null otherwise. The
  // surface outlives the clipboard object and is destroyed here on every path that received one.
  if (clip && zgetfn(clip, gensym("getimage"))) object_method(clip, gensym("getimage"), &image);
  if (clip) object_free(clip);
  t_jpatchercontroller *c = controller_of(patcher);
  if (!image || !c) {
    if (image) jgraphics_surface_destroy(image);
    return;
  }
  t_rect visible{0, 0, 0, 0};
  object_method(view, gensym("getvisiblecanvasrect"), &visible);
  const t_rect r = pastePictureRect(visible, jgraphics_image_surface_get_width(image),
                                    jgraphics_image_surface_get_height(image));
  t_dictionary *entry = dictionary_new(), *box = dictionary_new();
  dictionary_appendsym(entry, gensym("qorclass"), gensym("fpic"));
  dictionary_appendstring(entry, gensym("text"), "@embed 1");
  t_atom rect[4];
  atom_setfloat(&rect[0], r.x), atom_setfloat(&rect[1], r.y), atom_setfloat(&rect[2], r.width);
  atom_setfloat(&rect[3], r.height);
  dictionary_appendatoms(entry, gensym("patching_rect"), 4, rect);
  // The controller expects the box description nested under a "box" key. Only the outer dictionary
  // is freed at the end.
  dictionary_appenddictionary(box, gensym("box"), (t_object *)entry);
  t_atom d;
  atom_setobj(&d, box);
  // Must be on before the boxes are made, so that jpatcher_getnewobjects can hand back the new one
  // to receive the image. It is switched off again below.
  jpatchercontroller_setkeepnewobjects(c, 1);
  jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_newobjects(c, 0, 1, &d);
  jpatchercontroller_setpatcherview(c, nullptr);
  t_qor_int count = 0;
  t_atom *made = nullptr;
  if (jpatcher_getnewobjects(patcher, &count, &made) == QOR_ERR_NONE && count > 0)
    if (t_object *o = jbox_get_object((t_object *)atom_getobj(made)))
      if (zgetfn(o, gensym("surfacebuffer"))) object_method(o, gensym("surfacebuffer"), image);
  sysmem_freeptr(made);
  jpatchercontroller_setkeepnewobjects(c, 0);
  jpatcher_endlognewobjects(patcher);
  object_free(box);
  jgraphics_surface_destroy(image);
}

void PatcherComponent::itemDropped(const juce::var &description, juce::Component *source, int x, int y) {
  const juce::Point<int> screen = localPointToGlobal(juce::Point<int>(x, y));
  double cx = 0, cy = 0;
  componentPositionToCanvas(this, x, y, cx, cy);
  // The drag object learns the screen position before the base class handles the drop, so it is
  // already there if the drop asks for it.
  if (t_object *drag = getDrag(description))
    object_method(drag, gensym("setglobalcoords"), (void *)(intptr_t)screen.x, (void *)(intptr_t)screen.y);
  qor_tool::DragRecipient::itemDropped(description, source, (int)cx, (int)cy);
}

void PatcherComponent::menu_pastefrom(const char *filename) {
  t_jpatchercontroller *c = controller_of(patcher);
  if (!c || !filename) return;
  double cx = 0, cy = 0;
  // The file lands at the last press, which is kept in world coordinates and therefore converted
  // first.
  worldToCanvas(downPoint.x, downPoint.y, cx, cy);
  jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_pastefileat(c, gensym(filename), cx, cy);
  jpatchercontroller_setpatcherview(c, nullptr);
}

}  // namespace qor_view
