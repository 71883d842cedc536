// The mouse pointer: position, the object under it, and cursors set on the
// components of views and boxes.
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jdesktop_juce.h"
#include "core/objects/attr_typed.h"
#include "graphics/graphics_hooks.h"
#include "graphics/jgraphics_juce.h"

namespace {

juce::Component *component_from(t_object *view, const char *message, t_object *box) {
  juce::Component *c = nullptr;
  if (box) object_method(view, gensym(message), box, &c);
  else object_method(view, gensym(message), &c);
  return c;
}

// Sets the cursor where the view and box say (see jmouse_setcursor).
void place_cursor(t_object *view, t_object *box, const juce::MouseCursor &cursor) {
  if (box && view) {
    if (juce::Component *c = component_from(view, "boxcomponent", box)) c->setMouseCursor(cursor);
  } else if (box) {
    t_object *patcher = (t_object *)object_attr_getobj(box, gensym("patcher"));
    for (t_object *v = patcher ? (t_object *)object_attr_getobj(patcher, gensym("firstview")) : nullptr; v;
         v = (t_object *)object_attr_getobj(v, gensym("nextview")))
      if (juce::Component *c = component_from(v, "boxcomponent", box)) c->setMouseCursor(cursor);
  } else if (view) {
    if (juce::Component *c = component_from(view, "patchercontentcomponent", nullptr)) {
      c->setMouseCursor(cursor);
      if (jdesktop_has_display()) juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }
  }
}

void move_pointer(int x, int y) {
  if (jdesktop_has_display()) juce::Desktop::setMousePosition(juce::Point<int>(x, y));
}

}  // namespace

// The view writes the screen point into two 32-bit integers; the canvas
// point travels by address, as doubles do in direct calls.
bool jdesktop_canvastoscreen(t_object *view, double cx, double cy, int *sx, int *sy) {
  if (!view) return false;
  int32_t x = 0, y = 0;
  object_method(view, gensym("canvastoscreen"), &cx, &cy, &x, &y);
  if (sx) *sx = x;
  if (sy) *sy = y;
  return true;
}

juce::MouseCursor::StandardCursorType jmouse_standardcursor(t_qor_int type) {
  if (type < JMOUSE_CURSOR_NONE || type > JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER) type = JMOUSE_CURSOR_ARROW;
  // The toolkit's list begins with the parent's cursor, then follows ours.
  return (juce::MouseCursor::StandardCursorType)(juce::MouseCursor::NoCursor + type);
}

juce::MouseCursor jmouse_cursor_for_type(t_qor_int type) { return juce::MouseCursor(jmouse_standardcursor(type)); }

void jmouse_getposition_global(int32_t *px, int32_t *py) {
  juce::Point<int> p;
  if (jdesktop_has_display()) p = juce::Desktop::getMousePosition();
  if (px) *px = p.x;
  if (py) *py = p.y;
}

void jmouse_setposition_global(double px, double py) { move_pointer((int)px, (int)py); }

void jmouse_setposition_view(t_object *view, double cx, double cy) {
  int x, y;
  if (jdesktop_canvastoscreen(view, cx, cy, &x, &y)) move_pointer(x, y);
}

void jmouse_setposition_box(t_object *view, t_object *box, double bx, double by) {
  if (!view || !box) return;
  t_rect r = {0, 0, 0, 0};
  graphicshook_box_rect_for_view(box, view, &r);
  jmouse_setposition_view(view, r.x + bx, r.y + by);
}

// Box and patcher components belong to the patcher view, which is not built
// yet: no component is known as one, so nothing is found under the pointer.
t_object *jmouse_getobject(void) {
  const t_qor_graphicshooks *h = qor_graphicshooks();
  return h->object_under_mouse ? h->object_under_mouse() : nullptr;
}

void jmouse_setcursor(t_object *view, t_object *box, t_qor_int type) {
  place_cursor(view, box, jmouse_cursor_for_type(type));
}

void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *surface, int32_t hotx, int32_t hoty) {
  if (!surface) return;
  const juce::Image image = jgraphics_image_from_surface(surface);
  if (!image.isValid()) return;
  place_cursor(view, box, juce::MouseCursor(image, hotx, hoty));
}
