// The MIDI port manager object "#SM": start-up, drivers and the messages
// that set up ports.
#include "internals/sysmidi.h"

#include "core/runtime/sched_midihooks.h"

#include <stdio.h>
#include <string.h>

#include "core/files/path.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/pathlist.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/extload.h"
#include "core/objects/loader.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/qelem.h"
#include "internals/sysmidi_private.h"
#include "patcher/patcher_hooks.h"

namespace {

// Holds the one MIDI manager with its lists of drivers, input ports and output ports. sysmidi_init
// builds it, installs the scheduler's hooks, binds it to "#SM" and loads drivers from a folder,
// each of which is tried out before it joins the list. Messages then find a port by index or name
// and change its settings, while creating and deleting ports is left to the driver, called only if
// it has the method. The exported functions work on the same single manager, so most of them check
// that it exists or that a driver is loaded.
t_class *s_class = nullptr;
t_sysmidi *s_manager = nullptr;
t_qor_int s_setupshown = 0;

// Any list name other than "innum" selects the output ports.
t_sysmidi_port *port_at(t_sysmidi *x, t_symbol *list, t_qor_int index) {
  return (t_sysmidi_port *)linklist_getindex(sysmidi_list(x, list == gensym("innum")), index);
}

void changed_task(t_sysmidi *) {}

// Does nothing unless a setup window is recorded in the manager; m_pclose clears that record.
void note_change(t_sysmidi *x) {
  if (x->m_setupwindow && x->m_changed) qelem_set((t_qelem *)x->m_changed);
}

// The new state, reduced to 0 or 1, is stored before the driver is told, and the driver is passed
// the previous one. It can thus compare the two and act only on a real change. A port without a
// driver, or whose driver lacks the method, just keeps the new flag.
void set_enable(t_sysmidi *x, t_sysmidi_port *p, t_qor_int value) {
  if (!p) return;
  const t_qor_int previous = p->p_enabled;
  p->p_enabled = value ? 1 : 0;
  if (p->p_driver && zgetfn(p->p_driver, gensym("portenable")))
    object_method(p->p_driver, gensym("portenable"), p, (void *)(intptr_t)previous);
  (void)x;
}

// Numbers inputs and outputs separately, each list starting afresh, with 16 channels set aside per
// port: the third port of a list gets abbreviation 3 and channel offset 32. Values set by hand
// before are overwritten.
void m_autosetup(t_sysmidi *x) {
  for (t_qor_int isinput = 1; isinput >= 0; --isinput) {
    t_linklist *l = sysmidi_list(x, isinput);
    for (t_qor_int i = 0, n = linklist_getsize(l); i < n; ++i) {
      t_sysmidi_port *p = (t_sysmidi_port *)linklist_getindex(l, i);
      p->p_abbrev = (short)(i + 1);
      p->p_chanoffset = (short)(16 * i);
    }
  }
  patcherhook_midisetup_invalidate();
  note_change(x);
}

void m_revert(t_sysmidi *) { post("sysmidi: revert"); }

void m_systemsetup(t_sysmidi *x) { sysmidi_eachdriver(x, gensym("setupdialog")); }

void m_pclose(t_sysmidi *x) { x->m_setupwindow = nullptr; }

void open_now(t_sysmidi *) { sysmidi_setup(); }

// Opening is put off through defer_low, so the window hook doesn't run inside the message that
// asked for it.
void m_open(t_sysmidi *x) { defer_low(x, QOR_METHOD(open_now), nullptr, 0, nullptr); }

// The index is a place in the list, so it can mean another port once ports are added or deleted;
// m_portabbrev finds the port by name instead.
void m_abbrev(t_sysmidi *x, t_symbol *list, t_qor_int index, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  if (t_sysmidi_port *p = port_at(x, list, index)) p->p_abbrev = (short)value;
  note_change(x);
}

void m_offset(t_sysmidi *x, t_symbol *list, t_qor_int index, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  if (t_sysmidi_port *p = port_at(x, list, index)) p->p_chanoffset = (short)value;
  note_change(x);
}

void m_portabbrev(t_sysmidi *x, t_symbol *list, t_symbol *name, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  if (t_sysmidi_port *p = sysmidi_nametoport(x, name, list == gensym("innum"))) p->p_abbrev = (short)value;
  note_change(x);
}

void m_portoffset(t_sysmidi *x, t_symbol *list, t_symbol *name, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  if (t_sysmidi_port *p = sysmidi_nametoport(x, name, list == gensym("innum"))) p->p_chanoffset = (short)value;
  note_change(x);
}

// The last argument may be left out and is then 0, which selects the input ports.
void m_portenable(t_sysmidi *x, t_symbol *name, t_qor_int value, t_qor_int outputs) {
  if (sysmidi_nodriver()) return;
  set_enable(x, sysmidi_nametoport(x, name, outputs == 0), value);
}

void m_enable(t_sysmidi *x, t_qor_int index, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  set_enable(x, (t_sysmidi_port *)linklist_getindex(x->m_inports, index), value);
}

void m_outenable(t_sysmidi *x, t_qor_int index, t_qor_int value) {
  if (sysmidi_nodriver()) return;
  set_enable(x, (t_sysmidi_port *)linklist_getindex(x->m_outports, index), value);
}

void m_driverselect(t_sysmidi *, t_symbol *) {}

// Serves both create messages: the selector is passed on and tells the direction. The null driver
// makes sysmidi_requestport choose one from the arguments.
void m_createport(t_sysmidi *x, t_symbol *s, long argc, t_atom *argv) {
  sysmidi_requestport(x, s, argc, argv, nullptr);
}

// Deletes in two steps. The driver is asked first and may refuse; only when it agrees is the port
// marked and removed from the manager's list. The selector gives the direction and is also the
// name of the driver's method.
void m_deleteport(t_sysmidi *x, t_symbol *s, long argc, t_atom *argv) {
  const char *sel = s->s_name;
  if (argc < 1) {
    error("sysmidi: %s: missing arguments", sel);
    return;
  }
  if (atom_gettype(argv) != A_SYM) {
    error("sysmidi: %s: bad arguments", sel);
    return;
  }
  const t_qor_int isinput = s == gensym("deleteinport");
  t_symbol *name = atom_getsym(argv);
  t_sysmidi_port *p = sysmidi_nametoport(x, name, isinput);
  if (!p) {
    error("sysmidi: %s: no port %s", sel, name->s_name);
    return;
  }
  if (!p->p_driver || !zgetfn(p->p_driver, s)) {
    error("sysmidi: %s: driver doesn't delete ports", sel);
    return;
  }
  // Starts as a refusal, so a driver that doesn't write an answer keeps its port.
  short answer = 0;
  object_method(p->p_driver, s, p, (void *)(intptr_t)isinput, &answer);
  if (!answer) {
    error("sysmidi: %s: port %s cannot be deleted", sel, name->s_name);
    return;
  }
  // The port record is still used after the driver's call, so the driver must not free it itself.
  p->p_marked = 1;
  sysmidi_deletemarked(isinput);
}

// The message as typed: a method only code may call (its arguments not
// atoms) is not reached this way.
void send_typed(t_object *d, t_symbol *s, long argc, t_atom *argv) { typedmess(d, s, argc, argv); }

// "driver selector args...": each driver with that method gets it on the main thread.
void m_driver(t_sysmidi *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || atom_gettype(argv) != A_SYM) {
    error("sysmidi_driver: bad message");
    return;
  }
  // Ports are opened before the message is queued, so drivers have had openports by the time they
  // handle it.
  sysmidi_openports();
  t_symbol *sel = atom_getsym(argv);
  for (t_qor_int i = 0, n = linklist_getsize(x->m_drivers); i < n; ++i) {
    t_object *d = (t_object *)linklist_getindex(x->m_drivers, i);
    // The driver's selector takes the place of "driver", and the remaining atoms become its
    // arguments: "driver foo 1 2" arrives as foo with 1 and 2.
    if (zgetfn(d, sel)) defer(d, QOR_METHOD(send_typed), sel, argc - 1, argv + 1);
  }
}

// Answers by sending "infolist" with seven atoms to whatever object the receiver symbol is bound
// to. An unknown port is reported as an error, but a receiver with nothing bound to it is passed
// over in silence. The selector argument serves only for the error text.
void portinfo(t_sysmidi *x, t_symbol *s, t_symbol *name, t_symbol *receiver, t_qor_int isinput) {
  t_sysmidi_port *p = sysmidi_nametoport(x, name, isinput);
  if (!p) {
    error("sysmidi: %s: no port %s", s->s_name, name->s_name);
    return;
  }
  t_object *to = receiver ? (t_object *)receiver->s_thing : nullptr;
  if (!to) return;
  t_atom av[7];
  atom_setsym(av, p->p_name);
  // The driver's name comes second even when the port has no driver, so the later atoms keep their
  // places.
  atom_setsym(av + 1, p->p_driver ? ((t_sysmidi_driver *)p->p_driver)->d_name : gensym(""));
  atom_setlong(av + 2, p->p_id);
  atom_setlong(av + 3, p->p_abbrev);
  atom_setlong(av + 4, p->p_chanoffset);
  atom_setlong(av + 5, p->p_enabled);
  atom_setlong(av + 6, p->p_requested);
  typedmess(to, gensym("infolist"), 7, av);
}

void m_inportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver) {
  portinfo(x, gensym("inportinfo"), name, receiver, 1);
}

void m_outportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver) {
  portinfo(x, gensym("outportinfo"), name, receiver, 0);
}

void *m_getinports(t_sysmidi *x) { return x->m_inports; }
void *m_getoutports(t_sysmidi *x) { return x->m_outports; }
void m_adddriver(t_sysmidi *x, t_sysmidi_driver *d) { sysmidi_adddriver(x, d); }

void make_class() {
  t_class *c = class_new("sysmidi", nullptr, nullptr, sizeof(t_sysmidi), nullptr, 0);
  class_addmethod(c, QOR_METHOD(m_autosetup), "autosetup", 0);
  class_addmethod(c, QOR_METHOD(m_revert), "revert", 0);
  class_addmethod(c, QOR_METHOD(m_systemsetup), "systemsetup", 0);
  class_addmethod(c, QOR_METHOD(m_pclose), "pclose", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(m_open), "open", 0);
  class_addmethod(c, QOR_METHOD(m_abbrev), "abbrev", A_SYM, A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_offset), "offset", A_SYM, A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_portabbrev), "portabbrev", A_SYM, A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_portoffset), "portoffset", A_SYM, A_SYM, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_portenable), "portenable", A_SYM, A_INT, A_DEFINT, 0);
  class_addmethod(c, QOR_METHOD(m_enable), "enable", A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_outenable), "outenable", A_INT, A_INT, 0);
  class_addmethod(c, QOR_METHOD(m_driverselect), "driverselect", A_DEFSYM, 0);
  // Both directions share one function, which reads the selector; the delete messages below work
  // the same way.
  class_addmethod(c, QOR_METHOD(m_createport), "createinport", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(m_createport), "createoutport", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(m_deleteport), "deleteinport", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(m_deleteport), "deleteoutport", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(m_driver), "driver", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(m_inportinfo), "inportinfo", A_SYM, A_SYM, 0);
  class_addmethod(c, QOR_METHOD(m_outportinfo), "outportinfo", A_SYM, A_SYM, 0);
  // These three pass raw pointers rather than atoms, so they are declared A_CANT and are for calls
  // from code only.
  class_addmethod(c, QOR_METHOD(m_getinports), "getinports", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(m_getoutports), "getoutports", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(m_adddriver), "adddriver", A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}

// Driver file types, four characters each (first most significant).
constexpr t_qor_uint k_type_aaxl = 0x4141784Cu;  // AAxL
constexpr t_qor_uint k_type_ilaf = 0x694C6146u;  // iLaF
constexpr t_qor_uint k_type_ilax = 0x694C6158u;  // iLaX
constexpr t_qor_uint k_type_any = 0x3F3F3F3Fu;   // four question marks

// The type of four question marks is let through as well, but 0, left when neither the folder nor
// the suffix gives a type, is not.
bool is_driver_file(t_qor_uint type) {
  return type == k_type_aaxl || type == k_type_ilaf || type == k_type_ilax || type == k_type_any;
}

// "loopback.qvo" names the class "loopback".
void class_name_of(const char *file, char *out, size_t size) {
  snprintf(out, size, "%s", file);
  size_t n = strlen(out);
  // The length test leaves a file called just ".qvo" as it is, since cutting it would give an
  // empty class name.
  if (n > 4 && !strcmp(out + n - 4, ".qvo")) out[n - 4] = 0;
}

// Turns a file into a driver on trial. The object must know "mididriverinfo", and its availability
// is read only after that call, which gives the driver the chance to set it. An object that fails
// either test is freed here; one that passes goes to sysmidi_adddriver and stays alive.
void try_driver(t_sysmidi *x, t_qor_uint type, short path, const char *file) {
  char name[QOR_FILENAME_CHARS];
  class_name_of(file, name, sizeof name);
  t_object *d = (t_object *)sysmidi_instantiatedriver(x, type, path, gensym(name), 0, nullptr);
  if (!d) return;
  if (!zgetfn(d, gensym("mididriverinfo"))) {
    object_free(d);
    return;
  }
  object_method(d, gensym("mididriverinfo"));
  if (((t_sysmidi_driver *)d)->d_available)
    sysmidi_adddriver(x, (t_sysmidi_driver *)d);
  else
    object_free(d);
}

}  // namespace

t_linklist *sysmidi_list(t_sysmidi *x, t_qor_int isinput) {
  if (!x) return nullptr;
  return isinput ? x->m_inports : x->m_outports;
}

// Drivers without the method are skipped, so a driver need only have the methods it cares about.
// The null check lets resume and suspend be called before there is a manager.
void sysmidi_eachdriver(t_sysmidi *x, t_symbol *sel) {
  if (!x) return;
  for (t_qor_int i = 0, n = linklist_getsize(x->m_drivers); i < n; ++i) {
    t_object *d = (t_object *)linklist_getindex(x->m_drivers, i);
    if (zgetfn(d, sel)) object_method(d, sel);
  }
}

t_sysmidi_driver *sysmidi_findriver(t_sysmidi *x, t_symbol *name) {
  if (!x || !name) return nullptr;
  for (t_qor_int i = 0, n = linklist_getsize(x->m_drivers); i < n; ++i) {
    t_sysmidi_driver *d = (t_sysmidi_driver *)linklist_getindex(x->m_drivers, i);
    // Case is ignored and the first match wins, so of two drivers whose names differ only in case
    // the later one can't be reached by name.
    if (d->d_name && !strcasecmp(d->d_name->s_name, name->s_name)) return d;
  }
  return nullptr;
}

// Checks the request and hands it to a driver, which makes the port. A driver given by the caller
// is used as it is; otherwise the second atom names it. The name must be free only among ports of
// the same direction, so an input and an output may share one.
void sysmidi_requestport(t_sysmidi *x, t_symbol *s, long argc, t_atom *argv, t_sysmidi_driver *driver) {
  const char *sel = s->s_name;
  if (argc < 1) {
    error("sysmidi: %s: missing arguments", sel);
    return;
  }
  if (atom_gettype(argv) != A_SYM) {
    error("sysmidi: %s: bad arguments", sel);
    return;
  }
  t_symbol *name = atom_getsym(argv);
  if (sysmidi_nametoport(x, name, s == gensym("createinport"))) {
    error("sysmidi: %s: port %s already exists", sel, name->s_name);
    return;
  }
  if (!driver) {
    // A second argument that is missing or not a symbol selects the default driver without an
    // error.
    t_symbol *want = argc > 1 && atom_gettype(argv + 1) == A_SYM ? atom_getsym(argv + 1) : gensym(SYSMIDI_DEFAULT_DRIVER);
    driver = sysmidi_findriver(x, want);
    if (!driver) {
      error("sysmidi: %s: no driver %s", sel, want->s_name);
      return;
    }
  }
  if (!zgetfn(&driver->d_ob, s)) {
    error("sysmidi: %s: %s does not support dynamic port creation", sel, driver->d_name->s_name);
    return;
  }
  // The driver gets the whole argument list, including the port name and any driver name.
  typedmess(&driver->d_ob, s, argc, argv);
}

namespace {

t_qor_int rcvpacket_hook(void **port, unsigned char **data, double *stamp, t_qor_int *length) {
  // The hook's port is untyped, so a typed local receives it and is copied out. It starts null, so
  // the caller never reads a stale port.
  t_sysmidi_port *p = nullptr;
  const t_qor_int err = sysmidi_rcvpacket(&p, data, stamp, length);
  *port = p;
  return err;
}

}  // namespace

// Calling it again does nothing once a manager exists. The order matters: lists and queue are
// ready before the manager is published, and hooks and "#SM" are in place before any driver is
// loaded.
void sysmidi_init(void) {
  if (s_manager) return;
  sysmidi_ring_init();
  make_class();
  t_sysmidi *x = (t_sysmidi *)object_alloc(s_class);
  if (!x) return;
  // Starting values; sysmidi_finishsetup replaces them with counts taken from the port lists.
  x->m_inchans = x->m_outchans = 16;
  x->m_drivers = linklist_new();
  linklist_flags(x->m_drivers, QOR_HOLD_REF);
  x->m_inports = linklist_new();
  linklist_flags(x->m_inports, QOR_HOLD_MEMORY);
  x->m_outports = linklist_new();
  linklist_flags(x->m_outports, QOR_HOLD_MEMORY);
  x->m_changed = qelem_new(x, QOR_METHOD(changed_task));
  sysmidi_initqueue(x);
  // Must be set before the folders are loaded, because sysmidi_finishsetup, called for each driver
  // added, returns at once without it.
  s_manager = x;
  const t_sched_midihooks hooks = {sysmidi_stop, sysmidi_usingdriver, rcvpacket_hook, sched_midipacket_scheduler,
                                   sysmidi_ring_waiting};
  sched_setmidihooks(&hooks);
  gensym("#SM")->s_thing = &x->m_ob;
  sysmidi_registersupport();

  short folder = 0;
  // A zero result means the folder was found.
  if (!path_sysnameinpath("mididrivers", &folder)) sysmidi_loadfolder(x, folder);
  if (linklist_getsize(x->m_drivers) == 0) {
    char file[QOR_FILENAME_CHARS] = SYSMIDI_DEFAULT_DRIVER;
    short where = 0;
    t_qor_uint type = 0, types[] = {k_type_ilax, k_type_ilaf, k_type_aaxl};
    // The fallback looks for the default driver's file but then loads the whole folder it lies in,
    // so other drivers there are picked up too.
    if (!locatefile_extended(file, &where, &type, types, 3)) {
      folder = where;
      sysmidi_loadfolder(x, folder);
    }
  }
  if (linklist_getsize(x->m_drivers) == 0) {
    // The manager stays bound and usable; messages that need a driver return early through
    // sysmidi_nodriver.
    error("No midi driver folder or default driver");
    return;
  }
  x->m_driverfolder = folder;
  sysmidi_finishsetup();
}

// Returns how many drivers were added, as the growth of the list, so files that failed their trial
// aren't counted.
t_qor_int sysmidi_loadfolder(t_sysmidi *x, short path) {
  t_pathfolder *f = path_openfolder(path);
  if (!f) return 0;
  const t_qor_int before = linklist_getsize(x->m_drivers);
  char file[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, file, 0)) {
    // No type is stored on disk: the suffix names it.
    if (!type && !fileformat_type(file, &type)) type = 0;
    if (is_driver_file(type)) try_driver(x, type, path, file);
  }
  path_closefolder(f);
  return linklist_getsize(x->m_drivers) - before;
}

void *sysmidi_instantiatedriver(t_sysmidi *x, t_qor_uint type, short path, t_symbol *classname, t_qor_int argc,
                                t_atom *argv) {
  t_symbol *di = gensym("#SM_DI");
  // Lets a driver find the manager while it is being created. The binding is removed straight
  // after, whether or not creation succeeded.
  di->s_thing = &x->m_ob;
  void *d = nullptr;
  if (type == k_type_ilax) {  // a bundle folder "NAME.qvo" of that folder
    char file[QOR_FILENAME_CHARS];
    // The suffix was cut off to get the class name, so it is put back to name the bundle.
    snprintf(file, sizeof file, "%s.qvo", classname->s_name);
    d = extload(file, path, classname, argc, argv);
  } else {
    // The loader is told the type and folder first, so that newinstance can find a class that
    // isn't loaded yet.
    loader_setpath(type, path);
    d = newinstance(classname, argc, argv);
  }
  di->s_thing = nullptr;
  return d;
}

// The driver is set up before it joins the list, so messages sent to all drivers don't reach one
// that isn't ready. Preferences are restored after setup, and the channel totals are counted last
// to take in the ports that exist by then.
void sysmidi_adddriver(t_sysmidi *x, t_sysmidi_driver *d) {
  if (!x || !d) return;
  object_method(d, gensym("setup"), x);
  linklist_append(x->m_drivers, d);
  sysmidi_restoreprefs(x, d);
  sysmidi_finishsetup();
}

void sysmidi_stop(void) {
  if (!s_manager) return;
  // Settings are saved before the drivers are told to stop, while their ports are still as the
  // user left them.
  sysmidi_saveprefs(s_manager);
  sysmidi_eachdriver(s_manager, gensym("stop"));
}

t_sysmidi *sysmidi_getinstance(void) { return s_manager; }

t_qor_int sysmidi_hasdriver(void) { return s_manager && linklist_getsize(s_manager->m_drivers) > 0; }
t_qor_int sysmidi_usingdriver(void) { return sysmidi_hasdriver(); }
// Also true before sysmidi_init has run.
t_qor_int sysmidi_nodriver(void) { return !sysmidi_hasdriver(); }

void sysmidi_finishsetup(void) {
  if (!s_manager) return;
  // Each port counts for 16 channels, so three input ports give 48 and an empty list gives 0.
  s_manager->m_inchans = (short)(16 * linklist_getsize(s_manager->m_inports));
  s_manager->m_outchans = (short)(16 * linklist_getsize(s_manager->m_outports));
}

void sysmidi_openports(void) {
  if (!s_manager || s_manager->m_opened) return;
  // Set before the drivers are called, so a driver that leads back here doesn't start a second
  // round. Drivers added later aren't sent openports from here.
  s_manager->m_opened = 1;
  sysmidi_eachdriver(s_manager, gensym("openports"));
}

void sysmidi_resume(void) { sysmidi_eachdriver(s_manager, gensym("resume")); }
void sysmidi_suspend(void) { sysmidi_eachdriver(s_manager, gensym("suspend")); }
void sysmidi_changed(void) {}
t_qor_int sysmidi_deleted(void) { return 1; }
t_qor_int sysmidi_rebuild(void) { return 0; }

// The MIDI setup window comes with the tool windows: counted, shown nowhere.
void sysmidi_setup(void) {
  ++s_setupshown;
  patcherhook_midisetup_show();
}
t_qor_int sysmidi_setupshown(void) { return s_setupshown; }
