// Each driver's port settings in "midi@NAME.txt" of the preferences folder:
// lines to "#SM" (ports) and "#MD" (the driver's own settings). Only those
// lines, and a first "qor midi driverselect", are run when read.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/files/preferences_path.h"
#include "core/files/textpreferences.h"
#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "internals/sysmidi_private.h"

namespace {

// The name becomes part of a file name, so a '/' must not pass. An empty name is refused too.
bool plain_driver_name(const char *s) {
  if (!s || !*s) return false;
  for (; *s; ++s)
    if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '.' ||
          *s == '_' || *s == '-'))
      return false;
  return true;
}

void add_line(t_binbuf *b, std::vector<t_atom> atoms) { binbuf_insert(b, nullptr, (t_qor_int)atoms.size(), atoms.data()); }

t_atom sym(t_symbol *s) {
  t_atom a;
  atom_setsym(&a, s);
  return a;
}

t_atom num(t_qor_int n) {
  t_atom a;
  atom_setlong(&a, n);
  return a;
}

void add_ports(t_sysmidi *x, t_sysmidi_driver *d, t_binbuf *b, t_qor_int isinput) {
  t_linklist *l = sysmidi_list(x, isinput);
  t_symbol *sm = gensym("#SM"), *list = gensym(isinput ? "innum" : "outnum");
  for (t_qor_int i = 0, n = linklist_getsize(l); i < n; ++i) {
    t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
    if (p->p_driver != &d->d_ob || !p->p_saved) continue;
    // Must come before the lines below, which address the port by name and so need it to exist
    // when the file is read. Ports not made on request get no such line.
    if (p->p_requested) add_line(b, {sym(sm), sym(gensym("createport")), sym(list), sym(p->p_name)});
    add_line(b, {sym(sm), sym(gensym("portabbrev")), sym(list), sym(p->p_name), num(p->p_abbrev)});
    add_line(b, {sym(sm), sym(gensym("portoffset")), sym(list), sym(p->p_name), num(p->p_chanoffset)});
    // Unlike the lines above, this one names no list: a last atom of 0 stands for input, 1 for
    // output.
    add_line(b, {sym(sm), sym(gensym("portenable")), sym(p->p_name), num(p->p_enabled), num(isinput ? 0 : 1)});
  }
}

// Only the user's own file in the user's own folder, writable by no one else.
bool owned_privately(short folder, const char *name) {
  char pathname[QOR_PATH_CHARS], native[QOR_PATH_CHARS];
  if (path_topathname(folder, name, pathname) ||
      path_nameconform(pathname, native, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_BOOT))
    return false;
  std::string file = native;
  std::string dir = file.substr(0, file.find_last_of('/'));
  // The folder is checked as well as the file, because whoever may write to a folder can replace
  // the files in it.
  for (const std::string &p : {dir, file}) {
    struct stat st;
    if (stat(p.c_str(), &st) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) return false;
  }
  return true;
}

bool is_sym(const t_atom *a, const char *s) { return atom_gettype(a) == A_SYM && atom_getsym(a) == gensym(s); }

// One line of the file; false when it is not one a MIDI preference file may hold.
bool run_line(t_sysmidi *x, t_sysmidi_driver *d, bool first, t_qor_int ac, t_atom *av) {
  // The header line is accepted and does nothing. It counts only as the first line, and atoms
  // after the third are not looked at.
  if (first && ac >= 3 && is_sym(av, "qor") && is_sym(av + 1, "midi") && is_sym(av + 2, "driverselect")) return true;
  if (ac < 2 || atom_gettype(av + 1) != A_SYM) return false;
  t_symbol *sel = atom_getsym(av + 1);
  if (is_sym(av, "#SM")) {
    // A port made on request is made again by the driver being restored.
    if (sel == gensym("createport")) {
      // Four atoms at least: "#SM", "createport", the list and the port's name. The name and what
      // follows it are passed on, and any list other than "innum" means output.
      if (ac < 4 || atom_gettype(av + 2) != A_SYM) return false;
      t_symbol *which = gensym(atom_getsym(av + 2) == gensym("innum") ? "createinport" : "createoutport");
      sysmidi_requestport(x, which, ac - 3, av + 3, d);
      return true;
    }
    // A selector the manager has no method for is refused here, so it ends in the caller's warning
    // instead of being sent.
    if (!zgetfn(&x->m_ob, sel)) return false;
    typedmess(&x->m_ob, sel, ac - 2, av + 2);
    return true;
  }
  if (is_sym(av, "#MD")) {
    if (!zgetfn(&d->d_ob, sel)) return false;
    typedmess(&d->d_ob, sel, ac - 2, av + 2);
    return true;
  }
  return false;
}

// A nonzero result means the file was missing, refused or unreadable, and lets
// sysmidi_restoreprefs try the old file. Ignored lines do not make it fail.
short read_prefs(t_sysmidi *x, t_sysmidi_driver *d, const char *name) {
  short folder = 0;
  if (preferences_path("", 0, &folder) || !path_exists(folder, name)) return -1;
  if (!owned_privately(folder, name)) {
    error("%s: not read: the file or its folder is not the user's own or is writable by others", name);
    return -1;
  }
  t_binbuf *b = binbuf_new();
  if (!b) return -1;
  short err = binbuf_read(b, name, folder, 0);
  if (!err) {
    std::vector<t_atom> line;
    t_qor_int tp = 0, vp = 0;
    bool end = false, first = true, warned = false;
    t_atom a;
    while (!end) {
      end = binbuf_getatom(b, &tp, &vp, &a) != 0;
      // The end of the data closes a line just as a semicolon does, so a last line without one is
      // still run.
      if (!end && a.a_type != A_SEMI) {
        // Atoms past BINBUF_MAXMESSAGE are dropped and the line runs with those before them.
        if (line.size() < BINBUF_MAXMESSAGE) line.push_back(a);
        continue;
      }
      if (!line.empty()) {
        if (!run_line(x, d, first, (t_qor_int)line.size(), line.data()) && !warned) {
          warn("%s: a line that is not a MIDI setting is ignored", name);
          warned = true;
        }
        // Cleared only after a line with atoms, so stray semicolons at the top do not use up the
        // header's place.
        first = false;
      }
      line.clear();
    }
  }
  object_free(b);
  return err;
}

}  // namespace

short sysmidi_driverprefname(t_sysmidi_driver *driver, char *buffer, t_qor_int size) {
  if (!buffer || size <= 0) return -1;
  buffer[0] = 0;
  if (!driver || !driver->d_name || !plain_driver_name(driver->d_name->s_name)) return -1;
  const int n = snprintf(buffer, (size_t)size, "midi@%s.txt", driver->d_name->s_name);
  // snprintf returns the length the full name needs, so n >= size means it was cut. The driver
  // name "ad" gives 11 characters and needs a size of 12.
  return n > 0 && n < size ? 0 : -1;
}

void sysmidi_saveprefs(t_sysmidi *x) {
  if (!x) return;
  for (t_qor_int i = 0, n = linklist_getsize(x->m_drivers); i < n; ++i) {
    t_sysmidi_driver *d = (t_sysmidi_driver *)linklist_getindex(x->m_drivers, i);
    char name[QOR_FILENAME_CHARS];
    short folder = 0;
    // A driver whose name or folder fails is skipped, and the others are still saved.
    if (sysmidi_driverprefname(d, name, sizeof name) || preferences_path("", 1, &folder)) continue;
    t_binbuf *b = textpreferences_open();
    if (!b) continue;
    // Written first because run_line accepts this line only at the top of the file.
    add_line(b, {sym(gensym("qor")), sym(gensym("midi")), sym(gensym("driverselect")), sym(gensym(""))});
    add_ports(x, d, b, 1);
    add_ports(x, d, b, 0);
    // Optional for a driver. It gets the symbol its lines should start with and the buffer to add
    // them to; run_line later sends "#MD" lines back to the driver.
    if (zgetfn(&d->d_ob, gensym("saveprefs"))) object_method(d, gensym("saveprefs"), gensym("#MD"), b);
    textpreferences_close(b, name, folder);
  }
}

void sysmidi_restoreprefs(t_sysmidi *x, t_sysmidi_driver *d) {
  char name[QOR_FILENAME_CHARS];
  if (!x || sysmidi_driverprefname(d, name, sizeof name)) return;
  t_symbol *md = gensym("#MD");
  // Bound only while the files are read, then cleared whatever the outcome, so "#MD" does not go
  // on pointing at this driver.
  md->s_thing = &d->d_ob;
  // Only the default driver falls back to the old file, and only when its own gave an error. The
  // old file passes the same ownership check.
  if (read_prefs(x, d, name) && !strcmp(d->d_name->s_name, SYSMIDI_DEFAULT_DRIVER)) read_prefs(x, d, SYSMIDI_OLD_PREFS);
  md->s_thing = nullptr;
}
