// The clue texts: the table of the clue file "qorclues.json" in the
// "interfaces" folder, and the remembered heading, text and user-text flag,
// handed to the clue window through its hooks.
#include "patcher/clue.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/dictionary_file.h"

namespace {

using t_clue = std::pair<t_symbol *, t_symbol *>;  // headline, text
using t_classclues = std::unordered_map<t_symbol *, t_clue>;

// The hooks start out null, and each is tested before it is called, so the texts work without a
// window.
t_qor_cluehooks s_hooks{};
// Covers the remembered texts, the flag and the table; the hooks are used outside it.
std::mutex s_lock;
std::string s_heading;
std::string s_text;
t_qor_int s_isusertext = 0;
bool s_read = false;
std::unordered_map<t_symbol *, t_classclues> s_classtab;

// Falls back to the empty symbol both when the key is absent and when its value is null, so
// readers of the table need no null check.
t_symbol *sym_or_empty(t_dictionary *d, const char *key) {
  t_symbol *s = nullptr;
  if (dictionary_getsym(d, gensym(key), &s) || !s) return gensym("");
  return s;
}

bool is_dictionary(const t_atom *a) {
  return atom_gettype(a) == A_OBJ && atom_getobj(a) && object_classname(atom_getobj(a)) == gensym("dictionary");
}

// Collects the clues into a local table first and moves it into s_classtab at the end.
void read_class(t_dictionary *entry) {
  t_classclues clues;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(entry, gensym("elements"), &ac, &av) == 0) {
    for (t_qor_int i = 0; i < ac; i++) {
      if (!is_dictionary(&av[i])) continue;
      auto *element = (t_dictionary *)atom_getobj(&av[i]);
      t_symbol *id = nullptr;
      // An element without an id could not be looked up, so it is passed over.
      if (dictionary_getsym(element, gensym("id"), &id) || !id) continue;
      clues[id] = {sym_or_empty(element, "head"), sym_or_empty(element, "text")};
    }
  }
  // An entry with no "class" is filed under the empty symbol; a repeated class overwrites its
  // earlier table.
  s_classtab[sym_or_empty(entry, "class")] = std::move(clues);
}

// Runs with s_lock held by jclue_parsejsonstrings. A missing folder or file is not reported; the
// table just gets no entries.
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
  // Frees the entries read above with it; what the table took from them are symbols, not pointers
  // into the dictionary.
  object_free(d);
}

}  // namespace

// The struct is copied, so the caller's need not outlive the call, though the functions it points
// to must. Null removes all hooks.
void qor_setcluehooks(const t_qor_cluehooks *hooks) { s_hooks = hooks ? *hooks : t_qor_cluehooks{}; }

void jclue_parsejsonstrings(void) {
  std::lock_guard<std::mutex> hold(s_lock);
  s_classtab.clear();
  read_clue_file();
  // Marks the attempt, successful or not. This ends the recursion in jclue_getmessage and keeps a
  // missing file from being searched for at each look-up.
  s_read = true;
}

t_qor_err jclue_getmessage(t_symbol *classname, t_symbol *element, t_symbol **headline, t_symbol **text) {
  {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_read) {
      auto c = s_classtab.find(classname);
      if (c == s_classtab.end()) return QOR_ERR_GENERIC;
      auto e = c->second.find(element);
      if (e == c->second.end()) return QOR_ERR_GENERIC;
      // Either out pointer may be null when the caller wants just one of the two.
      if (headline) *headline = e->second.first;
      if (text) *text = e->second.second;
      return QOR_ERR_NONE;
    }
  }
  // Reached only before the first read, with the lock already released, as parsing takes it
  // itself.
  jclue_parsejsonstrings();
  return jclue_getmessage(classname, element, headline, text);
}

void jclue_writetext(t_qor_int which, const char *heading, const char *text) {
  t_qor_int usertext;
  {
    std::lock_guard<std::mutex> hold(s_lock);
    if (which >= 0) s_isusertext = which;
    s_heading = heading ? heading : "";
    s_text = text ? text : "";
    // Copied under the lock, since a negative which leaves the earlier flag in force and the hook
    // needs the resulting value.
    usertext = s_isusertext;
  }
  // Called after the lock is released, because the two getters lock it themselves. Null arguments
  // arrive here as empty texts: jclue_clear after a user text hands over 1, "" and "".
  if (s_hooks.written) s_hooks.written(usertext, jclue_getheading(), jclue_gettext());
}

void jclue_show(void) {
  if (s_hooks.show) s_hooks.show();
}

// Null as long as no hook supplies the object, so callers have to check.
t_object *jclue_getinstance(void) { return s_hooks.instance ? s_hooks.instance() : nullptr; }

void jclue_writemessage(t_symbol *classname, t_symbol *element) {
  t_symbol *headline = nullptr, *text = nullptr;
  if (!jclue_getmessage(classname, element, &headline, &text))
    jclue_writetext(0, headline ? headline->s_name : "", text ? text->s_name : "");
}

void jclue_clear(void) { jclue_writetext(-1, "", ""); }

// Leaves the remembered heading and text alone; only the hook acts.
void jclue_shutdown(void) {
  if (s_hooks.shutdown) s_hooks.shutdown();
}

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
