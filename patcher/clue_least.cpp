// The clue texts: the table of the clue file "qorclues.json" in the
// "interfaces" folder, and the remembered heading, text and user-text flag
// (the window that shows them is not built yet).
#include "patcher/clue.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"

namespace {

using t_clue = std::pair<t_symbol *, t_symbol *>;  // headline, text
using t_classclues = std::unordered_map<t_symbol *, t_clue>;

// Guards the heading, text, flag and clue table, but not the class and instance pointers below.
// The mutex is not recursive, so a function must let go of it before calling another that locks.
std::mutex s_lock;
std::string s_heading;
std::string s_text;
t_qor_int s_isusertext = 0;
// Means that a read was tried, not that it found a file.
bool s_read = false;
std::unordered_map<t_symbol *, t_classclues> s_classtab;

struct t_jclue {
  t_object ob;
  t_symbol *text;
};
t_class *s_clueclass = nullptr;
t_jclue *s_instance = nullptr;

// A missing key becomes the empty symbol, so a stored clue has no null headline or text.
t_symbol *sym_or_empty(t_dictionary *d, const char *key) {
  t_symbol *s = nullptr;
  if (dictionary_getsym(d, gensym(key), &s) || !s) return gensym("");
  return s;
}

// The class name is checked as well as the atom type, because the callers cast the object to
// t_dictionary.
bool is_dictionary(const t_atom *a) {
  return atom_gettype(a) == A_OBJ && atom_getobj(a) && object_classname(atom_getobj(a)) == gensym("dictionary");
}

// Builds the table of one class. Elements without an "id" are skipped, and when an id occurs twice
// the later element wins.
void read_class(t_dictionary *entry) {
  t_classclues clues;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(entry, gensym("elements"), &ac, &av) == 0) {
    for (t_qor_int i = 0; i < ac; i++) {
      if (!is_dictionary(&av[i])) continue;
      auto *element = (t_dictionary *)atom_getobj(&av[i]);
      t_symbol *id = nullptr;
      if (dictionary_getsym(element, gensym("id"), &id) || !id) continue;
      clues[id] = {sym_or_empty(element, "head"), sym_or_empty(element, "text")};
    }
  }
  // Replaces rather than merges: if the file lists a class twice, only the elements of the later
  // entry remain.
  s_classtab[sym_or_empty(entry, "class")] = std::move(clues);
}

// The caller holds s_lock. The path and file calls answer nonzero on failure, and any failure
// returns with the table as it was.
void read_clue_file() {
  short folder = 0;
  t_fileinfo info;
  if (path_sysnameinpath("interfaces", &folder) || path_fileinfo("qorclues.json", folder, &info)) return;
  t_dictionary *d = nullptr;
  if (dictionary_read("qorclues.json", folder, &d) || !d) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, gensym("clues"), &ac, &av) == 0)
    for (t_qor_int i = 0; i < ac; i++)
      if (is_dictionary(&av[i])) read_class((t_dictionary *)atom_getobj(&av[i]));
  // The table keeps symbols only, which outlive the dictionary, so the whole tree can go now.
  object_free(d);
}

}  // namespace

void jclue_initclass(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  // Cleared before reading, so a reload that finds no file leaves an empty table instead of old
  // clues.
  s_classtab.clear();
  read_clue_file();
  // Set even when the file could not be read; otherwise jclue_getmessage would call itself without
  // end.
  s_read = true;
}

t_qor_err jclue_getmessage(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text) {
  {
    // The inner block releases the lock before jclue_initclass takes it again below.
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_read) {
      auto c = s_classtab.find(classname);
      if (c == s_classtab.end()) return QOR_ERR_GENERIC;
      auto e = c->second.find(element);
      if (e == c->second.end()) return QOR_ERR_GENERIC;
      if (headline) *headline = e->second.first;
      if (text) *text = e->second.second;
      return QOR_ERR_NONE;
    }
  }
  jclue_initclass();
  // Goes one level deep at most, since s_read is now true and the second call returns from the
  // block above.
  return jclue_getmessage(classname, element, headline, text);
}

void jclue_writetext(t_qor_int which, const char *heading, const char *text) {
  {
    std::lock_guard<std::mutex> hold(s_lock);
    // A negative value keeps the flag: after a user text (1), jclue_clear passes -1, so the texts
    // are emptied but jclue_isusertext still answers 1.
    if (which >= 0) s_isusertext = which;
    s_heading = heading ? heading : "";
    s_text = text ? text : "";
  }
  // Done outside the lock, because a client notified of the change may ask for jclue_gettext,
  // which locks too.
  if (s_instance) object_attr_setsym(s_instance, gensym("text"), gensym(text ? text : ""));
}

t_object *jclue_getinstance(void) {
  if (!s_clueclass) {
    // Needs no constructor, as the one instance is allocated directly below.
    s_clueclass = class_new("jclue", nullptr, nullptr, sizeof(t_jclue), nullptr, 0);
    class_addattr(s_clueclass, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr,
                                               (t_qor_int)offsetof(t_jclue, text)));
    class_register(gensym("nobox"), s_clueclass);
  }
  if (!s_instance) {
    s_instance = (t_jclue *)object_alloc(s_clueclass);
    // Texts written before the object existed did not reach it, so it starts with the current one.
    if (s_instance) s_instance->text = gensym(jclue_gettext());
  }
  return (t_object *)s_instance;
}

void jclue_show(void) {}

void jclue_writemessage(t_symbol *classname, t_symbol *element) {
  t_symbol *headline = nullptr, *text = nullptr;
  // Zero means a clue was found; without one the text shown before stays.
  if (!jclue_getmessage(classname, element, &headline, &text))
    jclue_writetext(0, headline ? headline->s_name : "", text ? text->s_name : "");
}

void jclue_clear(void) { jclue_writetext(-1, "", ""); }

// The window is only its two texts here.
void jclue_shutdown(void) { jclue_clear(); }

// Answered as symbol texts, which live as long as the process.
const char *jclue_getheading(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return gensym(s_heading.c_str())->s_name;
}

const char *jclue_gettext(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return gensym(s_text.c_str())->s_name;
}

t_qor_int jclue_isusertext(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  return s_isusertext;
}
