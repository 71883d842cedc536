// The About object and its patcher, built centred on the main display.
#include "ui/sysabout.h"

#include <stdio.h>

#include "core/runtime/appidentity.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/translate.h"
#include "graphics/jdesktop.h"
#include "patcher/accessors.h"
#include "patcher/ui_services.h"

namespace {

constexpr double kWidth = 545;
constexpr double kHeight = 499;

struct t_sysabout {
  t_object ob;
  t_object *patcher;
};

t_class *s_class = nullptr;
t_sysabout *s_about = nullptr;

// The patcher can be freed on its own. Dropping the pointer here makes the next sysabout_show
// build a new one and keeps sysabout_free from freeing it twice.
void *sysabout_notify(t_sysabout *x, t_symbol *, t_symbol *msg, void *sender, void *) {
  if (msg == gensym("free") && sender == x->patcher) x->patcher = nullptr;
  return nullptr;
}

// Every command is this object's to answer; the window layer says whether
// it is enabled.
void *sysabout_updatecommand(t_sysabout *x, t_symbol *command, t_qor_int *enabled) {
  if (enabled && command) *enabled = object_commandenabled((t_object *)x, command);
  return (void *)1;
}

void sysabout_free(t_sysabout *x) {
  if (x->patcher) {
    t_object *p = x->patcher;
    // Detached first and the pointer cleared, so freeing the patcher does not notify an object
    // that is itself going away.
    object_detach_byptr(x, p);
    x->patcher = nullptr;
    object_free(p);
  }
  if (s_about == x) s_about = nullptr;
}

void setup_class() {
  if (s_class) return;
  t_class *c = class_new("sysabout", nullptr, QOR_METHOD(sysabout_free), sizeof(t_sysabout), nullptr, 0);
  if (!c) return;
  class_addmethod(c, QOR_METHOD(sysabout_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(sysabout_updatecommand), "updatecommand", A_CANT, 0);
  class_register(gensym("nobox"), c);
  // Set last, so a failed class_new leaves it null and the next sysabout_show tries again.
  s_class = c;
}

void send_window(t_object *patcher, const char *word1, const char *word2) {
  t_atom av[2];
  atom_setsym(av, gensym(word1));
  if (word2) atom_setsym(av + 1, gensym(word2));
  typedmess(patcher, gensym("window"), word2 ? 2 : 1, av);
}

t_object *build_patcher(t_sysabout *x) {
  t_rect display = {0, 0, 0, 0};
  jmonitor_getdisplayrect(0, 0, &display);
  // 272 and 249 are half of 545 and 499, rounded down. On a 1440 by 900 display at 0, 0 the
  // patcher's corner lands at 448, 201.
  const double left = display.x + display.width / 2 - 272;
  const double top = display.y + display.height / 2 - 249;
  char text[256];
  snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", left, top,
           kWidth, kHeight);
  t_object *p = (t_object *)object_new_parse(gensym("nobox"), gensym("jpatcher"), text);
  if (!p) return nullptr;
  object_attr_setlong(p, gensym("locked"), 1);
  object_attr_setsym(p, gensym("title"), gensym(" "));
  object_attr_setlong(p, gensym("noedit"), 1);
  send_window(p, "flags", "nozoom");
  send_window(p, "flags", "nominimize");
  send_window(p, "flags", "nogrow");
  send_window(p, "exec", nullptr);
  // Attaching is what brings the free notification to sysabout_notify. When it fails, the patcher
  // is registered under a unique name and attached again.
  if (object_attach_byptr(x, p) != QOR_ERR_NONE) {
    object_register(gensym("nobox"), symbol_unique(), p);
    object_attach_byptr(x, p);
  }
  char version[64];
  sysabout_getversion(version);
  newobject_sprintf(p,
                    "@qorclass comment @patching_position 5 5 @fixwidth 1 @text \"%s\" @fontname Arial "
                    "@fontsize 11.6 @textcolor .9 .9 .9 1. @bgcolor 1. 1. 1. 0.",
                    version);
  newobject_sprintf(p, "@qorclass fpic @patching_rect 0. 0. 545 499 @pic qor6about.png @autofit 1");
  return p;
}

}  // namespace

// Shows the one About patcher, creating the object and the patcher as needed; a call while it
// exists builds nothing new. A failure to create the class, object or patcher ends the call
// quietly, and a later call tries again.
void sysabout_show(void) {
  setup_class();
  if (!s_class) return;
  if (!s_about) s_about = (t_sysabout *)object_alloc(s_class);
  if (!s_about) return;
  if (!s_about->patcher) s_about->patcher = build_patcher(s_about);
  t_object *p = s_about->patcher;
  if (!p) return;
  object_method(p, gensym("vis"));
  // Asked for after vis, and skipped when the patcher has no view.
  if (t_object *view = jpatcher_get_firstview(p)) object_attr_setobj(view, gensym("owner"), (t_object *)s_about);
}

// The buffer must hold 64 characters, the size the snprintf below is given; a longer text is cut
// at 63. A failed or empty lookup gives an empty string.
void sysabout_getversion(char *text) {
  if (!text) return;
  char version[48] = "";
  if (appinfo_getstring("CFBundleShortVersionString", version, sizeof version) || !*version) {
    *text = 0;
    return;
  }
  snprintf(text, 64, "%s %s", str_tr("Version"), version);
}

t_object *sysabout_instance(void) { return (t_object *)s_about; }
t_object *sysabout_patcher(void) { return s_about ? s_about->patcher : nullptr; }
