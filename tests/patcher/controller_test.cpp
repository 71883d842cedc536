// The undo stack and the editing controller: replay order, serial numbers,
// undo and redo routing, the dump, transactions and the undoable workers.
#include "controller_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "patcher/controller.h"
#include "fake_clipboard.h"
#include "core/objects/obex.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "patcher/boxids.h"
#include "patcher/patcher_write.h"

namespace jbox_test {
namespace {

// A replay target that logs each message it receives.
struct target {
  // Placed first, so that a pointer to the target can be used as a t_object pointer. The log is
  // kept in seen() and not in the object.
  t_object ob;
};

// One log for all targets in the process, which is why UndoTest clears it before each test.
std::vector<std::string> &seen() {
  static std::vector<std::string> s;
  return s;
}

// Writes the message name and then its arguments, so command("b", 1) is logged as "b 1".
t_qor_err target_any(target *, t_symbol *s, long argc, t_atom *argv) {
  seen().push_back(std::string(s->s_name) + (argc ? " " + atoms_text(argc, argv) : ""));
  return QOR_ERR_NONE;
}

t_object *make_target() {
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("jundotest_target", nullptr, nullptr, sizeof(target), nullptr, 0);
    // One method serves the three names; the symbol passed to it tells them apart in the log.
    for (const char *m : {"a", "b", "c"}) class_addmethod(c, QOR_METHOD(target_any), m, A_GIMME, 0);
    class_register(gensym("nobox"), c);
  }
  return (t_object *)object_alloc(c);
}

t_jundo_command *command(const char *message, t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return jundo_command_new(nullptr, gensym(message), 1, &a);
}

// Numbers the commands in the order given, so {"a", "b"} records "a 0" and then "b 1". A push puts
// the new member at index 0, which makes the first name the last member of the group.
t_jundo_commandgroup *group_of(const char *name, std::initializer_list<const char *> messages) {
  t_jundo_commandgroup *g = jundo_commandgroup_new(name);
  t_qor_int i = 0;
  for (const char *m : messages) jundo_commandgroup_push(g, (t_object *)command(m, i++));
  return g;
}

}  // namespace

class UndoTest : public BoxTest {
 protected:
  void SetUp() override { seen().clear(); }
};

// Replay starts with the newest member. The inner group was pushed last, so its "b 1" and "a 0"
// come first, followed by c, b and a of the outer group.
TEST_F(UndoTest, GroupReplaysInReverseOrderOfRecording) {
  t_object *t = make_target();
  t_jundo_commandgroup *g = group_of("g", {"a", "b", "c"});
  t_jundo_commandgroup *inner = group_of("inner", {"a", "b"});
  jundo_commandgroup_push(g, (t_object *)inner);
  jundo_commandgroup_execute(g, t);
  EXPECT_EQ(seen(), (std::vector<std::string>{"b 1", "a 0", "c 2", "b 1", "a 0"}));
  // The nested group counts as one member beside the three commands.
  EXPECT_EQ(jundo_commandgroup_getsize(g), 4);
  // Frees the inner group as well, which was handed over with the push.
  object_free(g);
  object_free(t);
}

// Each pushed group gets the next number and takes it along between the stacks: after three pushes
// and an undo, the undo top is 2 and the redo top is 3. A redo brings 3 back to the undo stack.
TEST_F(UndoTest, SerialNumbersGrowAndSurviveUndoAndRedo) {
  t_object *t = make_target();
  t_jundo *u = jundo_new(t);
  EXPECT_EQ(jundo_topname(u, JUNDO_UNDOSTACK), nullptr);
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_UNDOSTACK), 0);
  for (const char *name : {"one", "two", "three"}) jundo_pushcommand(u, JUNDO_UNDOSTACK, group_of(name, {"a"}));
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_UNDOSTACK), 3);

  ASSERT_EQ(jundo_undo(u), QOR_ERR_NONE);
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_UNDOSTACK), 2);
  // Nothing recorded by the replay: an empty group of the same name is kept.
  EXPECT_STREQ(jundo_topname(u, JUNDO_REDOSTACK), "three");
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_REDOSTACK), 3);

  ASSERT_EQ(jundo_redo(u), QOR_ERR_NONE);
  EXPECT_STREQ(jundo_topname(u, JUNDO_UNDOSTACK), "three");
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_UNDOSTACK), 3);
  EXPECT_FALSE(jundo_canredo(u));

  jundo_undo(u);
  // A new edit empties the redo stack, but the number 3 of the group dropped there is not given
  // out again, so this one gets 4.
  jundo_pushcommand(u, JUNDO_UNDOSTACK, group_of("four", {"a"}));
  EXPECT_EQ(jundo_topserialnumber(u, JUNDO_UNDOSTACK), 4);
  EXPECT_FALSE(jundo_canredo(u));

  EXPECT_EQ(jundo_pushcommand(u, 2, group_of("bad", {})), QOR_ERR_GENERIC);  // the group leaks by design of the test
  jundo_free(u);
  object_free(t);
}

TEST_F(UndoTest, EmptyStacksRefuseUndoAndRedo) {
  t_jundo *u = jundo_new(nullptr);
  EXPECT_EQ(jundo_undo(u), QOR_ERR_GENERIC);
  EXPECT_EQ(jundo_redo(u), QOR_ERR_GENERIC);
  EXPECT_FALSE(jundo_canundo(nullptr));
  // An index that names neither stack gives null.
  EXPECT_EQ(jundo_getundostack(u, 5), nullptr);
  jundo_free(u);
}

TEST_F(UndoTest, ArgsIfTopMatchesLooksAtTheLastMemberOnly) {
  t_jundo_commandgroup *g = group_of("g", {"a", "b"});  // last member: "a"
  // An unlikely start value, so that the check after the first call can tell an untouched argc
  // from one set to zero.
  t_qor_int argc = -7;
  t_atom *argv = nullptr;
  EXPECT_EQ(jundo_commandgroup_getargsiftopmatches(g, gensym("b"), &argc, &argv), QOR_ERR_GENERIC);
  EXPECT_EQ(argc, -7);
  // The match succeeds on "a", the first command recorded, and hands back its argument, the 0 that
  // group_of() gave it.
  ASSERT_EQ(jundo_commandgroup_getargsiftopmatches(g, gensym("a"), &argc, &argv), QOR_ERR_NONE);
  EXPECT_EQ(atoms_text(argc, argv), "0");
  t_jundo_commandgroup *empty = jundo_commandgroup_new("e");
  EXPECT_EQ(jundo_commandgroup_getargsiftopmatches(empty, gensym("a"), &argc, &argv), QOR_ERR_GENERIC);
  object_free(empty);
  object_free(g);
}

TEST_F(UndoTest, FunallBreakStopsAtTheFirstNonzero) {
  t_jundo_commandgroup *g = group_of("g", {"a", "b", "c"});
  int calls = 0;
  // Without captures the lambda converts to the plain function pointer that is needed here, so the
  // counter travels through arg.
  auto fn = [](void *c, void *arg) -> t_qor_int {
    ++*(int *)arg;
    return jundo_command_getmessage((t_jundo_command *)c) == gensym("b") ? 5 : 0;
  };
  // The callback's nonzero value ends the walk and becomes the result: c gives 0, b gives 5 and a
  // is not visited.
  EXPECT_EQ(jundo_commandgroup_funall_break(g, fn, &calls), 5);
  EXPECT_EQ(calls, 2);  // c, then b
  object_free(g);
}

TEST_F(UndoTest, DumpOfAFreshUndoAndOfAStoredCommand) {
  t_jundo *u = jundo_new(nullptr);
  t_dictionary *d = dictionary_new();
  jundo_appendtodictionary(u, d);
  // Both stacks are dumped even when empty, each as a group with its name and an empty "commands"
  // entry.
  EXPECT_EQ(dict_text(d), "{undo={undostack={commandgroup={name=\"undostack\";};commands=;};"
                          "redostack={commandgroup={name=\"redostack\";};commands=;};};}");
  object_free(d);
  jundo_pushcommand(u, JUNDO_UNDOSTACK, group_of("move", {"a"}));
  d = dictionary_new();
  jundo_appendtodictionary(u, d);
  EXPECT_NE(dict_text(d).find("commands=<obj>"), std::string::npos);
  object_free(d);
  EXPECT_EQ(jundo_appendtodictionary(u, nullptr), QOR_ERR_GENERIC);
  jundo_free(u);
}

// ---- The controller --------------------------------------------------------------------

TEST_F(ControllerTest, DragKeptOpenIsOneUndoStepAndUndoRedoRoundTrips) {
  // The saved text stands for the whole state of the patcher; undo and redo are judged by getting
  // the same text back.
  const std::string before = patcher_text(p);
  t_atom two[2] = {box_atom(0), box_atom(1)};
  // Keeps a group open across both moves. Without it each call would become an undo step of its
  // own.
  jpatchercontroller_begintransaction_localized(c, gensym("move"));
  jpatchercontroller_moveboxes(c, 2, two, gensym("patching_rect"), 5, 0);
  jpatchercontroller_moveboxes(c, 2, two, gensym("patching_rect"), 5, 7);
  jpatchercontroller_endtransaction(c);
  // Box 1 starts at 60, 20; the moves add 5, 0 and then 5, 7, which gives 70, 27.
  EXPECT_EQ(rect_of(rect_named(boxes[1], "patching_rect")), (std::vector<double>{70, 27, 40, 22}));
  // The second step found the starting rectangles recorded and added nothing.
  t_object *stored = jundo_topcommand(c->c_undo, JUNDO_UNDOSTACK);
  EXPECT_EQ(jundo_commandgroup_getsize((t_jundo_commandgroup *)stored), 1);
  const std::string after = patcher_text(p);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "move");

  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(patcher_text(p), before);
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_STREQ(jpatchercontroller_topredoname(c), "move");
  ASSERT_EQ(jpatchercontroller_redo(c), QOR_ERR_NONE);
  EXPECT_EQ(patcher_text(p), after);
  // The redone step keeps its number instead of getting a new one.
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 1);
}

// Seven different edits, with no transaction around them, give seven undo steps. Undoing them all
// must restore the first text exactly, and redoing them all must restore the last, so each worker
// has to record enough for both directions.
TEST_F(ControllerTest, ScriptedEditsUndoToTheFirstDictionaryAndRedoToTheLast) {
  const std::string first = patcher_text(p);
  t_atom all[3] = {box_atom(0), box_atom(1), box_atom(2)};
  t_atom one = box_atom(2);
  t_atom v;
  atom_setlong(&v, 1);
  jpatchercontroller_moveboxes(c, 3, all, gensym("patching_rect"), 3, 4);
  jpatchercontroller_sizeboxes(c, 1, &one, gensym("patching_rect"), 10, 0);
  jpatchercontroller_setattr(c, 2, all, gensym("hidden"), 1, &v);
  jpatchercontroller_hideobjects(c, 1, &one);
  jpatchercontroller_addtopresentation(c, 2, all);
  jpatchercontroller_bringtofront(c, 1, &one);
  const t_rect r{100, 100, 30, 30};
  jpatchercontroller_setboxrect(c, 1, &boxes[0]->b_ob, gensym("presentation_rect"), &r);
  const std::string last = patcher_text(p);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 7);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "setboxrect");
  // Guards against an empty proof: if the edits changed nothing, the comparisons below would pass
  // anyway.
  EXPECT_NE(first, last);

  while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), first);
  while (jpatchercontroller_canredo(c)) jpatchercontroller_redo(c);
  EXPECT_EQ(patcher_text(p), last);
  EXPECT_EQ(jpatchercontroller_topserialnumber(c), 7);
}

TEST_F(ControllerTest, NestedTransactionsMergeIntoTheOutermost) {
  jpatchercontroller_begintransaction(c, "paste");
  t_atom a = box_atom(0);
  jpatchercontroller_moveboxes(c, 1, &a, gensym("patching_rect"), 1, 1);
  // The move has finished, but its record is held by the open "paste" transaction and can't be
  // undone yet.
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_EQ(jpatchercontroller_toptransactioncount(c), 1);
  jpatchercontroller_endtransaction(c);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "paste");
  // One entry on the undo stack: the move went into "paste" rather than beside it.
  EXPECT_EQ(jundo_commandgroup_getsize(jundo_getundostack(c->c_undo, JUNDO_UNDOSTACK)), 1);
  // With no transaction open, a surplus end or cancel is refused.
  EXPECT_EQ(jpatchercontroller_endtransaction(c), QOR_ERR_GENERIC);
  EXPECT_EQ(jpatchercontroller_canceltransaction(c), QOR_ERR_GENERIC);
}

// Cancelling replays what was recorded so far and then drops it: box 1 goes from 90, 50 back to
// 60, 20 and box 2 is shown again, with no undo step left behind.
TEST_F(ControllerTest, CancelPutsTheBoxBackAndStoresNothing) {
  t_atom a = box_atom(1);
  t_atom b = box_atom(2);
  jpatchercontroller_begintransaction(c, "drag");
  jpatchercontroller_moveboxes(c, 1, &a, gensym("patching_rect"), 30, 30);
  jpatchercontroller_hideobjects(c, 1, &b);
  ASSERT_EQ(jpatchercontroller_canceltransaction(c), QOR_ERR_NONE);
  EXPECT_EQ(rect_of(rect_named(boxes[1], "patching_rect")), (std::vector<double>{60, 20, 40, 22}));
  EXPECT_EQ(object_attr_getlong(boxes[2], gensym("hidden")), 0);
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_EQ(jpatchercontroller_toptransaction(c), nullptr);
}

TEST_F(ControllerTest, EveryBeginNoticeIsPairedWithAnEndNotice) {
  // Static, because the method below must be a lambda without captures to become a function
  // pointer, and such a lambda can still reach a static.
  static std::vector<std::string> *out = &notices;
  static t_class *k = [] {
    t_class *cl = class_new("controllertest_client", nullptr, nullptr, sizeof(target), nullptr, 0);
    class_addmethod(
        cl, M(+[](target *, t_symbol *, t_symbol *msg, void *, void *) -> t_qor_err {
          out->push_back(msg->s_name);
          return QOR_ERR_NONE;
        }),
        "notify", A_CANT, 0);
    return cl;
  }();
  // Set again on each run, since the initialiser of a static is executed just once.
  out = &notices;
  t_object *view = make_target();
  t_object *client = (t_object *)object_alloc(k);
  // The client has to be attached to the registered view to receive what is sent out through it.
  object_attach_byptr_register(client, view, gensym("nobox"));
  jpatchercontroller_setpatcherview(c, view);
  // The nested pair sends nothing of its own: the outermost begin and end give one notice each,
  // whether or not an edit was recorded between them.
  for (bool records : {false, true}) {
    notices.clear();
    jpatchercontroller_begintransaction(c, "t");
    jpatchercontroller_begintransaction(c, "inner");
    if (records) {
      t_atom a = box_atom(0);
      jpatchercontroller_moveboxes(c, 1, &a, gensym("patching_rect"), 1, 0);
    }
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(notices, (std::vector<std::string>{"begintransaction", "endtransaction"})) << records;
  }
  jpatchercontroller_setpatcherview(c, nullptr);
  // Detached while both objects still exist, then freed.
  object_detach_byptr(client, view);
  object_free(client);
  object_free(view);
}

TEST_F(ControllerTest, SettingsAndNames) {
  // The call returns the former setting: 0 when switching on, then 1 when switching off.
  EXPECT_EQ(jpatchercontroller_disableoffset(c, 1), 0);
  EXPECT_EQ(jpatchercontroller_disableoffset(c, 0), 1);
  jpatchercontroller_begintransaction_localized(c, gensym("nosuchkey"));
  // A key without a translation is used as the name itself, whereas an unknown command gives an
  // empty name.
  EXPECT_STREQ(jundo_commandgroup_getname(jpatchercontroller_toptransaction(c)), "nosuchkey");
  jpatchercontroller_endtransaction(c);
  jpatchercontroller_begintransaction_command(c, gensym("nosuchcommand"));
  EXPECT_STREQ(jundo_commandgroup_getname(jpatchercontroller_toptransaction(c)), "");
  jpatchercontroller_endtransaction(c);
  // Both transactions were closed without an edit, and an empty group is not stored.
  EXPECT_FALSE(jpatchercontroller_canundo(c));
}

TEST_F(ControllerTest, RecordersNameBoxesByMonikerAndId) {
  // This group belongs to the test and not to the undo stack; the recorders write straight into
  // it, so their commands can be examined one by one.
  t_jundo_commandgroup *g = jundo_commandgroup_new("g");
  t_atom a[2] = {box_atom(0), box_atom(2)};
  jpatchercontroller_savezorders(c, g, 2, a);
  jpatchercontroller_dosaveboxrects(c, g, gensym("patching_rect"), 1, a);
  // One command from each recorder, even though the z-order one covers two boxes.
  ASSERT_EQ(jundo_commandgroup_getsize(g), 2);
  t_object *m = nullptr;
  // Index 0 is the newest member, the rectangles saved second; the z-order command is at index 1.
  jundo_commandgroup_getindex(g, 0, &m);
  t_qor_int argc = 0;
  t_atom *argv = nullptr;
  jundo_command_getargs((t_jundo_command *)m, &argc, &argv);
  ASSERT_EQ(argc, 7);
  EXPECT_EQ(atom_getsym(&argv[2]), boxes[0]->b_id);  // the box's id, never the box
  EXPECT_EQ(jpatcher_boxfromatom(&p->p_ob, &argv[2]), &boxes[0]->b_ob);
  jundo_commandgroup_getindex(g, 1, &m);
  jundo_command_getargs((t_jundo_command *)m, &argc, &argv);
  EXPECT_EQ(jundo_command_getmessage((t_jundo_command *)m), gensym("setzorder"));
  // Two pairs, each a box id followed by the id of the box directly in front of it. An empty
  // symbol stands for no box in front.
  ASSERT_EQ(argc, 4);
  // A new box is linked at the back: box 0 is frontmost, box 1 stands in
  // front of box 2.
  EXPECT_EQ(atom_getsym(&argv[0]), boxes[0]->b_id);
  EXPECT_EQ(atom_getsym(&argv[1]), gensym(""));
  EXPECT_EQ(atom_getsym(&argv[2]), boxes[2]->b_id);
  EXPECT_EQ(atom_getsym(&argv[3]), boxes[1]->b_id);
  object_free(g);
}

// The message carries a name and two numbers but no object, so there is nothing to apply the value
// to. Neither this form nor the direct call with no boxes may record a step or change a box.
TEST_F(ControllerTest, SetattrNeedsObjectsAfterTheValues) {
  t_atom a[3];
  atom_setsym(&a[0], gensym("hidden"));
  atom_setlong(&a[1], 1);
  atom_setlong(&a[2], 1);
  object_method_typed(c, gensym("setattr"), 3, a, nullptr);
  EXPECT_EQ(jpatchercontroller_setattr(c, 0, nullptr, gensym("hidden"), 1, &a[2]), QOR_ERR_GENERIC);
  EXPECT_FALSE(jpatchercontroller_canundo(c));
  EXPECT_EQ(object_attr_getlong(boxes[0], gensym("hidden")), 0);
}

// Lists the boxes from back to front, so front() of the result is the rearmost box and back() is
// the one drawn on top.
std::vector<t_object *> zorder(t_jpatcher *p) {
  std::vector<t_object *> out;
  for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b)) out.push_back(b);
  return out;
}

// Starts as boxes 2, 1, 0 from back to front. Sending 0 to the back gives 0, 2, 1, and bringing 2
// to the front gives 0, 1, 2. Undoing both steps must return to 2, 1, 0.
TEST_F(ControllerTest, ZOrderMovesUndoToTheFirstOrder) {
  const std::vector<t_object *> first = zorder(p);
  t_atom back = box_atom(0), front = box_atom(2);
  jpatchercontroller_sendtoback(c, 1, &back);
  jpatchercontroller_bringtofront(c, 1, &front);
  EXPECT_EQ(zorder(p).front(), &boxes[0]->b_ob);
  EXPECT_EQ(zorder(p).back(), &boxes[2]->b_ob);
  while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
  EXPECT_EQ(zorder(p), first);
}

TEST_F(ControllerTest, JoiningTheBackgroundUndoesToTheFormerLayerAndOrder) {
  const std::vector<t_object *> first = zorder(p);
  t_atom front = box_atom(2);
  EXPECT_EQ(send_worker(c, "includebg", 1, &front), QOR_ERR_NONE);
  // Box 2 was the rearmost box already, so the layer flag is what shows the change; the order
  // check confirms that it stays behind the others.
  EXPECT_EQ(boxes[2]->b_background, 1);
  EXPECT_EQ(zorder(p).front(), &boxes[2]->b_ob) << "the background layer is behind the others";
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(boxes[2]->b_background, 0);
  EXPECT_EQ(zorder(p), first);
  ASSERT_EQ(jpatchercontroller_redo(c), QOR_ERR_NONE);
  EXPECT_EQ(boxes[2]->b_background, 1);
  // Leaving the background is tested from the redone state, and its undo must set the flag again.
  EXPECT_EQ(jpatchercontroller_excludebg(c, 1, &front), QOR_ERR_NONE);
  EXPECT_EQ(boxes[2]->b_background, 0);
  ASSERT_EQ(jpatchercontroller_undo(c), QOR_ERR_NONE);
  EXPECT_EQ(boxes[2]->b_background, 1);
}

// An id that matches no box, an empty selection and a pair with an unknown box are all accepted as
// successful calls, but must not leave an empty step for the user to undo.
TEST_F(ControllerTest, ZOrderMovesOfNoBoxLeaveNoUndoEntry) {
  t_atom gone[2];
  atom_setsym(&gone[0], gensym("no-such-box"));
  atom_setsym(&gone[1], gensym(""));
  EXPECT_EQ(jpatchercontroller_bringtofront(c, 1, gone), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_sendtoback(c, 0, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_setzorder(c, 2, gone), QOR_ERR_NONE);
  EXPECT_EQ(jpatchercontroller_canundo(c), 0);
}

TEST_F(ControllerTest, SetzorderWithContradictoryPairsEnds) {
  // Boxes 0 and 1 both asked to stand directly behind box 2.
  t_atom pairs[4];
  atom_setsym(&pairs[0], boxes[0]->b_id);
  atom_setsym(&pairs[1], boxes[2]->b_id);
  atom_setsym(&pairs[2], boxes[1]->b_id);
  atom_setsym(&pairs[3], boxes[2]->b_id);
  // Both requests can't hold at once, so what counts is that the call returns and records a step;
  // the resulting order is not checked.
  EXPECT_EQ(jpatchercontroller_setzorder(c, 4, pairs), QOR_ERR_NONE);
  EXPECT_TRUE(jpatchercontroller_canundo(c));
  // The arguments are read in pairs of box and neighbour, so an odd count is refused.
  EXPECT_EQ(jpatchercontroller_setzorder(c, 3, pairs), QOR_ERR_GENERIC);
}

TEST_F(ControllerTest, RemovedCordsComeBackWithUndoAndGoAgainWithRedo) {
  t_jbox *from = make_box(p, k_plain, "@patching_rect 10 100 40 22 @test_outlets 1 @test_inlets 1");
  t_jbox *to = make_box(p, k_plain, "@patching_rect 10 200 40 22 @test_outlets 1 @test_inlets 1");
  ASSERT_EQ(jpatchercontroller_connectobjects(c, &from->b_ob, 0, &to->b_ob, 0), QOR_ERR_NONE);
  ASSERT_EQ(cord_count(p), 1);
  EXPECT_FALSE(jpatchercontroller_canundo(c));  // connecting directly records nothing
  const std::string connected = patcher_text(p);

  t_atom cord;
  // The cord just made is the only one in the patcher, so index 0 finds it.
  atom_setobj(&cord, linklist_getindex(p->p_lines, 0));
  jpatchercontroller_removelines(c, 1, &cord);
  EXPECT_EQ(cord_count(p), 0);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "removeline");
  jpatchercontroller_undo(c);
  EXPECT_EQ(cord_count(p), 1);
  EXPECT_EQ(patcher_text(p), connected);
  jpatchercontroller_redo(c);
  EXPECT_EQ(cord_count(p), 0);
  // A second undo after the redo shows that the step can be replayed repeatedly, although the cord
  // it first removed is gone.
  jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), connected);
}

TEST_F(ControllerTest, RemovedBoxesComeBackWithTheirCordsAndOrder) {
  t_jbox *from = make_box(p, k_plain, "@patching_rect 10 100 40 22 @test_outlets 1");
  t_jbox *to = make_box(p, k_plain, "@patching_rect 10 200 40 22 @test_outlets 1 @test_inlets 1");
  jpatchercontroller_connectobjects(c, &from->b_ob, 0, &to->b_ob, 0);
  const std::string before = patcher_text(p);
  t_atom a[2];
  atom_setobj(&a[0], from);
  // A box from the middle of the z-order, so that the text comparison also fails if it returns at
  // another depth.
  atom_setobj(&a[1], boxes[1]);
  // The id is saved first because the box behind the pointer is gone after the removal, and the
  // symbol is not.
  const t_symbol *id = from->b_id;
  ASSERT_EQ(jpatchercontroller_removeobjects(c, 2, a), QOR_ERR_NONE);
  EXPECT_EQ(cord_count(p), 0);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, (t_symbol *)id), nullptr);
  EXPECT_STREQ(jpatchercontroller_topundoname(c), "removeobjects");
  jpatchercontroller_undo(c);
  // The cord was not in the selection; it went with its box and must return in the same undo.
  EXPECT_EQ(cord_count(p), 1);
  EXPECT_EQ(patcher_text(p), before);
  jpatchercontroller_redo(c);
  EXPECT_EQ(cord_count(p), 0);
  jpatchercontroller_undo(c);
  EXPECT_EQ(patcher_text(p), before);
}

// Checked by Python's json: every member of "commands" is a command or a
// group with its own "commands".
const char *k_dump_check = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
def group(g, name=None):
    assert set(g) >= {"commandgroup", "commands"}, g.keys()
    if name is not None: assert g["commandgroup"]["name"] == name
    for m in g["commands"]:
        if "command" in m:
            c = m["command"]
            assert isinstance(c["name"], str) and isinstance(c["message"], str) and isinstance(c["argv"], list)
        else:
            group(m)
u = d["undo"]
group(u["undostack"], "undostack")
group(u["redostack"], "redostack")
assert len(u["undostack"]["commands"]) == 3 and len(u["redostack"]["commands"]) == 1
# Named by the "hide" command, whose label comes from the interface file: "".
assert u["redostack"]["commands"][0]["commandgroup"]["name"] == ""
assert u["undostack"]["commands"][2]["commandgroup"]["name"] == "move"
)PY";

// Four edits are recorded: move, hide, show, hide. One undo leaves three on the undo stack and one
// on the redo stack, the counts the script asserts. The newest entry comes first in the dump, so
// the move is at index 2.
TEST_F(ControllerTest, CopyjundoPutsAJsonDumpOnTheClipboard) {
  t_atom all[2] = {box_atom(0), box_atom(1)};
  jpatchercontroller_moveboxes(c, 2, all, gensym("patching_rect"), 4, 4);
  jpatchercontroller_hideobjects(c, 1, all);
  t_atom one = box_atom(2);
  jpatchercontroller_showobjects(c, 1, &one);
  jpatchercontroller_hideobjects(c, 2, all);
  jpatchercontroller_undo(c);
  object_method(c, gensym("copyjundo"));
  const std::string text = clipboard_gettext();
  ASSERT_NE(text.find("\"undostack\""), std::string::npos);
  const std::string dir = ::testing::TempDir();
  const std::string json = dir + "/copyjundo.json", script = dir + "/copyjundo_check.py";
  std::ofstream(json) << text;
  std::ofstream(script) << k_dump_check;
  // A failed assertion or unreadable JSON makes the script exit with a nonzero status; the dump is
  // then printed with the failure. The test needs python3 on the path.
  EXPECT_EQ(std::system(("python3 " + script + " " + json).c_str()), 0) << text;
}

TEST_F(ControllerTest, SeededRandomEditsUndoToTheFirstAndRedoToTheLast) {
  // Fixed seeds make a failure repeatable, and the patcher is shared between them, so each round
  // first undoes the edits of the one before.
  for (unsigned seed : {1u, 7u, 42u, 1234u}) {
    std::mt19937 rng(seed);
    while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
    const std::string first = patcher_text(p);
    for (int step = 0; step < 25; step++) {
      // The two picks may be the same box, so the workers are also tried with a duplicate in the
      // selection.
      t_atom b[2] = {box_atom((int)(rng() % 3)), box_atom((int)(rng() % 3))};
      // Whole steps from -20 to 19, so boxes can move and shrink as well as grow.
      const double d = (double)(rng() % 40) - 20;
      switch (rng() % 7) {
        case 0: jpatchercontroller_moveboxes(c, 2, b, gensym("patching_rect"), d, -d); break;
        case 1: jpatchercontroller_sizeboxes(c, 1, b, gensym("patching_rect"), d, 0); break;
        case 2: jpatchercontroller_hideobjects(c, 1, b); break;
        case 3: jpatchercontroller_showobjects(c, 2, b); break;
        case 4: jpatchercontroller_bringtofront(c, 1, b); break;
        case 5: jpatchercontroller_sendtoback(c, 1, b); break;
        default: jpatchercontroller_addtopresentation(c, 1, b); break;
      }
    }
    const std::string last = patcher_text(p);
    while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
    // Twenty-five edits in mixed order reach combinations that the scripted test doesn't, such as
    // resizing a box between two z-order changes.
    EXPECT_EQ(patcher_text(p), first) << "seed " << seed;
    while (jpatchercontroller_canredo(c)) jpatchercontroller_redo(c);
    EXPECT_EQ(patcher_text(p), last) << "seed " << seed;
  }
}

}  // namespace jbox_test
