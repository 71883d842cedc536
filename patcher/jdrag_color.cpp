// Colour drags: one shared drag per 8-bit colour, made on first use and kept
// until quit, whose one item is a `colordrag` object of role "color".
#include <stddef.h>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_color.h"
#include "patcher/jdrag_private.h"

namespace {

// Turns a colour into the description text of a drag that carries it. The text of the 8-bit colour
// is the key into a table of drags: a known key answers the drag already made, a new one makes an
// item holding the colour, puts a drag around it and stores that drag. The item remembers its key,
// so freeing it takes the entry out of the table again.
struct t_colordrag {
  t_object ob;
  t_symbol *dragrole;
  double color[4];
  t_symbol *key;
};

t_class *s_colordrag_class;
t_hashtab *s_cache;

void colordrag_free(t_colordrag *x) {
  if (s_cache && x->key) hashtab_chuckkey(s_cache, x->key);
}

void colordrag_initclass() {
  // The class and the table are made together on the first call, so the class pointer stands guard
  // for both.
  if (s_colordrag_class) return;
  t_class *c = class_new("colordrag", nullptr, QOR_METHOD(colordrag_free), sizeof(t_colordrag), nullptr, 0);
  class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_colordrag, dragrole)));
  class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, QOR_METHOD(jgraphics_attr_setrgba),
                                         0, offsetof(t_colordrag, color)));
  class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
  class_register(gensym("nobox"), c);
  s_colordrag_class = c;
  s_cache = hashtab_new(0);
  hashtab_flags(s_cache, QOR_HOLD_REF);
}

}  // namespace

const char *jdrag_color_tostring(double red, double green, double blue, double alpha) {
  colordrag_initclass();
  const t_jrgba rgba = {red, green, blue, alpha};
  // Near colours meet in one key: red 0.2 and red 0.2001 both come to 51 of 255, so the shared
  // item keeps the exact components of whoever asked first.
  t_symbol *key = gensym(juce_color_from_jrgba(&rgba).toString().toRawUTF8());
  t_object *drag = nullptr;
  if (hashtab_lookup(s_cache, key, &drag) != QOR_ERR_NONE || !drag) {
    auto *item = (t_colordrag *)object_alloc(s_colordrag_class);
    if (!item) return nullptr;
    item->dragrole = gensym("color");
    item->color[0] = red;
    item->color[1] = green;
    item->color[2] = blue;
    item->color[3] = alpha;
    item->key = key;
    drag = jdrag_new();
    if (!drag) {
      object_free(item);
      return nullptr;
    }
    jdrag_addsource(drag, &item->ob, nullptr);
    hashtab_store(s_cache, key, drag);
  }
  return jdrag_tostring(drag);
}
