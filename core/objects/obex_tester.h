// Test classes of the object system, registered in "nobox" at start-up:
// obex_tester and its subclass obex_tester_subclass. They exercise methods
// of every kind, attributes, attributes of attributes and inheritance.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;

typedef struct obex_tester {
  t_object ob;
  void *obex;                 // object extension, right after the header
  char attrchar;
  t_qor_int attrint;
  float attrfloat;
  t_symbol *attrsym;
  t_qor_int attrintarray[4];
  t_atom attratomarray[4];
} t_obex_tester;

typedef struct obex_tester_subclass {
  t_obex_tester base;
  t_qor_int anotherattrint;  // 93 after construction
} t_obex_tester_subclass;

// Registers both classes in "nobox" (a step of obex_init); later calls do nothing.
QOR_API void obex_tester_init(void);
// Appends the symbol attribute "attrsym" to a creation dictionary (not
// installed as a method).
QOR_API void obex_tester_stdargs(struct dictionary *d, t_qor_int argc, t_atom *argv);

QOR_END_C
