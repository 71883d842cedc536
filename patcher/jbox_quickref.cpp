/*
 * Builds a sorted text list of the attributes and messages an object offers, with an icon or null
 * beside each entry. object_obex_quickref_extended collects attributes first and messages after
 * them in two vectors, then copies what fits into the caller's arrays. Attributes are filtered and
 * sorted before each is turned into text; messages are taken from the class's message list, turned
 * into text and then sorted. The names and icons vectors must grow and shrink together, because an
 * entry and its icon are matched by index alone. The checkbox images are the only state kept
 * between calls.
 */
#include "patcher/jbox_quickref.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/vyx_binding.h"
#include "core/runtime/sysmem.h"
#include "patcher/refpage.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_surface.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// Gives null when the lookup fails (a nonzero result), when it is empty or when its first atom is
// not a symbol. The atoms are freed here; the symbol outlives them because it is interned.
t_symbol *attrattr_sym(t_object *obj, t_symbol *name, const char *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_symbol *s = nullptr;
  if (!object_attr_attr_getvalueof(obj, name, sym(key), &ac, &av) && ac > 0 && atom_gettype(av) == A_SYM)
    s = atom_getsym(av);
  sysmem_freeptr(av);
  return s;
}

t_jsurface *s_quickref_onicon = nullptr;
t_jsurface *s_quickref_officon = nullptr;

void read_checkbox_images() {
  static bool read = false;
  if (read) return;
  // Set before the lookup, so a failed attempt is not repeated and both images then stay null.
  read = true;
  short path = 0;
  if (path_sysnameinpath("interfaces", &path)) return;
  s_quickref_onicon = jgraphics_image_surface_create_referenced("oncheckbox.png", path);
  s_quickref_officon = jgraphics_image_surface_create_referenced("offcheckbox.png", path);
}

// The text of the enumerated value at the attribute's index, or empty.
std::string enum_text(t_object *obj, t_symbol *name) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  std::string out;
  t_qor_int index = object_attr_getlong(obj, name);
  // The attribute's value is an index into the enumvals atoms; the bounds check keeps a negative
  // or too large value from reading outside them.
  if (!object_attr_attr_getvalueof(obj, name, sym("enumvals"), &ac, &av) && index >= 0 && index < ac)
    out = atom_string(&av[index]);
  sysmem_freeptr(av);
  return out;
}

// Makes one line for an attribute. With icons on, a switch or colour shows its state through *icon
// and its text is just the name; otherwise type and value are written out as the flags and canget
// allow. *icon is left untouched in the second case, so the caller must set it to null first.
std::string attribute_text(t_object *obj, t_object *attr, t_symbol *name, t_qor_int flags, const char *indent,
                           t_jsurface **icon, bool canget, bool canset) {
  t_symbol *style = attrattr_sym(obj, name, "style");
  bool onoff = style == sym("onoff"), colour = style == sym("rgb") || style == sym("rgba");
  std::string text = std::string(indent) + name->s_name;
  if ((flags & QOR_QUICKREF_ICONS) && (onoff || colour)) {
    if (onoff) {
      read_checkbox_images();
      *icon = object_attr_getlong(obj, name) ? s_quickref_onicon : s_quickref_officon;
    } else {
      t_jrgba c{};
      object_attr_getjrgba(obj, name, &c);
      *icon = jbox_quickref_makecoloricon(c);
    }
  } else {
    if (flags & QOR_QUICKREF_TYPED) {
      text += std::string(" [") + attr2qortype(attr_gettype(attr))->s_name;
      t_qor_int size = (t_qor_int)(intptr_t)object_method(attr, sym("getsize"));
      // Sizes below 2 are shown as a single value: a float64 attribute gives " [float]" with size
      // 1 and " [float array[4]]" with size 4.
      text += size >= 2 ? " array[" + std::to_string(size) + "]]" : "]";
    }
    if (canget) {
      t_qor_int size = 0;
      char *value = nullptr;
      void *target = object_attr_gettarget(obj, name);
      // Zero means success here. The shift moves QOR_QUICKREF_TEXTFLAG (0x4) down to bit 0, so the
      // last argument is 0 or 1.
      if (!attr_gettext(attr, (t_object *)target, &size, &value, 4, 0x20, (flags >> 2) & 1) && value) {
        text += (flags & QOR_QUICKREF_TYPED) ? " (val = " : " (";
        text += value;
        t_symbol *type = attr_gettype(attr);
        // An index alone says little, so the matching enumvals entry is added: value 2 with the
        // values off, low and high gives " (2: high)".
        if ((type == sym("long") || type == sym("char")) && style == sym("enumindex")) {
          std::string e = enum_text(obj, name);
          if (!e.empty()) text += ": " + e;
        }
        text += ")";
      }
      sysmem_freeptr(value);
    }
  }
  // An attribute that can be both read and set gets no suffix.
  if (!(canget && canset)) text += canset ? " (set)" : " (get)";
  return text;
}

bool attr_flag(t_object *obj, t_symbol *name, const char *key) {
  return object_attr_attr_getlong(obj, name, sym(key)) != 0;
}

// Pushes a null icon for every name, spacer included, to keep the two vectors the same length.
void add_header(std::vector<t_symbol *> &names, std::vector<t_jsurface *> &icons, t_qor_int flags,
                const char *header) {
  if (flags & QOR_QUICKREF_SPACERS) {
    names.push_back(sym(""));
    icons.push_back(nullptr);
  }
  names.push_back(sym(header));
  icons.push_back(nullptr);
}

void list_attributes(t_object *obj, t_qor_int flags, const char *indent, std::vector<t_symbol *> &names,
                     std::vector<t_jsurface *> &icons) {
  t_qor_int n = 0;
  t_symbol **attrnames = nullptr;
  if (object_attr_getnames(obj, &n, &attrnames) || !attrnames) return;
  std::vector<t_symbol *> sorted(attrnames, attrnames + n);
  sysmem_freeptr(attrnames);
  // strcmp compares bytes, so capital letters sort before small ones.
  std::sort(sorted.begin(), sorted.end(),
            [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  size_t start = names.size();
  if (flags & QOR_QUICKREF_HEADERS) add_header(names, icons, flags, "Attributes:");
  // Marks the size after the header. If no attribute passes the filters, the size is still the
  // same at the end, and both vectors are cut back to `start`, which takes the header and its
  // spacer away again.
  size_t headed = names.size();
  for (t_symbol *name : sorted) {
    t_object *attr = object_attr_get(obj, name);
    if (!attr) continue;
    bool canget = object_attr_usercanget(obj, name) != 0, canset = object_attr_usercanset(obj, name) != 0;
    // Attributes users cannot set are listed only on request. The next two checks drop those
    // marked invisible or hidefromquickref, and box attributes unless they are asked for.
    if (!canset && !(flags & QOR_QUICKREF_UNSETTABLE)) continue;
    if (attr_flag(obj, name, "invisible") || attr_flag(obj, name, "hidefromquickref")) continue;
    if (attr_flag(obj, name, "jboxattr") && !(flags & QOR_QUICKREF_BOXATTRS)) continue;
    t_jsurface *icon = nullptr;
    names.push_back(sym(attribute_text(obj, attr, name, flags, indent, &icon, canget, canset).c_str()));
    icons.push_back(icon);
  }
  if (names.size() == headed) {
    names.resize(start);
    icons.resize(start);
  }
}

const char *argtype_word(char type) {
  switch (type) {
    case A_INT: return "int";
    case A_FLOAT: return "float";
    case A_SYM:
    case A_DEFSYM: return "symbol";
    case A_DEFINT: return "int [0]";
    case A_DEFFLOAT: return "float [0.0]";
    case A_GIMME: return "variable";
    default: return nullptr;
  }
}

// At most eight argument types are read, and a zero type ends them earlier. For example, A_INT
// then A_SYM for "set" gives "set [int, symbol]". A message without arguments keeps the trailing
// space, as in "bang ", so code that matches these texts must allow for it.
std::string message_text(const t_messlist *m, const char *indent) {
  std::string text = std::string(indent) + m->m_sym->s_name + " ";
  std::string args;
  for (int i = 0; i < 8 && m->m_type[i]; i++)
    if (const char *w = argtype_word(m->m_type[i])) args += (args.empty() ? "" : ", ") + std::string(w);
  if (m->m_type[0]) text += "[" + args + "]";
  return text;
}

std::vector<t_symbol *> message_entries(t_object *obj, const char *indent) {
  std::vector<t_symbol *> out;
  t_class *c = object_class(obj);
  if (!c) return out;
  t_linklist *list = nullptr;
  t_qor_int options = QOR_REFPAGE_INTERFACE | QOR_REFPAGE_STATE;
  // Objects of the vyx family also get their matrix messages listed.
  if (obex_vyx_isfamilyobject(obj)) options |= QOR_REFPAGE_MATRIX;
  object_refpage_messlist(c, obj, c->c_messlist, c->c_messcount, &list, options);
  if (!list) return out;
  for (t_qor_int i = 0, n = linklist_getsize(list); i < n; i++)
    out.push_back(sym(message_text((t_messlist *)linklist_getindex(list, i), indent).c_str()));
  // The entries are interned symbols by now, so they do not depend on the list.
  linklist_chuck(list);
  std::sort(out.begin(), out.end(), [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
  return out;
}

}  // namespace

// Folds the storage types into the two number types shown to users; other type symbols come back
// unchanged.
t_symbol *attr2qortype(t_symbol *type) {
  if (type == sym("char") || type == sym("long")) return sym("int");
  if (type == sym("float32") || type == sym("float64")) return sym("float");
  return type;
}

// Returns a new 12 by 12 surface that the caller owns, or null if none could be made.
t_jsurface *jbox_quickref_makecoloricon(t_jrgba c) {
  t_jsurface *s = jgraphics_image_surface_create(0, 12, 12);
  if (!s) return nullptr;
  t_jgraphics *g = jgraphics_create(s);
  if (c.alpha >= 1) {
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle(g, 0, 0, 12, 12);
    jgraphics_fill(g);
  } else {
    // A translucent colour is drawn as two triangles that meet on the diagonal: the upper left one
    // shows the colour at full strength, the lower right one with its real alpha.
    t_jrgba opaque = c;
    opaque.alpha = 1;
    jgraphics_set_source_jrgba(g, &opaque);
    jgraphics_move_to(g, 0, 0);
    jgraphics_line_to(g, 12, 0);
    jgraphics_line_to(g, 0, 12);
    jgraphics_close_path(g);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_move_to(g, 12, 0);
    jgraphics_line_to(g, 12, 12);
    jgraphics_line_to(g, 0, 12);
    jgraphics_close_path(g);
    jgraphics_fill(g);
  }
  jgraphics_destroy(g);
  return s;
}

// Appends from *count on, so several calls can fill one pair of arrays. Entries past
// QOR_QUICKREF_MAX are dropped: with *count at 500 and 20 entries, 12 are copied and *count ends
// at 512. icons may be null when only the names are wanted.
void object_obex_quickref_extended(t_object *obj, t_qor_int flags, t_qor_int *count, t_symbol **names,
                                   t_jsurface **icons) {
  if (!count || !names) return;
  // Clamped and stored before obj is checked, so a null object still leaves a valid count.
  t_qor_int start = std::clamp<t_qor_int>(*count, 0, QOR_QUICKREF_MAX);
  *count = start;
  if (!obj) return;
  const char *indent = (flags & QOR_QUICKREF_HEADERS) ? "    " : "";
  std::vector<t_symbol *> entries;
  std::vector<t_jsurface *> images;
  if (flags & QOR_QUICKREF_ATTRS) list_attributes(obj, flags, indent, entries, images);
  if (flags & QOR_QUICKREF_MESSAGES) {
    std::vector<t_symbol *> messages = message_entries(obj, indent);
    // Needs at least two free slots: with 510 entries so far the header is added, with 511 it is
    // not.
    if ((flags & QOR_QUICKREF_HEADERS) && start + (t_qor_int)entries.size() < QOR_QUICKREF_MAX - 1)
      add_header(entries, images, flags, "Messages:");
    for (t_symbol *m : messages) {
      entries.push_back(m);
      images.push_back(nullptr);
    }
  }
  for (size_t i = 0; i < entries.size() && *count < QOR_QUICKREF_MAX; i++, (*count)++) {
    names[*count] = entries[i];
    if (icons) icons[*count] = images[i];
  }
}
