// No editor windows are shown yet: files open in nothing, and new editors are
// the least text windows of jed_least.cpp.
#include "toolwindows/texteditor.h"

#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/jed.h"

// Does nothing, so a message buffer sent here opens no window and the buffer is left as it was.
void jed_binbuf(struct binbuf *) {}
void jed_openfile(const char *, short) {}

void jed_open(void) {
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  // A result of 0 means a file was chosen, with name and path filled in; any other result ends
  // here without opening anything.
  if (open_dialog(name, &path, &type, nullptr, 0) == 0) jed_openfile(name, path);
}

t_object *jed_new(t_qor_int, t_qor_int) {
  // The class has to be registered before object_new_typed looks it up by name.
  jed_initclass();
  return (t_object *)object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr);
}

namespace {

t_class *s_inspector_class = nullptr;
t_object *s_inspector = nullptr;

void *singleinspector_new(void) {
  // Hands back the live inspector if there is one, so repeated shows share a single object.
  if (s_inspector) return s_inspector;
  s_inspector = (t_object *)object_alloc(s_inspector_class);
  return s_inspector;
}

// Clearing the shared pointer makes the next show allocate anew instead of returning a freed
// object.
void singleinspector_free(t_object *x) {
  if (s_inspector == x) s_inspector = nullptr;
}

}  // namespace

t_object *singleinspector_show(void) {
  // The class pointer doubles as the "already registered" mark, so registration happens on the
  // first show.
  if (!s_inspector_class) {
    s_inspector_class = class_new("singleinspector", QOR_METHOD(singleinspector_new), QOR_METHOD(singleinspector_free),
                                  sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), s_inspector_class);
  }
  return (t_object *)object_new_typed(gensym("nobox"), gensym("singleinspector"), 0, nullptr);
}
