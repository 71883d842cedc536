// The if class.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/runtime/console.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/builtin_operators.h"
#include "internals/ifthen.h"
#include "internals/operators_arith.h"
#include "internals/operators_support.h"

using qor_method::as_method;

namespace {

// Evaluates a condition and sends one of two stored messages. ifthen_new splits the arguments at
// "then" and "else", lets expr_new compile the condition and report its slot types, and turns each
// message into a binbuf with numbered dollar atoms. Inlets write into i_slots, which feeds both
// expr_eval and the substitution in the messages. The left inlet stores and then evaluates through
// ifthen_bang; the others only store.
t_messlist *s_ifthen_class;

// A message that starts with "send" names its own receiver and has the target none, as does an
// else part that isn't there.
enum class target { left, right, none };

// ---- Slots -----------------------------------------------------------------

// One atom into a slot by its type: a float into an int slot is truncated,
// an int into a float slot converted; a slot without type takes any atom.
void store_slot(t_ifthen *x, long slot, const t_atom *a) {
  // in1 to in9 are registered whatever the array size, so the index is checked here.
  if (slot < 0 || slot >= EX_MAX_SLOTS) return;
  const char type = x->i_types[slot];
  t_atom *s = &x->i_slots[slot];
  if (type == IF_SLOT_NONE || (type == IF_SLOT_INT && a->a_type == A_INT) ||
      (type == IF_SLOT_FLT && a->a_type == A_FLOAT) || (type == IF_SLOT_SYM && a->a_type == A_SYM))
    *s = *a;
  else if (type == IF_SLOT_INT && a->a_type == A_FLOAT)
    atom_setlong(s, qor_arith::trunc(a->a_w.w_float));
  else if (type == IF_SLOT_FLT && a->a_type == A_INT)
    atom_setfloat(s, (double)a->a_w.w_long);
  else
    object_error(x, "type conflict, %d, if %d, in %d", (int)slot, (int)type, (int)a->a_type);
}

void ifthen_lst(t_ifthen *x, long first, long ac, const t_atom *av) {
  // Each atom is checked on its own, so a type conflict in one doesn't stop the next. Atoms past
  // the last slot are dropped.
  for (long i = 0; i < ac && av && first + i < EX_MAX_SLOTS; i++) store_slot(x, first + i, av + i);
}

// ---- Evaluation ------------------------------------------------------------

bool is_true(const t_atom *a) {
  switch (a->a_type) {
    case A_INT: return a->a_w.w_long != 0;
    case A_FLOAT: return a->a_w.w_float != 0.0f;  // -0.0 is false too
    // A symbol counts as true, whatever its text.
    default: return true;
  }
}

void send_message(t_binbuf *b, void *out, t_atom *slots) {
  // An empty message sends nothing. out is null for a "send" message, whose receiver is in the
  // buffer.
  if (b && b->b_count > 0) binbuf_eval_dynamic(b, EX_MAX_SLOTS, slots, out, 0);
}

void ifthen_bang(t_ifthen *x) {
  // i_inlets is the number of slots passed on; expr_eval sets those after it to 0. If evaluation
  // fails, neither message goes out.
  if (!expr_eval(x->i_cond, x->i_inlets, x->i_slots, &x->i_result)) return;
  if (is_true(&x->i_result))
    send_message(x->i_then, x->i_thenout, x->i_slots);
  else if (x->i_else)
    send_message(x->i_else, x->i_elseout, x->i_slots);
}

// ---- Messages --------------------------------------------------------------

void ifthen_int(t_ifthen *x, t_qor_int n) {
  // Handled here and not in store_slot, so a number arriving at a symbol slot gives no conflict
  // report. The slot then keeps its value and the condition is evaluated all the same.
  const char type = x->i_types[0];
  if (type == IF_SLOT_FLT)
    atom_setfloat(&x->i_slots[0], (double)n);
  else if (type == IF_SLOT_INT || type == IF_SLOT_NONE)
    atom_setlong(&x->i_slots[0], n);
  ifthen_bang(x);
}

void ifthen_float(t_ifthen *x, double f) {
  const char type = x->i_types[0];
  if (type == IF_SLOT_INT)
    atom_setlong(&x->i_slots[0], qor_arith::trunc(f));
  else if (type == IF_SLOT_FLT || type == IF_SLOT_NONE)
    atom_setfloat(&x->i_slots[0], f);
  ifthen_bang(x);
}

// Fills the slots from the first one on without evaluating.
void ifthen_set(t_ifthen *x, t_symbol *, long ac, t_atom *av) { ifthen_lst(x, 0, ac, av); }

void ifthen_symbol(t_ifthen *x, t_symbol *s, long ac, t_atom *av) {
  ifthen_set(x, s, ac, av);
  ifthen_bang(x);
}

// inN, ftN and smN store slot N + 1 (counted from 1).
template <int N>
void ifthen_in(t_ifthen *x, t_qor_int n) {
  t_atom a;
  // Wrapped in an atom so that store_slot does the type check and conversion.
  atom_setlong(&a, n);
  store_slot(x, N, &a);
}
template <int N>
void ifthen_ft(t_ifthen *x, double f) {
  t_atom a;
  atom_setfloat(&a, f);
  store_slot(x, N, &a);
}
template <int N>
void ifthen_sm(t_ifthen *x, t_symbol *, long ac, t_atom *av) {
  if (ac > 0 && av) store_slot(x, N, av);
}

void ifthen_assist(t_ifthen *, void *, long msg, long arg, char *dst) {
  if (msg == 1)
    builtin_assist(dst, "int = $i%ld, float = $f%ld", arg + 1, arg + 1);
  else if (arg == 0)
    builtin_assist(dst, " Message Following \"then\" or \"else\"");
  else
    builtin_assist(dst, " Message if \"out2\" Follows then or else");
}

void ifthen_free(t_ifthen *x) {
  // A message can be null here: ifthen_new frees the half-built object when a buffer couldn't be
  // made.
  if (x->i_then) object_free(x->i_then);
  if (x->i_else) object_free(x->i_else);
  if (x->i_cond) object_free(x->i_cond);
}

template <int... N>
void add_slot_messages(std::integer_sequence<int, N...>) {
  (addmess(as_method(ifthen_in<N + 1>), ("in" + std::to_string(N + 1)).c_str(), A_INT, 0), ...);
  (addmess(as_method(ifthen_ft<N + 1>), ("ft" + std::to_string(N + 1)).c_str(), A_FLOAT, 0), ...);
}
template <int... N>
void add_symbol_messages(std::integer_sequence<int, N...>) {
  (addmess(as_method(ifthen_sm<N + 1>), ("sm" + std::to_string(N + 1)).c_str(), A_GIMME, 0), ...);
}

void ifthen_setup() {
  c_new(gensym("if"), as_method(ifthen_free), sizeof(t_ifthen), 0, 0);
  addint(as_method(ifthen_int));
  addfloat(as_method(ifthen_float));
  addbang(as_method(ifthen_bang));
  addmess(as_method(ifthen_symbol), "symbol", A_GIMME, 0);
  // Gives in1 to in9 and ft1 to ft9; the sequence of 8 below gives sm1 to sm8.
  add_slot_messages(std::make_integer_sequence<int, 9>{});
  add_symbol_messages(std::make_integer_sequence<int, 8>{});
  addmess(as_method(ifthen_set), "set", A_GIMME, 0);
  addmess(as_method(ifthen_assist), "assist", A_CANT, 0);
  addmess(as_method(builtin_inletinfo), "inletinfo", A_CANT, 0);
}

// ---- Creation --------------------------------------------------------------

bool is_word(const t_atom *a, const char *w) { return a->a_type == A_SYM && !strcmp(a->a_w.w_sym->s_name, w); }

// The slot number of "$i1" ... "$s9", else 0; the letter in *letter.
int dollar_slot(const t_atom *a, char *letter) {
  if (a->a_type != A_SYM) return 0;
  const char *s = a->a_w.w_sym->s_name;
  // Just one digit from 1 to 9 is accepted, so "$i10" and "$f0" remain ordinary symbols. The tests
  // run from left to right and stop at the end of a short string.
  if (s[0] != '$' || (s[1] != 'i' && s[1] != 'f' && s[1] != 's') || s[2] < '1' || s[2] > '9' || s[3]) return 0;
  *letter = s[1];
  return s[2] - '0';
}

// Prepares one message into a new buffer and tells where it goes.
t_binbuf *ifthen_initmsg(t_ifthen *x, long ac, const t_atom *av, const char *cond_types, target *where) {
  // Works on a copy, because the atoms are changed below and argv belongs to the caller.
  std::vector<t_atom> atoms(av, av + ac);
  *where = target::left;
  if (!atoms.empty() && is_word(&atoms[0], "send")) {
    // A leading semicolon makes the next atom the receiver, so "send foo 1" is stored as "; foo
    // 1".
    atoms[0].a_type = A_SEMI;
    atoms[0].a_w.w_long = 0;
    *where = target::none;
  } else if (!atoms.empty() && is_word(&atoms[0], "out2")) {
    // The word only picks the outlet and must not be sent with the message.
    atoms.erase(atoms.begin());
    *where = target::right;
  }
  for (t_atom &a : atoms) {
    char letter;
    const int n = dollar_slot(&a, &letter);
    if (!n) continue;
    // The atom now stands for slot n, and evaluating the buffer puts in the slot's current value.
    a.a_type = A_DOLLAR;
    a.a_w.w_long = n;
    // The condition's type wins, then the first use in a message. With $i2 in the condition, a $f2
    // in a message leaves the slot an int.
    if (!cond_types[n - 1] && !x->i_types[n - 1])
      x->i_types[n - 1] = letter == 'i' ? IF_SLOT_INT : letter == 'f' ? IF_SLOT_FLT : IF_SLOT_SYM;
    // A slot used only in a message needs an inlet too.
    if (n > x->i_inlets) x->i_inlets = (short)n;
  }
  t_binbuf *b = binbuf_new();
  if (b && !atoms.empty()) binbuf_set(b, nullptr, (t_qor_int)atoms.size(), atoms.data());
  return b;
}

}  // namespace

void *ifthen_new(t_symbol *, long argc, t_atom *argv) {
  long then_at = -1, else_at = -1;
  // Only the first "then" and the first "else" after it divide the text; later ones are part of a
  // message.
  for (long i = 0; i < argc && argv; i++) {
    if (then_at < 0 && is_word(argv + i, "then"))
      then_at = i;
    else if (then_at >= 0 && else_at < 0 && is_word(argv + i, "else"))
      else_at = i;
  }
  // Zero is refused as well, since "then" in first place leaves no condition.
  if (then_at <= 0) {
    builtin_newerror("if: missing then");
    return nullptr;
  }
  t_atom types[EX_MAX_SLOTS];
  // then_at is also the number of atoms before "then", which form the condition.
  void *cond = expr_new(then_at, argv, types);
  if (!cond) return nullptr;
  t_ifthen *x = (t_ifthen *)box_obj_new(&s_ifthen_class, as_method(ifthen_setup));
  if (!x) {
    object_free(cond);
    return nullptr;
  }
  x->i_cond = cond;
  // ifthen_free tests these pointers, so they are set before the first step that can fail.
  x->i_then = x->i_else = nullptr;
  x->i_thenout = x->i_elseout = nullptr;
  atom_setlong(&x->i_result, 0);
  char cond_types[EX_MAX_SLOTS];
  x->i_inlets = 1;
  for (int i = 0; i < EX_MAX_SLOTS; i++) {
    // Kept apart from i_types, which the messages may extend, so that ifthen_initmsg can tell
    // which types the condition fixed.
    cond_types[i] = (char)types[i].a_type;
    x->i_types[i] = cond_types[i];
    if (cond_types[i]) x->i_inlets = (short)(i + 1);
  }
  // For "$i1 > 3 then bang else send foo", then_at is 3, else_at is 5 and argc is 8, which leaves
  // 1 atom for the first message and 2 for the second.
  const long then_end = else_at >= 0 ? else_at : argc;
  target then_to, else_to = target::none;
  x->i_then = ifthen_initmsg(x, then_end - then_at - 1, argv + then_at + 1, cond_types, &then_to);
  if (else_at >= 0) x->i_else = ifthen_initmsg(x, argc - else_at - 1, argv + else_at + 1, cond_types, &else_to);
  if (!x->i_then || (else_at >= 0 && !x->i_else)) {
    object_free(x);
    return nullptr;
  }
  // Has to wait until both messages are prepared, because they can add slot types.
  for (int i = 0; i < EX_MAX_SLOTS; i++) {
    if (x->i_types[i] == IF_SLOT_FLT)
      atom_setfloat(&x->i_slots[i], 0.0);
    else if (x->i_types[i] == IF_SLOT_SYM)
      atom_setsym(&x->i_slots[i], ps_);
    else
      atom_setlong(&x->i_slots[i], 0);
  }

  // Goes from right to left, down to index 1; the first slot belongs to the left inlet that comes
  // with the object.
  for (int i = x->i_inlets - 1; i >= 1; i--) {
    switch (x->i_types[i]) {
      case IF_SLOT_FLT: floatin(x, (short)i); break;
      case IF_SLOT_SYM: {
        char sel[16];
        // The symbol message of this inlet is renamed, so at index 2 it arrives as sm2 and fills
        // that slot.
        snprintf(sel, sizeof(sel), "sm%d", i);
        inlet4(x, x, "symbol", sel);
        break;
      }
      case IF_SLOT_SIG: break;
      default: intin(x, (short)i); break;
    }
  }
  void *right = nullptr, *left = nullptr;
  // The right outlet has to be made before the left one, since outlets are added from right to
  // left.
  if (then_to == target::right || else_to == target::right) right = outlet_new(x, nullptr);
  const bool any_outlet = then_to != target::none || (else_at >= 0 && else_to != target::none);
  // Made even if only "out2" is used, so that "out2" remains the second outlet. When both messages
  // use "send" there are no outlets.
  if (any_outlet) left = outlet_new(x, nullptr);
  x->i_thenout = then_to == target::left ? left : then_to == target::right ? right : nullptr;
  x->i_elseout = else_to == target::left ? left : else_to == target::right ? right : nullptr;
  return x;
}
