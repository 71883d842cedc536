// Obtrusive errors: one entry per text in the nearest patcher with a window,
// the console when there is none, dismissal telling the owner; and sending
// atoms to a box as a message.
#include "patcher_read_fixture.h"
#include <algorithm>

#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "patcher/accessors.h"
#include "patcher/patcher_errors.h"

using namespace doc_test;

namespace {

// Drives a patcher's obtrusive error calls and its message sending against two stub classes, then
// compares what reached them. The view stub and the owner stub both append lines to the one static
// list returned here, so a test clears it just before the step it checks. A test links a view to
// its patcher first, raises errors, reads entries back by index and dismisses them. It drops the
// view before freeing the patcher.
std::vector<std::string> &seen() {
  static std::vector<std::string> s;
  return s;
}

// A visible view in a window frame that records what it is sent.
struct frameview {
  t_object ob;
  t_qor_int visible;
};

// Records the selector followed by symbol arguments only, so a notice with the symbol
// obtrusiveerror becomes "patchernotify obtrusiveerror", while the message "set 5" is recorded as
// plain "set".
void frameview_anything(frameview *, t_symbol *s, long argc, t_atom *argv) {
  std::string line = s->s_name;
  for (long i = 0; i < argc; i++)
    if (argv[i].a_type == A_SYM) line += std::string(" ") + argv[i].a_w.w_sym->s_name;
  seen().push_back(line);
}

// The frame is a marker value of 1, not an address: it is non-null but must not be dereferenced.
void frameview_getframecomponent(frameview *, void **frame) { *frame = (void *)1; }
void frameview_vis(frameview *) { seen().push_back("vis"); }

// The class is built on the first call and kept in a static, so later calls only allocate. The
// view is marked visible before it is linked, so the patcher never holds it in a half-set state.
// Release it with drop_view.
frameview *make_frameview(t_jpatcher *p) {
  static t_class *c = [] {
    t_class *k = class_new("obtrusive_frameview", nullptr, nullptr, sizeof(frameview), nullptr, 0);
    class_addmethod(k, M(frameview_getframecomponent), "getframecomponent", A_CANT, 0);
    class_addmethod(k, M(frameview_vis), "vis", 0);
    // Catches selectors that have no method of their own, such as "list", "int" or "set"; "vis"
    // goes to frameview_vis instead.
    class_addmethod(k, M(frameview_anything), "anything", A_GIMME, 0);
    class_addattr(k, attr_offset_new("visible", gensym("long"), 0, nullptr, nullptr, offsetof(frameview, visible)));
    return k;
  }();
  auto *v = (frameview *)object_alloc(c);
  v->visible = 1;
  jpatcher_linkview(p, &v->ob);
  return v;
}

// Unlinks first, so that the patcher does not refer to the view once its memory is gone.
void drop_view(t_jpatcher *p, frameview *v) {
  jpatcher_unlinkview(p, &v->ob);
  object_free(v);
}

// An owner that records "errordismissed" with its param.
struct owner {
  t_object ob;
};

// The param is the pointer-sized value given when the error was raised, read back as an integer:
// (void *)7 is recorded as "errordismissed 7".
void owner_dismissed(owner *, t_qor_int param) { seen().push_back("errordismissed " + std::to_string(param)); }

owner *make_owner() {
  static t_class *c = [] {
    t_class *k = class_new("obtrusive_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
    class_addmethod(k, M(owner_dismissed), "errordismissed", A_CANT, 0);
    return k;
  }();
  return (owner *)object_alloc(c);
}

t_jpatcher *two_nodes() {
  return patcher_from_json(document({box("doc_node", "a", 10), box("doc_node", "b", 100)}, {}));
}

// Raises the queue throttle for a single tick, then puts the old value back so that later tests
// run with the setting they had.
void flush() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

}  // namespace

TEST_F(DocTest, ObtrusiveErrorIsListedOncePerText) {
  t_jpatcher *p = two_nodes();
  frameview *v = make_frameview(p);
  seen().clear();
  jpatcher_error_obtrusive(&p->p_ob, box_by_id(p, "a"), "out of range");
  // Same text from another box: no second entry is made, and the first one keeps box a as its
  // object.
  jpatcher_error_obtrusive(&p->p_ob, box_by_id(p, "b"), "out of range");
  EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
  t_object *object = nullptr;
  const char *text = nullptr;
  ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &object, &text, nullptr, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(object, box_by_id(p, "a"));
  EXPECT_STREQ(text, "out of range");
  // Index 1 is past the only entry. The call fails and also resets object, which still held box a
  // from the call before.
  EXPECT_EQ(jpatcher_get_obtrusiveerror(p, 1, &object, &text, nullptr, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(object, nullptr);
  flush();
  EXPECT_EQ(std::count(seen().begin(), seen().end(), "vis"), 1);
  EXPECT_EQ(std::count(seen().begin(), seen().end(), "patchernotify obtrusiveerror"), 1);
  EXPECT_TRUE(console_capture::console_lines().empty());

  jpatcher_clear_obtrusiveerror(p, 0);  // shown again once dismissed
  jpatcher_error_obtrusive(&p->p_ob, nullptr, "out of range");
  EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
  drop_view(p, v);
  object_free(p);
}

TEST_F(DocTest, ObtrusiveErrorWithoutAnyViewGoesToTheConsole) {
  t_jpatcher *p = two_nodes();
  jpatcher_error_obtrusive(&p->p_ob, box_by_id(p, "a"), "no window here");
  EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "no window here"));
  object_free(p);
}

TEST_F(DocTest, ObtrusiveErrorOfASubpatcherShowsInTheParentWindow) {
  t_jpatcher *p = patcher_from_json(document({box("doc_sub", "s", 10, "\"embedded\":" + document({}, {}))}, {}));
  t_object *s = box_by_id(p, "s");
  t_jpatcher *child = (t_jpatcher *)jbox_get_object(s);
  ASSERT_TRUE(ispatcher(&child->p_ob));
  // sub_new stores the patcher in the box but does not set the way back, so the child is tied to
  // its box by hand; this leads from the child up to p.
  child->p_box = s;
  frameview *v = make_frameview(p);
  seen().clear();
  jpatcher_error_obtrusive(&child->p_ob, nullptr, "inside");
  // The entry is kept by the patcher whose window shows it, not by the one that raised it.
  EXPECT_EQ(jpatcher_obtrusiveerror_count(child), 0);
  EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
  EXPECT_EQ(std::count(seen().begin(), seen().end(), "vis"), 1);
  drop_view(p, v);
  object_free(p);
}

TEST_F(DocTest, DismissingTellsTheOwnerAndFreedObjectsAreLeftOut) {
  t_jpatcher *p = two_nodes();
  frameview *v = make_frameview(p);
  owner *o = make_owner();
  t_object *gone = box_by_id(p, "a");
  // The object given is the core inside box a, not the box. node_free frees the core along with
  // its box, so freeing the box below takes the entry's object away too.
  jpatcher_error_obtrusive_owner(&p->p_ob, held(gone), "first", &o->ob, (void *)7);
  jpatcher_error_obtrusive_owner(&p->p_ob, nullptr, "second", &o->ob, (void *)9);
  object_free(gone);
  // Starts non-null, so that the null found below proves the call wrote it.
  t_object *object = (t_object *)1, *who = nullptr;
  const char *text = nullptr;
  t_qor_int param = 0;
  ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &object, &text, &who, &param), QOR_ERR_NONE);
  EXPECT_EQ(object, nullptr);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(who, &o->ob);
  EXPECT_EQ(param, 7);
  seen().clear();
  jpatcher_clear_obtrusiveerror(p, 0);
  // The order matters: the owner is told first, then the view.
  EXPECT_EQ(seen(), (std::vector<std::string>{"errordismissed 7", "patchernotify obtrusiveerror"}));
  seen().clear();
  jpatcher_clearall_obtrusiveerrors(p);
  // Only 9 is reported, because the entry with 7 was already dismissed and its owner must not be
  // told twice.
  EXPECT_EQ(seen(), (std::vector<std::string>{"errordismissed 9", "patchernotify obtrusiveerror"}));
  EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
  // With the last entry gone the list itself is dropped, not just emptied.
  EXPECT_EQ(p->p_obtrusiveerrors, nullptr);
  drop_view(p, v);
  object_free(o);
  object_free(p);
}

// Objects and owners that are not boxes are not forgotten on a box notice:
// a freed one is left out without reading its memory.
TEST_F(DocTest, FreedOwnersAndObjectsOfEntriesAreLeftOut) {
  t_jpatcher *p = two_nodes();
  frameview *v = make_frameview(p);
  owner *raiser = make_owner();
  owner *o = make_owner();
  jpatcher_error_obtrusive_owner(&p->p_ob, &raiser->ob, "first", &o->ob, (void *)7);
  object_free(raiser);
  object_free(o);
  t_object *object = (t_object *)1, *who = (t_object *)1;
  const char *text = nullptr;
  ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &object, &text, &who, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(who, nullptr);
  EXPECT_STREQ(text, "first");
  seen().clear();
  jpatcher_clear_obtrusiveerror(p, 0);
  EXPECT_EQ(seen(), (std::vector<std::string>{"patchernotify obtrusiveerror"}));  // no owner to tell
  drop_view(p, v);
  object_free(p);
}

TEST_F(DocTest, ErrorMessageRaisesItsTextWithNoObject) {
  t_jpatcher *p = two_nodes();
  frameview *v = make_frameview(p);
  t_atom m[2];
  atom_setsym(&m[0], gensym("disk")), atom_setsym(&m[1], gensym("full"));
  typedmess(&p->p_ob, gensym("error"), 2, m);
  // An "error" message without atoms adds no entry, so the count below stays at 1.
  typedmess(&p->p_ob, gensym("error"), 0, nullptr);
  ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
  t_object *object = (t_object *)1;
  const char *text = nullptr;
  jpatcher_get_obtrusiveerror(p, 0, &object, &text, nullptr, nullptr);
  EXPECT_EQ(object, nullptr);
  EXPECT_STREQ(text, "disk full");
  drop_view(p, v);
  object_free(p);
}

TEST_F(DocTest, SendMessageChoosesTheSelectorByTheFirstAtom) {
  t_jpatcher *p = two_nodes();
  frameview *target = make_frameview(p);
  struct row {
    std::vector<t_atom> atoms;
    const char *sent;  // null: nothing
  };
  auto L = [](t_qor_int n) { t_atom a; atom_setlong(&a, n); return a; };
  auto F = [](double f) { t_atom a; atom_setfloat(&a, f); return a; };
  auto S = [](const char *s) { t_atom a; atom_setsym(&a, gensym(s)); return a; };
  // A lone number is sent under the selector of its type, several atoms starting with a number as
  // "list", and a leading symbol becomes the selector itself.
  const row rows[] = {
      {{L(1), L(2)}, "list"}, {{L(1)}, "int"}, {{S("set"), L(5)}, "set"},
      {{F(1.5)}, "float"},    {{F(1.5), L(2)}, "list"}, {{}, nullptr},
  };
  for (const row &r : rows) {
    seen().clear();
    // The rows are const but the call takes a mutable pointer, so it gets a copy.
    std::vector<t_atom> atoms = r.atoms;
    jpatcher_sendmessage(&target->ob, (long)atoms.size(), atoms.data());
    if (r.sent) EXPECT_EQ(seen(), std::vector<std::string>{r.sent});
    else EXPECT_TRUE(seen().empty());
  }
  drop_view(p, target);

  // sendobj reaches the held object, sendbox the box itself.
  received().clear();
  t_atom one = L(3);
  jpatcher_sendobj(p, box_by_id(p, "a"), 1, &one);
  // Only the core class is given an "int" method by register_classes. It has no test_text here, so
  // core_int records the id of its box, "a".
  EXPECT_EQ(received(), std::vector<std::string>{"a"});
  object_free(p);
}
