// Box names: the scripting name, class names, description and help name, and
// the box-level messages forwarded to the held object.
#include <cstdio>
#include "core/objects/dispatch.h"
#include <cstring>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atombuf.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "patcher/boxids.h"
#include "patcher/help.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_private.h"

namespace {

// Candidate scripting names are built in 512 bytes.
constexpr size_t k_namesize = 512;

// The next candidate after `last`: a trailing "[...]" removed, "[n]" added.
bool next_candidate(const char *last, long counter, char *out) {
  // The candidate is built on a copy, so a numbered name is renumbered instead of stacked:
  // "osc[3]" with counter 4 gives "osc[4]", not "osc[3][4]". A name that ends in ']' without any
  // '[' keeps its whole text.
  std::string base = last;
  if (!base.empty() && base.back() == ']') {
    size_t open = base.rfind('[');
    if (open != std::string::npos) base.erase(open);
  }
  // snprintf returns the length the full text needs, so 512 or more means the candidate was cut
  // short and must not be used as a name.
  int n = snprintf(out, k_namesize, "%s[%ld]", base.c_str(), counter);
  return n > 0 && (size_t)n < k_namesize;
}

}  // namespace

// Symbols are interned, so names are compared by pointer. A null name counts as the empty one,
// which clears the name and skips the search for a clash. Setting the name the box already has
// raises no notices. If another box in the patcher holds the name, a numbered variant is stored
// instead, so callers must read b_varname to learn the result.
t_qor_err jbox_setname(t_jbox *x, t_symbol *name) {
  if (!x) return QOR_ERR_GENERIC;
  const jbox_symbols &s = jbox_sym();
  if (!name) name = s.empty;
  if (name == x->b_varname) return QOR_ERR_NONE;
  t_object *p = x->b_patcher;
  t_symbol *chosen = name;
  if (p && name != s.empty) {
    t_object *holder = jpatcher_getnamedbox(p, name);
    if (holder && holder != (t_object *)x) {
      char text[k_namesize];
      const char *last = name->s_name;
      // Declared outside the loop because `last` points into it from one round to the next.
      std::string keep;
      // With "osc" and "osc[1]" both taken, counter 1 fails and counter 2 gives "osc[2]". Counting
      // starts at 1 whatever number the requested name carries, so a taken "osc[5]" tries "osc[1]"
      // first.
      for (long counter = 1;; counter++) {
        if (!next_candidate(last, counter, text)) {
          object_error((t_object *)x, "scripting name too long: %.64s...", name->s_name);
          return QOR_ERR_GENERIC;
        }
        t_symbol *candidate = gensym(text);
        t_object *owner = jpatcher_getnamedbox(p, candidate);
        // The box already holds this variant, so it keeps its name, with no notices and no name
        // change passed to the patcher.
        if (owner == (t_object *)x) return QOR_ERR_NONE;
        if (!owner) {
          chosen = candidate;
          break;
        }
        keep = text;
        last = keep.c_str();
      }
      jpatcher_appendnamechange(p, name, chosen);
    } else if (holder == (t_object *)x) {
      chosen = name;
    }
  }
  // This notice goes out while b_varname still holds the old name, and the second one once the new
  // name is in place. Swapping these steps would show listeners the wrong name.
  if (x->b_varname && x->b_varname != s.empty) jbox_notice(x, s.varname_unset);
  x->b_varname = chosen;
  jbox_notice(x, s.varname_set);
  return QOR_ERR_NONE;
}

// A missing or non-symbol value clears the name instead of failing.
t_qor_err jbox_attr_set_varname(t_jbox *x, t_object *, t_qor_int ac, t_atom *av) {
  if (!x) return QOR_ERR_GENERIC;
  t_symbol *name = (ac >= 1 && av && av->a_type == A_SYM) ? av->a_w.w_sym : jbox_sym().empty;
  return jbox_setname(x, name);
}

// A box that holds nothing stands for itself, so the class lookups below then answer with the
// box's own class.
t_object *jbox_getobject(t_jbox *x) {
  if (!x) return nullptr;
  return x->b_firstin ? x->b_firstin : (t_object *)x;
}

t_symbol *jbox_getclassname(t_jbox *x) {
  if (!x) return jbox_sym().empty;
  return object_classname(jbox_getobject(x));
}

t_symbol *jbox_getclassfilename(t_jbox *x) {
  if (!x) return jbox_sym().empty;
  t_class *c = object_class(jbox_getobject(x));
  return (c && c->c_filename) ? c->c_filename : jbox_sym().empty;
}

// Starts from the class name and refines it where that says too little: for a file name with an
// object count above 1, for patchers, and for jbogus objects.
t_symbol *jbox_getdescription(t_jbox *x) {
  const jbox_symbols &s = jbox_sym();
  if (!x) return s.empty;
  t_symbol *name = jbox_getclassname(x);
  t_object *held = x->b_firstin;
  t_symbol *file = jbox_getclassfilename(x);
  if (file != s.empty && nametab_objectcount(file->s_name) > 1) {
    if (method helpname = held ? zgetfn(held, s.helpname) : nullptr) {
      // The buffer starts empty, so a helpname method that writes nothing leaves the class name in
      // use.
      char buf[256] = "";
      dispatch_call<void, t_object *, char *>(helpname, held, buf);
      if (*buf) name = gensym(buf);
    } else if (x->b_binbuf) {
      t_atom a;
      if (atombuf_firstatom(x->b_binbuf, &a) && a.a_type == A_SYM) name = a.a_w.w_sym;
    }
  }
  if (name == s.jpatcher) {
    std::string text = object_classname(x) == s.bpatcher ? "bpatcher - " : "patcher - ";
    t_symbol *f = held ? object_attr_getsym(held, s.filename) : nullptr;
    // The file name is preferred and the name attribute is the fallback. If neither gives any
    // text, the result is the bare prefix, such as "patcher - ".
    if (!f || f == s.empty) f = held ? object_attr_getsym(held, s.name) : nullptr;
    if (f) text += f->s_name;
    return gensym(text.c_str());
  }
  if (name == s.jbogus && held) {
    if (method helpname = zgetfn(held, s.helpname)) {
      char buf[256] = "";
      dispatch_call<void, t_object *, char *>(helpname, held, buf);
      if (*buf) return gensym(buf);
    }
  }
  return name;
}

t_symbol *jbox_uniqueboxname(t_jbox *x) {
  if (!x || !x->b_patcher) return jbox_sym().empty;
  return jpatcher_uniqueboxname(x->b_patcher, jbox_getclassname(x));
}

// The text comes from one of three places: the description for the box name space, else the first
// word of the text field, else the class name. The snprintf calls cut the text to size - 1
// characters.
void jbox_get_helpname_for_namespace(t_jbox *x, t_symbol *name_space, char *buf, t_qor_int size) {
  const jbox_symbols &s = jbox_sym();
  if (!x || !buf || size <= 0) return;
  buf[0] = 0;
  t_object *held = x->b_firstin;
  if (name_space == s.box) {
    if (held && object_classname(held) == s.jpatcher) {
      object_method(held, s.helpname, buf);
      return;
    }
    snprintf(buf, (size_t)size, "%s", jbox_getdescription(x)->s_name);
    return;
  }
  if (x->b_textfield) {
    const char *text = (const char *)object_method(x->b_textfield, gensym("getptr"));
    snprintf(buf, (size_t)size, "%s", text ? text : "");
    // Only the word before the first space is kept: "metro 500" becomes "metro".
    if (char *blank = strchr(buf, ' ')) *blank = 0;
    return;
  }
  snprintf(buf, (size_t)size, "%s", jbox_getclassname(x)->s_name);
}

// Answers 1 only for a newobj box whose text field has null or empty text; a box of another class
// or without a text field gives 0.
t_qor_int jbox_is_empty_newobj(t_jbox *x) {
  if (!x || object_classname(x) != jbox_sym().newobj || !x->b_textfield) return 0;
  char *text = nullptr;
  long size = 0;
  object_method(x->b_textfield, jbox_sym().gettextptr, &text, &size);
  return (!text || !*text) ? 1 : 0;
}

// ---- Forwarded messages ------------------------------------------------------------

t_qor_err jbox_message(t_jbox *x, t_symbol *, long argc, t_atom *argv) {
  t_symbol *sel = nullptr;
  t_qor_err err = atom_arg_getsym(&sel, 0, argc, argv);
  if (err != QOR_ERR_NONE) return err;
  if (argv[0].a_type != A_SYM) return QOR_ERR_GENERIC;  // no selector to send
  // The first atom is the selector and the rest are its arguments: "set 5 6" arrives with argc 3
  // and is sent as set with two atoms. A box that holds nothing drops the message and still
  // reports success.
  if (x && x->b_firstin && sel) typedmess(x->b_firstin, sel, argc - 1, argv + 1);
  return QOR_ERR_NONE;
}

// No help or reference window opens in this edition.
t_qor_err jbox_help(t_jbox *x, t_symbol *s, long, t_atom *) {
  if (!x) return QOR_ERR_NONE;
  if (s == gensym("reference")) object_openrefpage(jbox_getobject(x));
  else object_openhelp(jbox_getobject(x));
  return QOR_ERR_NONE;
}
t_qor_err jbox_openquery(t_jbox *, t_symbol *, long, t_atom *) { return QOR_ERR_NONE; }

t_qor_err jbox_subpatcher(t_jbox *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (!rv) return QOR_ERR_GENERIC;
  // Set before the checks below, so that each later exit leaves a defined answer in rv.
  atom_setobj(rv, nullptr);
  t_object *held = x ? x->b_firstin : nullptr;
  if (!held || held == (t_object *)x) return QOR_ERR_NONE;
  t_qor_int index = argc >= 1 && argv ? atom_getlong(argv) : 0;
  if (method m = zgetfn(held, jbox_sym().subpatcher))
    atom_setobj(rv, dispatch_call<void *, t_object *, t_qor_int, void *>(m, held, index, nullptr));
  return QOR_ERR_NONE;
}

// The answer is 1 when the held object's class has a method for the symbol in the first atom. No
// held object or no symbol there gives 0, not an error.
t_qor_err jbox_understands(t_jbox *x, t_symbol *, long argc, t_atom *argv, t_atom *rv) {
  if (!rv) return QOR_ERR_GENERIC;
  atom_setlong(rv, 0);
  t_object *held = x ? x->b_firstin : nullptr;
  if (!held || argc < 1 || !argv || argv->a_type != A_SYM) return QOR_ERR_NONE;
  atom_setlong(rv, zgetfn(held, argv->a_w.w_sym) ? 1 : 0);
  return QOR_ERR_NONE;
}

// Passes the held object's own answer back; null also stands for no held object or no pupdate
// method.
void *jbox_bpupdate(t_jbox *x, void *arg) {
  t_object *held = x ? x->b_firstin : nullptr;
  if (!held) return nullptr;
  method m = zgetfn(held, gensym("pupdate"));
  return m ? dispatch_call<void *, t_object *, void *>(m, held, arg) : nullptr;
}

void jbox_dump(t_jbox *x) {
  if (!x) return;
  post("jbox: varname=[%s] qorclass=[%s] background=[%d]", x->b_varname ? x->b_varname->s_name : "",
       jbox_getclassname(x)->s_name, (int)x->b_background);
}
