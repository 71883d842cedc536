// Message handlers of the qor receiver, grouped by file, and the table that
// registers them.
#pragma once

#include "core/runtime/qor_receiver.h"

struct mclass;

// One message of class qor: selector, handler, argument types (ended by 0).
struct qor_message {
  const char *selector;
  method fn;
  char types[8];
};

// The kernel's handler tables, ended by a null selector.
extern const qor_message g_qor_switch_messages[];
extern const qor_message g_qor_path_messages[];

// What the application adds to class qor; qor_initclass reads it. Left
// unfilled, the class has the kernel's own messages and attributes only.
struct qor_receiver_hooks {
  // Every message table in registration order, ended by null.
  const qor_message *const *groups;
  // Added after the documentation flag's rule is cleared (may be null).
  const qor_message *unflagged;
  // Adds the preference attributes to the class.
  void (*addpreferences)(struct mclass *c);
  // The setter of "fontpanelfontcolor" (null: stored as given).
  method colorsetter;
};
void qor_receiver_sethooks(const qor_receiver_hooks *hooks);
// The class (qor_initclass), the instance bound to "qor" and "g_qor_newest".
void qor_receiver_bind(void);
// The rendezvous links and the placeholder bound to "glimra" and "vyx".
void qor_receiver_bindlinks(void);

// The thing bound to a symbol when it is a live object, else null: a plain
// value or a freed object bound there is never read.
t_object *qor_bound_object(t_symbol *s);
