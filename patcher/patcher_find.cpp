// Finding boxes by text: comparisons in 2,048-byte buffers, lowered unless
// case-sensitive, whole or contained.
#include "patcher/patcher_find.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_hierarchy.h"
#include "patcher/patcher_traverse.h"

namespace {

// Searches a patcher tree for boxes whose class name, text or scripting name matches a string.
// jpatcher_find prepares the string once, then has jpatcher_iterate hand each box to
// jpatcher_find_cb with a find_state that carries the settings and gathers the hits. Hits directly
// in the searched patcher are kept as boxes, those deeper down only as a count per patcher, and
// both are copied into new atom arrays at the end.
constexpr size_t k_find_buffer = 2048;

struct find_state {
  t_jpatcher *top;
  t_qor_int flags;
  std::string needle;
  std::vector<t_object *> boxes;
  std::vector<std::pair<t_jpatcher *, t_qor_int>> patchers;
  // The text fields' "getptr", looked up once per class.
  t_class *fieldclass = nullptr;
  method getptr = nullptr;
};

// The string cut to 2,047 characters, lowered unless case-sensitive.
std::string prepared(const char *s, t_qor_int flags) {
  // The limit is the same as in matches, where one byte of the buffer is kept for the closing
  // zero, so both sides are cut alike.
  std::string t(s ? s : "", 0, k_find_buffer - 1);
  if (!(flags & JPATCHER_FIND_CASESENSITIVE))
    for (char &ch : t) ch = (char)tolower((unsigned char)ch);
  return t;
}

// The candidate is prepared in a buffer of the search: no allocation per box.
bool matches(const find_state &st, const char *s) {
  char t[k_find_buffer];
  size_t n = 0;
  const bool lower = !(st.flags & JPATCHER_FIND_CASESENSITIVE);
  for (; s[n] && n < k_find_buffer - 1; n++) t[n] = lower ? (char)tolower((unsigned char)s[n]) : s[n];
  t[n] = 0;
  // Needle "met" is contained in "metro", but as a whole it fails, since 5 characters are not 3.
  if (st.flags & JPATCHER_FIND_WHOLE) return n == st.needle.size() && memcmp(t, st.needle.data(), n) == 0;
  return strstr(t, st.needle.c_str()) != nullptr;
}

const char *field_text(find_state &st, t_object *tf) {
  t_class *c = object_class(tf);
  // Neighbouring boxes often share a field class. A null method is remembered as well, so a class
  // without "getptr" is not looked up again for each box.
  if (c != st.fieldclass) {
    st.fieldclass = c;
    st.getptr = zgetfn(tf, gensym("getptr"));
  }
  return st.getptr ? dispatch_call<const char *, t_object *>(st.getptr, tf) : nullptr;
}

// The kinds are tried in turn and the first match decides; with none of the three flags set no box
// matches.
bool box_matches(find_state &st, t_object *box) {
  t_jbox *b = jpatcher_asbox(box);
  if (st.flags & JPATCHER_FIND_CLASS) {
    // The object held by the box gives the class name; the box's own class counts only when it
    // holds none.
    t_object *held = b->b_firstin;
    if (matches(st, object_classname(held ? held : box)->s_name)) return true;
  }
  if (st.flags & JPATCHER_FIND_TEXT) {
    if (t_object *tf = b->b_textfield) {
      const char *text = field_text(st, tf);
      if (text && matches(st, text)) return true;
    }
  }
  if (st.flags & JPATCHER_FIND_VARNAME) {
    t_symbol *name = b->b_varname;
    if (name && name->s_name[0] && matches(st, name->s_name)) return true;
  }
  return false;
}

}  // namespace

t_qor_int jpatcher_find_cb(void *arg, t_object *box) {
  find_state &st = *(find_state *)arg;
  if (!box || !box_matches(st, box)) return 0;
  t_jpatcher *in = (t_jpatcher *)jbox_get_patcher(box);
  if (in == st.top) {
    st.boxes.push_back(box);
    return 0;
  }
  // Patchers stay in the order of their first hit.
  for (auto &pc : st.patchers)
    if (pc.first == in) {
      pc.second++;
      return 0;
    }
  st.patchers.push_back({in, 1});
  return 0;
}

t_qor_err jpatcher_find(t_jpatcher *x, const char *text, t_qor_int flags, long *count, t_atom **ids,
                        long *pcount, t_atom **pairs) {
  if (!x || !text || !count || !ids || !pcount || !pairs) return QOR_ERR_GENERIC;
  *count = *pcount = 0;
  *ids = *pairs = nullptr;
  if (!text[0]) return QOR_ERR_NONE;
  find_state st{x, flags, prepared(text, flags), {}, {}};
  st.boxes.reserve(4);
  st.patchers.reserve(4);
  t_object *stopped = nullptr;
  jpatcher_iterate(x, jpatcher_find_cb, &st, JPATCHER_ITERATE_SUBPATCHERS | JPATCHER_ITERATE_BOXES, &stopped);
  if (!st.boxes.empty()) {
    *ids = (t_atom *)sysmem_newptr((long)(st.boxes.size() * sizeof(t_atom)));
    // When memory runs out the count stays 0 and the pointer null, though the call still returns
    // no error.
    if (*ids) {
      for (size_t i = 0; i < st.boxes.size(); i++) atom_setsym(&(*ids)[i], jpatcher_asbox(st.boxes[i])->b_id);
      *count = (long)st.boxes.size();
    }
  }
  if (!st.patchers.empty()) {
    *pairs = (t_atom *)sysmem_newptr((long)(st.patchers.size() * 2 * sizeof(t_atom)));
    if (*pairs) {
      for (size_t i = 0; i < st.patchers.size(); i++) {
        // Each patcher takes two atoms, its id and its count: hits of 3 and 1 in two patchers give
        // four atoms and a *pcount of 2.
        atom_setsym(&(*pairs)[2 * i], jpatcher_getpatcherid(st.patchers[i].first));
        atom_setlong(&(*pairs)[2 * i + 1], st.patchers[i].second);
      }
      *pcount = (long)st.patchers.size();
    }
  }
  return QOR_ERR_NONE;
}

void jpatcher_find_initclass(void) {
  if (t_class *c = jpatcher_class()) class_addmethod(c, QOR_METHOD(jpatcher_find), "find", A_CANT, 0);
}
