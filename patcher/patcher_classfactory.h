// Making boxes in a patcher's class namespace: the class factory handed to
// object boxes, and the old-format box messages ("newex", "message",
// "user"...) through which older patcher text builds its boxes.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jpatcher.h"

QOR_BEGIN_C

// Makes an object of class classname in namespace ns, or null.
typedef t_object *(*t_jpatcher_creator)(t_symbol *ns, t_symbol *classname, long argc, t_atom *argv);

typedef struct _jpatcher_classfactory {
  t_object f_ob;
  t_symbol *f_namespace;
  t_jpatcher_creator f_creator;  // null: typed creation in the namespace
} t_jpatcher_classfactory;

// A factory for the namespace (not registered).
QOR_API t_jpatcher_classfactory *jpatcher_classfactory_new(t_symbol *ns, t_jpatcher_creator creator);
// "#N"'s object for a null patcher or the "box" namespace; else the factory
// registered for the patcher's namespace, made on first use.
QOR_API t_object *jpatcher_getclassfactory(t_jpatcher *x);

// One box from an old-format box message (s is the box kind); null when
// nothing was made.
QOR_API t_object *jpatcher_oldformatbox(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
// Builds the next old-format patcher text into x instead of a new patcher.
QOR_API void jpatcher_preventwindow(t_jpatcher *x);
QOR_API void jpatcher_unpreventwindow(void);
// The offset added to the position of the boxes made next.
QOR_API void jpatcher_setoffset(t_jpatcher *x, double dx, double dy);
QOR_API void jpatcher_getoffset(t_jpatcher *x, t_pt *offset);
// The font of an old-format box from the patcher's old-format font record:
// the answer is fontnumber when no "setfont" was seen, else 0.
QOR_API t_qor_int jpatcher_getboxfont(t_jpatcher *x, t_qor_int fontnumber, double *size, t_symbol **name);

// Registers the factory class and adds "setclassnamespace", "origin" and
// the old-format box messages to the patcher class.
QOR_API void jpatcher_classfactory_initclass(void);

QOR_END_C
