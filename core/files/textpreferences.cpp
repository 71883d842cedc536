// Writing and reading text preference files.
#include "core/files/textpreferences.h"

#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/path_replace.h"
#include "core/files/preferences_path.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/objects/atom.h"
#include "core/files/path.h"
#include "core/runtime/console.h"
#include "core/runtime/filehandle.h"
#include "core/runtime/sysmem.h"

// Builds preference files as a binbuf of messages and runs such files again by sending each line
// to a receiver. A writer opens a binbuf, adds lines with the add functions and ends with one of
// the close functions, which free a non-null binbuf whether or not they succeed, so it must not be
// used afterwards. textpreferences_read goes the other way: it checks who owns the file, loads it
// into a binbuf, gathers atoms up to each semicolon and has run_line deliver the message.
t_binbuf *textpreferences_open(void) { return binbuf_new(); }

namespace {

constexpr t_qor_int kMaxValues = BINBUF_MAXMESSAGE;

// Appends the head atoms and the values of the format as one message; values
// beyond the cap are cut with a warning.
void add_message(t_binbuf *b, std::initializer_list<t_symbol *> head, const char *types, va_list ap) {
  if (!b || !types) return;
  std::vector<t_atom> atoms;
  for (t_symbol *s : head) {
    atoms.emplace_back();
    atom_setsym(&atoms.back(), s);
  }
  t_qor_int values = 0;
  bool cut = false;
  for (const char *t = types; *t; ++t) {
    // Other characters are skipped without taking an argument, so the arguments must match the
    // known letters only.
    if (!strchr("lfso", *t)) continue;
    // Checked before the next argument is taken, so exactly kMaxValues values pass without a
    // warning.
    if (values == kMaxValues) {
      cut = true;
      break;
    }
    t_atom a;
    switch (*t) {
      // va_arg reads exactly the type named, so callers must pass a full t_qor_int for 'l' and a
      // double for 'f'.
      case 'l': atom_setlong(&a, va_arg(ap, t_qor_int)); break;
      case 'f': atom_setfloat(&a, va_arg(ap, double)); break;
      case 's': atom_setsym(&a, va_arg(ap, t_symbol *)); break;
      default: atom_setobj(&a, va_arg(ap, void *)); break;
    }
    atoms.push_back(a);
    ++values;
  }
  if (cut) warn("message too long");
  // Happens for a raw line whose format has no known letter; nothing is added then.
  if (atoms.empty()) return;
  // The head is appended on its own so that the cap counts values only.
  size_t h = head.size();
  if (h && atoms.size() > h) {
    // With two head atoms and three values, 2 are appended and 3 inserted. Both branches finish
    // with binbuf_insert, so either way a single message results.
    binbuf_append(b, nullptr, (t_qor_int)h, atoms.data());
    binbuf_insert(b, nullptr, (t_qor_int)(atoms.size() - h), atoms.data() + h);
  } else {
    binbuf_insert(b, nullptr, (t_qor_int)atoms.size(), atoms.data());
  }
}

}  // namespace

void textpreferences_add(t_binbuf *b, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  add_message(b, {gensym("qor")}, types, ap);
  va_end(ap);
}

void textpreferences_addoption(t_binbuf *b, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  add_message(b, {gensym("qor"), gensym("setoption")}, types, ap);
  va_end(ap);
}

void textpreferences_addraw(t_binbuf *b, const char *types, ...) {
  va_list ap;
  va_start(ap, types);
  add_message(b, {}, types, ap);
  va_end(ap);
}

void textpreferences_addrect(t_binbuf *b, const char *name, t_qor_int left, t_qor_int top, t_qor_int right,
                             t_qor_int bottom) {
  if (!b || !name) return;
  t_atom atoms[6];
  atom_setsym(atoms, gensym("qor"));
  atom_setsym(atoms + 1, gensym(name));
  atom_setlong(atoms + 2, left);
  atom_setlong(atoms + 3, top);
  atom_setlong(atoms + 4, right);
  atom_setlong(atoms + 5, bottom);
  binbuf_insert(b, nullptr, 6, atoms);
}

short textpreferences_closetohandle(t_binbuf *b, char ***text, t_qor_int *length) {
  if (!b) return -1;
  short err = -1;
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  if (h && !binbuf_totext(b, h, &size)) {
    err = 0;
    // The handle now belongs to the caller. On failure neither text nor length is written.
    if (text) *text = h;
    if (length) *length = size;
    if (!text) sysmem_freehandle(h);
  } else if (h) {
    sysmem_freehandle(h);
  }
  object_free(b);
  return err;
}

short textpreferences_default(void) {
  bug("textprefernces_default: not longer supported");
  return -1;
}

short textpreferences_close(t_binbuf *b, const char *name, short path) {
  if (!b) return -1;
  short err = -1;
  // A path of 0 stands for the preferences folder, which is looked up only in that case.
  if (name && *name && (path || !preferences_path("", 1, &path))) {
    t_handle h = sysmem_newhandle(0);
    t_qor_int size = 0;
    if (h && !binbuf_totext(b, h, &size))
      err = path_writetextfile_replacing(name, path, FILETYPE_TEXT, h, TEXT_LB_NATIVE);
    if (h) sysmem_freehandle(h);
  }
  object_free(b);
  return err;
}

namespace {

// Sends one line when it is addressed to "qor" and the receiver knows it.
bool run_line(t_object *receiver, t_qor_int ac, t_atom *av) {
  // The types are tested before the symbols are fetched. A line such as "qor name 1" has ac 3 and
  // sends the message "name" with one argument.
  if (ac < 2 || atom_gettype(av) != A_SYM || atom_getsym(av) != gensym("qor") || atom_gettype(av + 1) != A_SYM)
    return false;
  t_symbol *selector = atom_getsym(av + 1);
  if (!zgetfn(receiver, selector)) return false;
  typedmess(receiver, selector, ac - 2, av + 2);
  return true;
}

// Only the user's own file in the user's own folder, writable by no one else,
// is run: the lines are messages.
bool owned_privately(short folder, const char *name) {
  char pathname[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (path_topathname(folder, name, pathname) || path_nameconform(pathname, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return false;
  std::string file = native;
  std::string dir = file.substr(0, file.find_last_of('/'));
  // The folder is checked too, because write access to it is enough to replace the file.
  for (const std::string &p : {dir, file}) {
    struct stat st;
    if (stat(p.c_str(), &st) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) return false;
  }
  return true;
}

}  // namespace

short textpreferences_read(const char *name, t_object *receiver, t_qor_int) {
  short folder = 0;
  if (!name || !*name || strlen(name) > 255 || !receiver || preferences_path("", 0, &folder) || !path_exists(folder, name))
    return -1;
  if (!owned_privately(folder, name)) {
    error("%s: not read: the file or its folder is not the user's own or is writable by others", name);
    return -1;
  }
  // Put back at the end, so the caller's default folder is the same after the messages have run.
  const short before = path_getdefault();
  t_binbuf *b = binbuf_new();
  if (!b) return -1;
  short err = binbuf_read(b, name, folder, 0);
  if (!err) {
    constexpr t_qor_int kMaxAtoms = 256;
    t_atom line[kMaxAtoms];
    t_qor_int tp = 0, vp = 0, n = 0;
    bool warned = false, end = false;
    t_atom a;
    while (!end) {
      end = binbuf_getatom(b, &tp, &vp, &a) != 0;
      if (!end && a.a_type != A_SEMI) {
        // Counting goes on past the array without storing, so a line of 257 atoms is recognised as
        // too long and ignored instead of being run cut short.
        if (n < kMaxAtoms) line[n] = a;
        ++n;
        continue;
      }
      // run_line must stay ahead of the warned test: the other way round, no line after the first
      // warning would run. The end of the binbuf also leads here, so a last line without a
      // semicolon is still handled.
      if (n && !(n <= kMaxAtoms && run_line(receiver, n, line)) && !warned) {
        warn("%s: a line that is not a known qor message is ignored", name);
        warned = true;
      }
      n = 0;
    }
  }
  object_free(b);
  path_restoredefault(before);
  return err;
}
