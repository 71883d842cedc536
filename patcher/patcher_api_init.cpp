// Start-up of the patcher library: its symbols, then its classes in their
// fixed order, then the ".json" file format.
#include <atomic>

#include "core/atom.h"
#include "core/object.h"
#include "core/symbol.h"
#include "patcher/controller_least.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_read.h"
#include "patcher/textfield_least.h"
#include "ui/ui_services.h"

// Classes whose sources arrive with their own work: registered when linked in.
extern "C" void jpatchline_initclass(void) __attribute__((weak));
extern "C" void jnewobj_initclass(void) __attribute__((weak));
extern "C" void jinlet_initclass(void) __attribute__((weak));
extern "C" void joutlet_initclass(void) __attribute__((weak));
extern "C" void jbogus_initclass(void) __attribute__((weak));

namespace {
void run(void (*initclass)(void)) {
  if (initclass) initclass();
}
}  // namespace

void jpatcher_registerfileformats(void) {
  t_object *qor = gensym("qor")->s_thing;
  if (!qor || !jpatcher_live(qor)) return;
  t_atom av[2];
  atom_setsym(&av[0], gensym(".json"));
  atom_setsym(&av[1], gensym("JSON"));
  typedmess(qor, gensym("fileformat"), 2, av);
}

void jpatcher_api_init(void) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  jpatcher_syms_init();
  // The drawing API and its front ends are not built yet.
  jpatcher_initclass();
  jpatcher_read_initclass();
  // The view class is not built yet.
  jwind_initclass();
  run(jpatchline_initclass);
  jpatchercontroller_initclass();
  // Undo, sound files and localisation are not built yet.
  run(jnewobj_initclass);
  textfield_initclass();
  run(jinlet_initclass);
  run(joutlet_initclass);
  // Clipboard, console window, web view, QuickDraw front end, bpatcher,
  // holders, testers and data views, inspector, drag and watchpoints are not
  // built yet.
  run(jbogus_initclass);
  // Clue and documentation windows, editors, drawers, presets, box layers,
  // dependencies, the object explorer, project view, plug-in wrappers, colour
  // panel, markup and the remaining helpers are not built yet.
  jpatcher_registerfileformats();
}
