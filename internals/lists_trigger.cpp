// trigger (also made as t): its input sent out of every outlet, right to
// left, each converted to the kind its argument names.
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/eval.h"
#include "core/objects/legacy_install.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"

namespace {

// TR_PASS is 0, the value of cleared memory, and is what the default branches of trigger_iterate
// and describe handle.
enum trigger_code {
  TR_BANG = -1,
  TR_PASS = 0,
  TR_INTCONST = 1,
  TR_FLOATCONST = 2,
  TR_SYMCONST = 3,
  TR_INT = 5,
  TR_FLOAT = 6,
  TR_SYMBOL = 7,
  TR_LIST = 8
};

struct t_trigger_elem {
  short code;
  // During construction this briefly holds the raw creation argument, for every kind of element,
  // until element_from_arg reads it.
  t_atom value;  // of a constant
  void *out;
};

struct t_trigger {
  t_object ob;
  t_qor_int count;
  t_trigger_elem *elems;
};

t_messlist *s_trigger_class = nullptr;

enum input_kind { IN_BANG, IN_INT, IN_FLOAT, IN_LIST, IN_MESSAGE };

// One incoming message and its number values.
struct input {
  // Filled once per message and then shared by all outlets, so the conversions are not repeated
  // for each one.
  input_kind kind;
  t_symbol *sel;
  t_qor_int ac;
  t_atom *av;
  // For a list, ival and fval come from its first atom; both are 0 for a bang, a message, or a
  // list that is empty or starts with a symbol.
  t_qor_int ival;
  double fval;
};

// Sends as "s" does: bang as bang, a message unchanged, a list after the
// empty selector, a number as the empty selector alone.
void send_as_symbol(void *out, const input &in) {
  switch (in.kind) {
    case IN_BANG:
      outlet_bang(out);
      break;
    case IN_MESSAGE:
      outlet_anything(out, in.sel, in.ac, in.av);
      break;
    case IN_LIST:
      outlet_anything(out, ps_, in.ac, in.av);
      break;
    default:
      outlet_anything(out, ps_, 0, nullptr);
      break;
  }
}

// A single number stays an int or float message and is not wrapped into a one-item list; a bang
// and other messages also pass as they came.
void send_as_list(void *out, const input &in) {
  switch (in.kind) {
    case IN_LIST:
      outlet_list(out, ps_list, in.ac, in.av);
      break;
    case IN_INT:
      outlet_int(out, in.ival);
      break;
    case IN_FLOAT:
      outlet_float(out, in.fval);
      break;
    case IN_BANG:
      outlet_bang(out);
      break;
    default:
      outlet_anything(out, in.sel, in.ac, in.av);
      break;
  }
}

// A list that starts with a number is cut down to it: 5 6 7 sends the int 5, and 1.5 2 the float
// 1.5. Lists that are empty or start with a symbol, bangs and messages go the way of
// send_as_symbol.
void send_passed(void *out, const input &in) {
  const bool numeric_list = in.kind == IN_LIST && in.ac > 0 && in.av[0].a_type != A_SYM;
  if (in.kind == IN_INT || (numeric_list && in.av[0].a_type == A_INT))
    outlet_int(out, in.ival);
  else if (in.kind == IN_FLOAT || numeric_list)
    outlet_float(out, in.fval);
  else
    send_as_symbol(out, in);
}

// Runs from the last element to the first, which gives the right-to-left order. Constants ignore
// the input altogether, so here it serves only as the trigger.
void trigger_iterate(t_trigger *x, const input &in) {
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    const t_trigger_elem *e = x->elems + i;
    switch (e->code) {
      case TR_INTCONST:
        outlet_int(e->out, e->value.a_w.w_long);
        break;
      case TR_FLOATCONST:
        outlet_float(e->out, e->value.a_w.w_float);
        break;
      case TR_SYMCONST:
        outlet_anything(e->out, e->value.a_w.w_sym, 0, nullptr);
        break;
      case TR_BANG:
        outlet_bang(e->out);
        break;
      case TR_INT:
        outlet_int(e->out, in.ival);
        break;
      case TR_FLOAT:
        outlet_float(e->out, in.fval);
        break;
      case TR_LIST:
        send_as_list(e->out, in);
        break;
      case TR_SYMBOL:
        send_as_symbol(e->out, in);
        break;
      default:
        send_passed(e->out, in);
        break;
    }
  }
}

// The zeros are what int and float outlets send in answer to a bang.
void trigger_bang(t_trigger *x) { trigger_iterate(x, {IN_BANG, ps_bang, 0, nullptr, 0, 0.0}); }

void trigger_int(t_trigger *x, t_qor_int n) { trigger_iterate(x, {IN_INT, ps_int, 0, nullptr, n, (double)n}); }

void trigger_float(t_trigger *x, double f) {
  // Narrowed to t_qor_float before the int is taken, so both number values derive from the same
  // float; 2.7 gives an ival of 2.
  const double single = (t_qor_float)f;
  trigger_iterate(x, {IN_FLOAT, ps_float, 0, nullptr, (t_qor_int)single, single});
}

void trigger_list(t_trigger *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  if (!av) ac = 0;
  // All outlets are served from c and not from av, as a receiver may cause further messages before
  // the last outlet has been reached.
  lists_atom_copy c(ac, av);
  input in = {IN_LIST, ps_list, c.count, c.atoms, 0, 0.0};
  // The number values follow the first atom alone: 3.5 9 gives fval 3.5 and ival 3, and the 9
  // reaches only outlets that send the whole list.
  if (c.count && c.atoms[0].a_type == A_INT) {
    in.ival = c.atoms[0].a_w.w_long;
    in.fval = (double)in.ival;
  } else if (c.count && c.atoms[0].a_type == A_FLOAT) {
    in.fval = c.atoms[0].a_w.w_float;
    in.ival = (t_qor_int)in.fval;
  }
  trigger_iterate(x, in);
}

void trigger_anything(t_trigger *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  // Sent on so that the contents are treated as a list; otherwise number outlets would give 0 for
  // it.
  if (s == ps_list) {
    trigger_list(x, s, ac, av);
    return;
  }
  if (!av) ac = 0;
  lists_atom_copy c(ac, av);
  // Arguments of a message are not read as numbers: foo 5 makes an int outlet send 0, not 5.
  trigger_iterate(x, {IN_MESSAGE, s, c.count, c.atoms, 0, 0.0});
}

// Text for the assist string, cut to size by snprintf; constants show their value and the others
// the kind they convert to.
void describe(const t_trigger_elem *e, char *dst, size_t size) {
  switch (e->code) {
    case TR_INTCONST:
      snprintf(dst, size, "%ld", (long)e->value.a_w.w_long);
      break;
    case TR_FLOATCONST:
      snprintf(dst, size, "%f", (double)e->value.a_w.w_float);
      break;
    case TR_SYMCONST:
      snprintf(dst, size, "%s", e->value.a_w.w_sym->s_name);
      break;
    case TR_INT:
      snprintf(dst, size, "int");
      break;
    case TR_FLOAT:
      snprintf(dst, size, "float");
      break;
    case TR_SYMBOL:
      snprintf(dst, size, "symbol");
      break;
    case TR_LIST:
      snprintf(dst, size, "list");
      break;
    case TR_BANG:
      snprintf(dst, size, "bang");
      break;
    default:
      snprintf(dst, size, "anything");
      break;
  }
}

void trigger_assist(t_trigger *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  if (m != LISTS_ASSIST_OUTLET) {
    builtin_assist(s, "Message to be Fanned to Multiple Outputs");
  } else if (a >= 0 && a < x->count) {
    char what[LISTS_ASSIST_MAX];
    describe(x->elems + a, what, sizeof what);
    // Outlets are counted from the left but fire from the right: with three, outlet 0 is shown as
    // order 3 and outlet 2 as order 1.
    builtin_assist(s, "Output Order %ld (%s)", (long)(x->count - a), what);
  }
}

void trigger_free(t_trigger *x) { sysmem_freeptr(x->elems); }

void trigger_setup() {
  c_new(gensym("trigger"), lists_m(trigger_free), sizeof(t_trigger), 0, 0);
  addbang(lists_m(trigger_bang));
  addint(lists_m(trigger_int));
  addfloat(lists_m(trigger_float));
  addmess(lists_m(trigger_list), "list", A_GIMME, 0);
  addmess(lists_m(trigger_anything), "anything", A_GIMME, 0);
  addmess(lists_m(trigger_assist), "assist", A_CANT, 0);
}

// Used for both the counting and the filling pass in trigger_new; the two must agree, or the
// filling would run past the end of elems.
bool makes_element(const t_atom *a) { return a->a_type == A_INT || a->a_type == A_FLOAT || a->a_type == A_SYM; }

// The element of one argument and the type of its outlet (null: untyped).
const char *element_from_arg(t_trigger_elem *e, const t_atom *a) {
  if (a->a_type == A_INT) {
    e->code = TR_INTCONST;
    e->value = *a;
    return "int";
  }
  if (a->a_type == A_FLOAT) {
    e->code = TR_FLOATCONST;
    e->value = *a;
    return "float";
  }
  // The argument must be a symbol by now, since numbers have returned above and trigger_new has
  // dropped everything that makes_element refuses.
  const char *name = a->a_w.w_sym->s_name;
  // Only one-letter words name a kind. A longer word such as int is not a conversion but falls
  // through to the symbol constant below.
  if (name[0] && !name[1]) {
    switch (name[0]) {
      case 'i':
        e->code = TR_INT;
        return "int";
      case 'f':
        e->code = TR_FLOAT;
        return "float";
      case 'b':
        e->code = TR_BANG;
        return "bang";
      case 'l':
        e->code = TR_LIST;
        return nullptr;
      case 's':
        e->code = TR_SYMBOL;
        return nullptr;
      default:
        break;
    }
  }
  if (ispound(a)) {
    e->code = TR_PASS;
    return nullptr;
  }
  e->code = TR_SYMCONST;
  e->value = *a;
  // The constant's own name serves as the outlet type, except for names beginning with get, whose
  // outlet stays untyped. The returned pointer belongs to the symbol.
  return strncmp(name, "get", 3) == 0 ? nullptr : name;
}

}  // namespace

void *trigger_new(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || !argv) argc = 0;
  // Arguments that are neither numbers nor symbols make no element.
  t_qor_int count = 0;
  for (long i = 0; i < argc; i++)
    if (makes_element(argv + i)) count++;
  t_trigger *x = (t_trigger *)box_obj_new(&s_trigger_class, lists_m(trigger_setup));
  if (!x) return nullptr;
  // With no usable argument the object gets two int outlets.
  x->count = count ? count : 2;
  x->elems = (t_trigger_elem *)sysmem_newptrclear(sizeof(t_trigger_elem) * x->count);
  // Freeing here runs trigger_free with elems still null.
  if (!x->elems) {
    freeobject(&x->ob);
    return nullptr;
  }
  if (!count) {
    for (t_qor_int i = 0; i < 2; i++) x->elems[i].code = TR_INT;
  } else {
    t_qor_int k = 0;
    for (long i = 0; i < argc; i++) {
      if (!makes_element(argv + i)) continue;
      // This pass only packs the accepted arguments together: 1, an unusable atom and b fill
      // elements 0 and 1. Their codes are worked out in the loop below.
      x->elems[k].code = 0;
      x->elems[k].value = argv[i];
      k++;
    }
  }
  // Outlets are made from the last to the first, so that element 0 gets the leftmost one, as
  // trigger_assist and trigger_iterate assume.
  for (t_qor_int i = x->count - 1; i >= 0; i--) {
    t_trigger_elem *e = x->elems + i;
    // The argument read is the element's own value field, so for a constant the assignment copies
    // the atom onto itself and leaves it unchanged.
    const char *type = count ? element_from_arg(e, &e->value) : "int";
    e->out = outlet_new(x, type);
  }
  return x;
}
