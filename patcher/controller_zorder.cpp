/*
 * Changes the front-to-back order of boxes and their place in the background layer, as undoable
 * steps. The public functions hand a worker to controller_callworker, and the same workers are
 * registered on the class under message names. Each worker opens a transaction, saves the old
 * z-orders, makes the change and ends the transaction. Saving has to come before the change, since
 * undo works from the saved places.
 */
#include "patcher/controller.h"

#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/controller_private.h"
#include "patcher/jbox.h"
#include "patcher/patcher_arrange.h"

namespace {

// A move within the box's layer, recorded by the boxes' z-order.
t_qor_err zmove(t_jpatchercontroller *x, const char *command, const char *boxmessage, long argc, t_atom *argv) {
  if (!x) return QOR_ERR_GENERIC;
  // The command names the undo step and boxmessage is what the boxes receive. The two can differ,
  // as with "bfront" and "bringtofront".
  jpatchercontroller_begintransaction_command(x, gensym(command));
  // Goes into the group just opened, which is the top one until the end call below.
  jpatchercontroller_savezorders(x, controller_top(x), argc, argv);
  // Boxes get the message one by one in the order controller_found gives them, each acting on the
  // order the previous one left.
  for (t_object *b : controller_found(x, argc, argv)) object_method(b, gensym(boxmessage));
  return jpatchercontroller_endtransaction(x);
}

t_qor_err bringtofront_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "bfront", "bringtofront", argc, argv);
}
t_qor_err sendtoback_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "back", "sendtoback", argc, argv);
}
t_qor_err bringforward_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "forward", "bringforward", argc, argv);
}
t_qor_err sendbackward_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return zmove(x, "backward", "sendbackward", argc, argv);
}

// Joining or leaving the background layer: undo gives back the boxes' places
// and their flags.
t_qor_err layer_change(t_jpatchercontroller *x, const char *command, long argc, t_atom *argv,
                       t_qor_err (*change)(t_jpatcher *, t_symbol *, long, t_atom *)) {
  if (!x) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_command(x, gensym(command));
  jpatchercontroller_savezorders(x, controller_top(x), argc, argv);
  // The z-orders alone would not bring back the flag, so both are saved before the layer function
  // changes them.
  jpatchercontroller_saveattr(x, controller_top(x), argc, argv, gensym("background"));
  // The vector must live until change returns, because change gets a pointer into it.
  std::vector<t_atom> found = controller_objectatoms(controller_found(x, argc, argv));
  // With no box found, change is not called, but the transaction is still ended so that the stack
  // stays balanced.
  if (!found.empty()) change(controller_patcher(x), gensym(command), (long)found.size(), found.data());
  return jpatchercontroller_endtransaction(x);
}

t_qor_err includebg_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return layer_change(x, "includebg", argc, argv, jpatcher_includebg);
}
t_qor_err excludebg_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  return layer_change(x, "excludebg", argc, argv, jpatcher_excludebg);
}

// Pairs (box id, id of the box to stand directly in front of it, "" for none).
// Contradictory pairs never settle, so the passes are bounded.
t_qor_err setzorder_imp(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv) {
  // Atoms come in twos, so an odd count is refused before a transaction is opened. A null argv is
  // accepted only with a count of 0.
  if (!x || argc % 2 || (argc && !argv)) return QOR_ERR_GENERIC;
  jpatchercontroller_begintransaction_localized(x, gensym("changezorder"));
  // Built apart from the transaction so that it can be dropped when empty. Pushed empty, it would
  // give the transaction a size of 1, and the end call would record an undo step that does
  // nothing.
  t_jundo_commandgroup *saved = jundo_commandgroup_new("Set z-order");
  std::vector<t_atom> firsts;
  // Only the first box of a pair is moved, so only those places are saved.
  for (long i = 0; i < argc; i += 2) firsts.push_back(argv[i]);
  jpatchercontroller_savezorders(x, saved, (t_qor_int)firsts.size(), firsts.data());
  if (jundo_commandgroup_getsize(saved))
    jundo_commandgroup_push(controller_top(x), (t_object *)saved);
  else
    object_free(saved);
  const long pairs = argc / 2;
  // A later pair can undo what an earlier one set up. Take the order c b a, back to front, with
  // pairs (a, b) and (b, c): pass 0 gives c a b and then b c a, pass 1 gives a b c, and pass 2
  // moves nothing and stops. Two pairs allow at most three passes.
  for (long pass = 0; pass <= pairs; pass++) {
    bool changed = false;
    for (long i = 0; i < argc; i += 2) {
      t_object *box = controller_find(x, &argv[i]);
      // An id that finds no box is passed over, and the other pairs still apply.
      if (!box) continue;
      t_object *front = controller_find(x, &argv[i + 1]);
      // A null front equals the next object of a box with nothing in front of it, so such a box is
      // already in place.
      if (jbox_get_nextobject(box) == front) continue;
      object_method(box, gensym("orderbefore"), front);
      changed = true;
    }
    // A pass without a move means each pair whose box was found holds at the same time.
    if (!changed) break;
  }
  return jpatchercontroller_endtransaction(x);
}

}  // namespace

t_qor_err jpatchercontroller_bringtofront(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, bringtofront_imp, n, b);
}
t_qor_err jpatchercontroller_sendtoback(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, sendtoback_imp, n, b);
}
t_qor_err jpatchercontroller_bringforward(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, bringforward_imp, n, b);
}
t_qor_err jpatchercontroller_sendbackward(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, sendbackward_imp, n, b);
}
t_qor_err jpatchercontroller_includebg(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, includebg_imp, n, b);
}
t_qor_err jpatchercontroller_excludebg(t_jpatchercontroller *x, t_qor_int n, t_atom *b) {
  return controller_callworker(x, excludebg_imp, n, b);
}
t_qor_err jpatchercontroller_setzorder(t_jpatchercontroller *x, t_qor_int n, t_atom *pairs) {
  return controller_callworker(x, setzorder_imp, n, pairs);
}

// Message and C function share one worker, so a change to a worker affects both ways in.
void controller_add_zorder_workers(t_class *c) {
  static const t_controller_message workers[] = {
      {bringtofront_imp, "bringtofront"}, {sendtoback_imp, "sendtoback"},     {bringforward_imp, "bringforward"},
      {sendbackward_imp, "sendbackward"}, {setzorder_imp, "setzorder"},       {includebg_imp, "includebg"},
      {excludebg_imp, "excludebg"},
  };
  controller_addworkers(c, workers);
}
