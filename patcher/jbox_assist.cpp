// Assistance text: the held object's class speaks for itself when it can;
// otherwise the text is built from the box's description, scripting name,
// the inlet or outlet number and type, and the messages the class takes.
#include "patcher/jbox_assist.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "patcher/jbox.h"

namespace {

// Produces the text for one inlet or outlet of a box. assist_getstring looks for an "assist"
// method on the object in b_firstin; if there is one, its words go into a separate buffer and are
// appended to the text, otherwise fallback assembles a text from the helper functions. Writes into
// the caller's text are bounded by QOR_ASSIST_TEXT_SIZE, so a long result is cut short. Inlet and
// outlet numbers arrive counted from 0 and the built text shows them from 1.
void put(char *text, const std::string &s) { snprintf(text, QOR_ASSIST_TEXT_SIZE, "%s", s.c_str()); }

std::string name_part(t_jbox *b) {
  if (!b->b_varname || !*b->b_varname->s_name) return "";
  return std::string("(") + b->b_varname->s_name + ") ";
}

std::string type_part(t_symbol *type) { return type ? std::string("(") + type->s_name + ")" : ""; }

// A numbered inlet method: "in" or "ft" followed by a digit.
bool numbered_inlet_method(const char *name) {
  // "in1" and "ft2" match while "int" does not; the cast keeps isdigit defined for characters that
  // are negative as plain char.
  return (!strncmp(name, "in", 2) || !strncmp(name, "ft", 2)) && isdigit((unsigned char)name[2]);
}

std::string message_names(t_object *held) {
  t_class *c = object_class(held);
  std::string names;
  int count = 0;
  if (!c || !c->c_messlist) return names;
  // The walk passes over the first table entry and ends at the entry whose m_sym is null.
  for (t_messlist *m = c->c_messlist + 1; m->m_sym; m++) {
    const char *name = m->m_sym->s_name;
    if (m->m_type[0] == A_CANT || !strcmp(name, "preset") || numbered_inlet_method(name)) continue;
    if (count) names += ",";
    names += name;
    // Only listed names count towards the four; skipped entries do not.
    if (++count == 4) {
      names += "...";
      break;
    }
  }
  return names;
}

void fallback(t_jbox *b, t_object *held, t_qor_int kind, t_qor_int n, char *text) {
  // Emptied first, so a box without a description, or a kind that is neither inlet nor outlet,
  // yields an empty text.
  text[0] = 0;
  t_symbol *d = jbox_getdescription(b);
  if (!d || !*d->s_name) return;
  const std::string desc = d->s_name, name = name_part(b);
  if (kind == ASSIST_OUTLET) {
    auto *o = (t_outlet *)jbox_getoutlet(b, n);
    // For n = 1 this gives "desc (name) outlet 2 (type)"; name_part brings its own trailing space,
    // so an unnamed box leaves no double gap.
    put(text, desc + " " + name + "outlet " + std::to_string(n + 1) + " " + type_part(o ? o->type : nullptr));
  } else if (kind == ASSIST_INLET && n > 0) {
    auto *i = (t_inlet *)jbox_getinlet(b, n);
    put(text, desc + " " + name + "inlet " + std::to_string(n + 1) + " " + type_part(i ? i->type : nullptr));
  } else if (kind == ASSIST_INLET) {
    t_symbol *cls = object_classname(b);
    if (cls == gensym("jpatcher") || cls == gensym("patcher")) {
      put(text, desc + " " + name + "inlet 1");
      return;
    }
    const std::string messages = message_names(held);
    put(text, desc + " " + name + "inlet 1" + (messages.empty() ? "" : " (" + messages + ")"));
  }
}

}  // namespace

void jpatcher_assist(t_object *, void *, t_qor_int, t_qor_int, char *) {}

void assist_getstring(t_object *box, t_qor_int kind, t_qor_int n, char *text, char *info) {
  auto *b = (t_jbox *)box;
  t_object *held = b ? b->b_firstin : nullptr;
  if (!held || !text) return;
  if (method assist = zgetfn(held, gensym("assist"))) {
    t_symbol *d = jbox_getdescription(b);
    if (d && *d->s_name) {
      const bool named = b->b_varname && *b->b_varname->s_name;
      if (named) snprintf(text, QOR_ASSIST_TEXT_SIZE, "%s (%s): ", d->s_name, b->b_varname->s_name);
      else snprintf(text, QOR_ASSIST_TEXT_SIZE, "%s: ", d->s_name);
    }
    // The class writes into a buffer of its own, appended bounded.
    char words[QOR_ASSIST_CLASS_TEXT_SIZE] = "";
    dispatch_call<void, t_object *, t_object *, t_qor_int, t_qor_int, char *>(assist, held, box, kind, n, words);
    // Ends the string even if the class filled the whole buffer without a terminator.
    words[sizeof words - 1] = 0;
    const size_t used = strnlen(text, QOR_ASSIST_TEXT_SIZE - 1);
    snprintf(text + used, QOR_ASSIST_TEXT_SIZE - used, "%s", words);
    if (kind == ASSIST_INLET && info) {
      *info = 0;
      if (method inletinfo = zgetfn(held, gensym("inletinfo"))) 
        dispatch_call<void, t_object *, t_object *, t_qor_int, char *>(inletinfo, held, box, n, info);
    }
    return;
  }
  fallback(b, held, kind, n, text);
  if (info) *info = 0;
}
