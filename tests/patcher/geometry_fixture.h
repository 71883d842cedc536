// Geometry tests: documents of "doc_node" boxes with any rectangle, and a
// recording view with the lock, presentation and zoom attributes, a visible
// canvas rectangle, a next view, and a table of box layers per box.
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/runtime/sysmem.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_symbols.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/boxlayer.h"
#include "patcher_read_fixture.h"

namespace geo_test {

using namespace doc_test;

// layers and heard are pointers because object_alloc hands out plain memory and runs no C++
// constructors: make_view creates them and view_free deletes them. The object header must stay
// first, since &v->ob is passed around as the view.
struct view {
  t_object ob;
  char locked;
  char presentation;
  t_qor_int unlockedinteraction;
  double zoomfactor;
  double visible[4];
  t_object *next;
  std::map<std::pair<t_object *, t_symbol *>, t_object *> *layers;
  std::vector<std::string> *heard;
};

// Answers the same layer for the same box and name, and makes it on the first request. The view
// owns the layer. A failed creation isn't stored, so the next request tries again.
inline t_object *view_getboxlayer(view *v, t_object *box, t_symbol *name) {
  auto key = std::make_pair(box, name);
  auto it = v->layers->find(key);
  if (it != v->layers->end()) return it->second;
  t_atom a;
  atom_setsym(&a, name);
  auto *layer = (t_object *)object_new_typed(gensym("nobox"), gensym("boxlayer"), 1, &a);
  if (layer) (*v->layers)[key] = layer;
  return layer;
}

inline intptr_t view_invalidateboxlayer(view *v, t_object *box, t_symbol *name) {
  // Noted before the lookup, so heard also shows requests for layers that don't exist, which
  // answer -1.
  v->heard->push_back(std::string("invalidate ") + name->s_name);
  auto it = v->layers->find({box, name});
  if (it == v->layers->end()) return -1;
  object_method(it->second, gensym("invalidate"));
  return 0;
}

inline intptr_t view_invalidateallboxlayers(view *v, t_object *box) {
  v->heard->push_back("invalidate all");
  for (auto &e : *v->layers)
    if (e.first.first == box) object_method(e.second, gensym("invalidate"));
  return 0;
}

inline intptr_t view_removeboxlayer(view *v, t_object *box, t_symbol *name) {
  auto it = v->layers->find({box, name});
  if (it == v->layers->end()) return -1;
  object_free(it->second);
  // The entry must go together with the layer; left in the map, it would be freed a second time by
  // view_free.
  v->layers->erase(it);
  return 0;
}

// The layers are freed before the map that lists them. The boxes are only keys here and aren't
// touched.
inline void view_free(view *v) {
  for (auto &e : *v->layers) object_free(e.second);
  delete v->layers;
  delete v->heard;
}

inline t_class *view_class() {
  // The class is built and registered on the first call and shared by all later ones. view_free is
  // its free method, so object_free on a view also releases the layers and both containers.
  static t_class *c = [] {
    t_class *k = class_new("geotest_view", nullptr, M(view_free), sizeof(view), nullptr, 0);
    class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(view, locked)));
    class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(view, presentation)));
    class_addattr(k, attr_offset_new("unlockedinteraction", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(view, unlockedinteraction)));
    class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(view, zoomfactor)));
    class_addattr(k, attr_offset_array_new("visiblecanvasrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(view, visible)));
    class_addattr(k, attr_offset_new("nextview", gensym("object"), 0, nullptr, nullptr, offsetof(view, next)));
    class_addmethod(k, M(view_getboxlayer), "getboxlayer", A_CANT, 0);
    class_addmethod(k, M(view_invalidateboxlayer), "invalidateboxlayer", A_CANT, 0);
    class_addmethod(k, M(view_invalidateallboxlayers), "invalidateallboxlayers", A_CANT, 0);
    class_addmethod(k, M(view_removeboxlayer), "removeboxlayer", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// A view of p (linked into it when p is given), unlocked, zoom 1, showing 0 0 1000 1000.
inline view *make_view(t_jpatcher *p) {
  // Sets each field of the view itself and links it last, so the patcher never gets a view whose
  // map is not there yet.
  auto *v = (view *)object_alloc(view_class());
  v->locked = v->presentation = 0;
  v->unlockedinteraction = 0;
  v->zoomfactor = 1;
  v->visible[0] = v->visible[1] = 0;
  v->visible[2] = v->visible[3] = 1000;
  v->next = nullptr;
  v->layers = new std::map<std::pair<t_object *, t_symbol *>, t_object *>;
  v->heard = new std::vector<std::string>;
  if (p) jpatcher_linkview(p, &v->ob);
  return v;
}

// A "doc_node" entry with a rectangle and extra keys.
inline std::string nbox(const std::string &id, double x, double y, double w, double h,
                        const std::string &extra = "") {
  char rect[160];
  // %g keeps six significant digits, so a coordinate such as 1234567 would be written as
  // 1.23457e+06. At 13 characters or fewer for each finite number, the buffer has ample room.
  snprintf(rect, sizeof rect, "[%g,%g,%g,%g]", x, y, w, h);
  // The same rectangle is used for patching and presentation, so a test gets equal geometry in
  // either mode. id and extra go in unescaped.
  return "{\"box\":{\"qorclass\":\"doc_node\",\"id\":\"" + id + "\",\"patching_rect\":" + rect +
         ",\"presentation_rect\":" + rect + (extra.empty() ? "" : "," + extra) + "}}";
}

inline t_atom obj_atom(t_object *o) {
  t_atom a;
  atom_setobj(&a, o);
  return a;
}

// A null box reads as "none", so a search that found nothing can be compared like any other
// answer. Anything else must really be a t_jbox, because the cast isn't checked.
inline std::string id_of(t_object *box) { return box ? ((t_jbox *)box)->b_id->s_name : "none"; }

inline std::vector<std::string> ids(long n, t_atom *atoms) {
  std::vector<std::string> out;
  // Empty atoms stay in the result as "none", so positions in it match positions in the array.
  for (long i = 0; i < n; i++) out.push_back(id_of(atom_getobj(&atoms[i]) ? (t_object *)atom_getobj(&atoms[i]) : nullptr));
  return out;
}

class GeoTest : public DocTest {
 protected:
  // Views go first, each unlinked while its patcher still exists, and the patchers after them. A
  // view made without a patcher was never linked and is only freed.
  void TearDown() override {
    for (auto &e : views_) {
      if (e.first) jpatcher_unlinkview(e.first, &e.second->ob);
      object_free(e.second);
    }
    views_.clear();
    for (t_jpatcher *p : patchers_) object_free(p);
    patchers_.clear();
  }
  // The fixture frees the patcher, so a test must not. If the document can't be read the answer is
  // null and nothing is recorded.
  t_jpatcher *doc(const std::vector<std::string> &boxes, const std::vector<std::string> &lines = {},
                  const std::string &extra = "") {
    t_jpatcher *p = patcher_from_json(document(boxes, lines, extra));
    if (p) patchers_.push_back(p);
    return p;
  }
  view *viewof(t_jpatcher *p) {
    view *v = make_view(p);
    views_.push_back({p, v});  // freed before the patchers
    return v;
  }
  // Within these tests this name hides the box() of doc_test that builds document entries; nbox
  // takes that part here.
  t_object *box(t_jpatcher *p, const char *id) { return box_by_id(p, id); }

  std::vector<t_jpatcher *> patchers_;
  std::vector<std::pair<t_jpatcher *, view *>> views_;
};

}  // namespace geo_test
