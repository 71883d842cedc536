// Box commands: remove and deleteobj tell the views before the box goes and
// free it after the message, focus and text-editing requests, "Open
// Original", tinges across views, and the box's own focus requests.
#include "patcher_read_fixture.h"
#include "core/objects/attr_access.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatchline.h"
#include "patcher/patcher_boxcommands.h"

using namespace doc_test;

namespace {

// One list for all views, so the order of messages between different views is kept too. Tests
// clear it before each step they check.
std::vector<std::string> &seen() {
  static std::vector<std::string> s;
  return s;
}

// A view recording its messages; "presentation" and "locked" attributes, a
// "selectedboxes" list and "tinge" answering its own number.
struct cmdview {
  t_object ob;
  t_qor_int presentation;
  t_qor_int locked;
  // Stands in front of each recorded line and tells which view was reached.
  t_qor_int tag;
  // Belongs to the test, not to the view, and is read at each query, so the vector has to outlive
  // the view.
  std::vector<t_object *> *selected;
};

// An object atom is taken to be a box without a check, so only boxes may be passed that way. A
// null object or another atom type becomes "?".
std::string word(const t_atom &a) {
  if (a.a_type == A_SYM) return a.a_w.w_sym->s_name;
  if (a.a_type == A_INT) return std::to_string(a.a_w.w_long);
  if (a.a_type == A_OBJ && a.a_w.w_obj) return ((t_jbox *)a.a_w.w_obj)->b_id->s_name;
  return "?";
}

void cmdview_notice(cmdview *v, t_symbol *s, long argc, t_atom *argv) {
  std::string line = std::to_string(v->tag) + " " + s->s_name;
  for (long i = 0; i < argc; i++) line += " " + word(argv[i]);
  seen().push_back(line);
}

// The view's edit messages take atoms, as the real view binds them.
void cmdview_begineditbox(cmdview *v, t_symbol *, long argc, t_atom *argv) {
  seen().push_back(std::to_string(v->tag) + " begineditbox " + (argc == 1 ? word(argv[0]) : "?"));
}

void cmdview_highlight(cmdview *v, t_symbol *, long argc, t_atom *argv) {
  std::string line = std::to_string(v->tag) + " highlight";
  for (long i = 0; i < argc; i++) line += " " + word(argv[i]);
  seen().push_back(line);
}

// The count and the keep flag arrive in pointer-sized arguments and are cast back. The answer
// carries the tag, 102 for view 2, so a later fadetinge shows whether the number went back to the
// view that gave it.
void *cmdview_tinge(cmdview *v, void *n, t_atom *boxes, void *keep) {
  std::string line = std::to_string(v->tag) + " tinge " + std::to_string((intptr_t)n);
  for (intptr_t i = 0; i < (intptr_t)n; i++) line += " " + word(boxes[i]);
  seen().push_back(line + " keep " + std::to_string((intptr_t)keep));
  return (void *)(intptr_t)(100 + v->tag);
}

void cmdview_fadetinge(cmdview *v, void *value) {
  seen().push_back(std::to_string(v->tag) + " fadetinge " + std::to_string((intptr_t)value));
}

// Makes a new array for the caller to free. The one atom too many keeps the size above zero when
// nothing is selected.
t_qor_err cmdview_getselected(cmdview *v, t_object *, t_qor_int *ac, t_atom **av) {
  *ac = (t_qor_int)v->selected->size();
  *av = (t_atom *)sysmem_newptr((long)(sizeof(t_atom) * (v->selected->size() + 1)));
  for (size_t i = 0; i < v->selected->size(); i++) atom_setobj(&(*av)[i], (*v->selected)[i]);
  return QOR_ERR_NONE;
}

cmdview *make_cmdview(t_jpatcher *p, t_qor_int tag, t_qor_int presentation, std::vector<t_object *> *sel) {
  static t_class *c = [] {
    t_class *k = class_new("boxcommands_view", nullptr, nullptr, sizeof(cmdview), nullptr, 0);
    for (const char *n : {"boxnotify", "patchernotify"}) class_addmethod(k, M(cmdview_notice), n, A_GIMME, 0);
    class_addmethod(k, M(cmdview_begineditbox), "begineditbox", A_GIMME, 0);
    class_addmethod(k, M(cmdview_highlight), "seteditboxhighlightedregion", A_GIMME, 0);
    class_addmethod(k, M(cmdview_tinge), "tinge", A_CANT, 0);
    class_addmethod(k, M(cmdview_fadetinge), "fadetinge", A_CANT, 0);
    class_addattr(k, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(cmdview, presentation)));
    class_addattr(k, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(cmdview, locked)));
    // Has a getter in place of a field, because the list is built anew from the test's vector at
    // each query.
    class_addattr(k, attr_offset_new("selectedboxes", gensym("atom"), 0, QOR_METHOD(cmdview_getselected), nullptr, 0));
    return k;
  }();
  auto *v = (cmdview *)object_alloc(c);
  v->tag = tag;
  v->presentation = presentation;
  v->locked = 0;
  v->selected = sel;
  // Linked last, when the fields that the patcher may ask for through the attributes are set.
  jpatcher_linkview(p, &v->ob);
  return v;
}

// Unlinks first, so the patcher is not left with a pointer to a freed view.
void drop(t_jpatcher *p, cmdview *v) {
  jpatcher_unlinkview(p, &v->ob);
  object_free(v);
}

t_jpatcher *three() {
  return patcher_from_json(document({box("doc_node", "a", 10), box("doc_node", "b", 100), box("doc_node", "c", 200)}, {}));
}

// Raises the queue throttle for a single tick, so that deferred work is done now and not spread
// over later ticks, then puts the old value back.
void flush() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

}  // namespace

TEST_F(DocTest, RemoveTellsTheViewsThenFreesAfterTheMessage) {
  t_jpatcher *p = three();
  std::vector<t_object *> none;
  cmdview *v = make_cmdview(p, 1, 0, &none);
  // Without a name or a box to act on, the message is an error.
  EXPECT_EQ(jpatcher_remove(p, nullptr, 0, nullptr), QOR_ERR_GENERIC);
  seen().clear();
  t_atom m[3];
  // A box can be named by id or passed as an object. The unknown id "nobody" is passed over and
  // does not turn the whole call into an error.
  atom_setsym(&m[0], gensym("a")), atom_setobj(&m[1], box_by_id(p, "b")), atom_setsym(&m[2], gensym("nobody"));
  EXPECT_EQ(jpatcher_remove(p, nullptr, 3, m), QOR_ERR_NONE);
  // The boxes are freed from the queue after the message has returned, so the count is checked
  // only behind this flush.
  flush();
  EXPECT_EQ(seen(), (std::vector<std::string>{"1 boxnotify free a", "1 boxnotify free b"}));
  EXPECT_EQ(jpatcher_getcount(p), 1);
  jpatcher_deleteobj(p, box_by_id(p, "c"));
  flush();
  EXPECT_EQ(jpatcher_getcount(p), 0);
  drop(p, v);
  object_free(p);
}

TEST_F(DocTest, GrabFocusAndSelectBoxReachTheViews) {
  t_jpatcher *p = three();
  t_object *b = box_by_id(p, "b");
  t_atom a;
  atom_setobj(&a, b);
  EXPECT_EQ(jpatcher_grabfocus(p, nullptr, 0, nullptr), QOR_ERR_GENERIC);
  typedmess(&p->p_ob, gensym("selectbox"), 1, &a);  // no view yet: kept
  std::vector<t_object *> none;
  cmdview *v = make_cmdview(p, 1, 0, &none);
  seen().clear();
  // The request is carried to the views from the queue, hence the flush before the check.
  jbox_grabfocus((t_jbox *)b);
  flush();
  EXPECT_EQ(seen(), std::vector<std::string>{"1 boxnotify grabfocus b"});
  seen().clear();
  jpatcher_vis_imp(p, 0);  // showing the patcher runs what was kept
  // Showing the patcher may send the view other notices too, so only the two editing messages are
  // picked out and compared, in their order.
  std::vector<std::string> editing;
  for (const std::string &l : seen())
    if (l.find("begineditbox") != std::string::npos || l.find("highlight") != std::string::npos) editing.push_back(l);
  EXPECT_EQ(editing, (std::vector<std::string>{"1 begineditbox b", "1 highlight 0 -1"}));
  drop(p, v);
  object_free(p);
}

TEST_F(DocTest, TingesReachUnlockedViewsOfTheOtherMode) {
  t_jpatcher *p = three();
  std::vector<t_object *> sel = {box_by_id(p, "a"), box_by_id(p, "b")}, none;
  cmdview *patching = make_cmdview(p, 1, 0, &sel);
  cmdview *present = make_cmdview(p, 2, 1, &none);
  cmdview *locked = make_cmdview(p, 3, 1, &none);
  cmdview *same = make_cmdview(p, 4, 0, &none);
  locked->locked = 1;
  seen().clear();
  // The source view has presentation 0, so of the others only view 2 qualifies: view 3 is locked
  // and view 4 is in the same mode as the source.
  t_linklist *pairs = jpatcher_checktinge(p, &patching->ob, 4, 0, 1);
  EXPECT_EQ(seen(), std::vector<std::string>{"2 tinge 2 a b keep 1"});
  ASSERT_NE(pairs, nullptr);
  seen().clear();
  // Each view gets back the number it answered to its own tinge, here 100 + 2.
  jpatcher_fadetinges(pairs);
  EXPECT_EQ(seen(), std::vector<std::string>{"2 fadetinge 102"});
  EXPECT_EQ(jpatcher_checktinge(p, &patching->ob, 4, 0, 0), nullptr);  // keep 0: no list
  EXPECT_EQ(jpatcher_checktinge(p, &present->ob, 4, 1, 1), nullptr);  // nothing selected there
  for (cmdview *v : {patching, present, locked, same}) drop(p, v);
  object_free(p);
}

// What the patcher's notify handler hears from one of its views, as the
// view's notification would deliver it.
void from_view(t_jpatcher *p, cmdview *v, const char *msg, const char *attr = nullptr) {
  // The attribute object goes along as data, which lets the patcher tell "selectedboxes" from
  // "presentation". Messages without an attribute carry null.
  void *data = attr ? object_attr_get(&v->ob, gensym(attr)) : nullptr;
  object_method(&p->p_ob, gensym("notify"), gensym("nobox"), gensym(msg), &v->ob, data);
}

TEST_F(DocTest, SelectionNoticesFromAViewTingeTheOtherViews) {
  t_jpatcher *p = three();
  std::vector<t_object *> sel = {box_by_id(p, "a"), box_by_id(p, "c")}, none;
  cmdview *patching = make_cmdview(p, 1, 0, &sel);
  cmdview *present = make_cmdview(p, 2, 1, &none);
  struct row {
    const char *msg, *attr;
    std::vector<std::string> heard;
  };
  // The rows are one sequence, not separate cases: the drag begun in the fourth silences the fifth
  // until the sixth ends it, and the move begun in the seventh leaves the tinge that the eighth
  // fades. Changing their order changes what is heard.
  const row rows[] = {
      {"attr_modified", "selectedboxes", {"2 tinge 2 a c keep 0"}},
      {"attr_modified", "presentation", {}},  // another attribute
      {"inspectorchange", "selectedboxes", {}},
      {"startdrag", nullptr, {}},
      {"attr_modified", "selectedboxes", {}},  // not while dragging
      {"enddrag", nullptr, {"2 tinge 2 a c keep 0"}},
      {"startmoveboxes", nullptr, {"2 tinge 2 a c keep 1"}},
      {"endmoveboxes", nullptr, {"2 fadetinge 102"}},
      {"endmoveboxes", nullptr, {}},  // the tinge is faded once
  };
  for (const row &r : rows) {
    seen().clear();
    from_view(p, patching, r.msg, r.attr);
    EXPECT_EQ(seen(), r.heard) << r.msg;
  }
  // A move left unended is faded when the next one starts, and dropped with the patcher.
  from_view(p, patching, "startmoveboxes");
  seen().clear();
  from_view(p, patching, "startmoveboxes");
  EXPECT_EQ(seen(), (std::vector<std::string>{"2 fadetinge 102", "2 tinge 2 a c keep 1"}));
  // View 2 goes while its tinge from the unended move is still kept, so the patcher has to get
  // along with a kept tinge whose view is gone.
  drop(p, present);
  seen().clear();
  from_view(p, patching, "attr_modified", "selectedboxes");  // the only view: no tinge
  EXPECT_EQ(seen(), std::vector<std::string>{});
  drop(p, patching);
  object_free(p);
}

TEST_F(DocTest, ContextMenuOffersOpenOriginalOnlyForAbstractionInstances) {
  t_jpatcher *p = patcher_from_json(document({box("doc_sub", "s", 10, "\"embedded\":" + document({}, {}))}, {}));
  t_jpatcher *child = (t_jpatcher *)jbox_get_object(box_by_id(p, "s"));
  // Sets the link from the subpatcher back to its box by hand.
  child->p_box = box_by_id(p, "s");
  t_qor_int chosen = 0;
  t_symbol *label = nullptr;
  jpatcher_contextmenu(child, &chosen, &label);
  EXPECT_EQ(chosen, 0);  // an ordinary subpatcher
  EXPECT_EQ(label, nullptr);
  child->p_abstraction = 1;
  // The brackets belong to the patcher's name and are left out of the label, which shows "foo".
  child->p_name = gensym("[foo]");
  jpatcher_contextmenu(child, &chosen, &label);
  EXPECT_EQ(chosen, 1);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->s_name, "Open Original \"foo\"");
  object_free(p);
}

TEST_F(DocTest, FocusOrderAttributesKeepASymbol) {
  t_jpatcher *p = three();
  t_jbox *a = (t_jbox *)box_by_id(p, "a");
  t_atom v;
  atom_setsym(&v, gensym("b"));
  EXPECT_EQ(jbox_attrsetnextfocus(a, nullptr, 1, &v), QOR_ERR_NONE);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  jbox_attrgetnextfocus(a, nullptr, &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getsym(av), gensym("b"));
  sysmem_freeptr(av);
  // A count of 0 clears the name. The getter still answers one atom, so a reader need not handle
  // an empty list.
  jbox_attrsetnextfocus(a, nullptr, 0, nullptr);
  // av still holds the freed pointer and must not be handed to the getter like that.
  av = nullptr;
  jbox_attrgetnextfocus(a, nullptr, &ac, &av);
  EXPECT_EQ(atom_getsym(av), gensym(""));
  sysmem_freeptr(av);
  av = nullptr;
  // A name that was never set reads the same as one that was cleared.
  jbox_attrgetprevfocus(a, nullptr, &ac, &av);
  EXPECT_EQ(atom_getsym(av), gensym(""));
  sysmem_freeptr(av);
  object_free(p);
}

TEST_F(DocTest, SwapmeReplacesTheBoxUnderItsIdWithItsCords) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":1"), box("doc_node", "b", 200, "\"test_inlets\":1")},
      {line("a", 0, "b", 0)}));
  ASSERT_NE(p, nullptr);
  // The description carries no id, so the new box can be found as "b" only if the swap passes the
  // old id on. It has one inlet, which gives the cord from a a place to land.
  t_dictionary *rd =
      from_json("{\"boxes\":[{\"box\":{\"qorclass\":\"doc_node\",\"patching_rect\":[0,0,70,30],\"test_inlets\":1}}]}");
  // Looks the box up by id at each call, because a pointer taken before the swap would name the
  // old box.
  auto width_of = [&](const char *id) {
    t_rect r{};
    jbox_getrect((t_jbox *)box_by_id(p, id), gensym("patching_rect"), &r);
    return r.width;
  };
  const double before = width_of("b");
  // The new box is told from the old one by its width of 70, which works only if the old width
  // differs.
  ASSERT_NE(before, 70);
  // Nothing happens without a new object, without a box, or for a box outside a patcher.
  jbox_swapme((t_jbox *)box_by_id(p, "b"), nullptr);
  jbox_swapme(nullptr, &rd->ob);
  // All zero, so it belongs to no patcher.
  t_jbox loose{};
  jbox_swapme(&loose, &rd->ob);
  EXPECT_EQ(width_of("b"), before);
  EXPECT_EQ(jpatcher_getcount(p), 2);

  jbox_swapme((t_jbox *)box_by_id(p, "b"), &rd->ob);
  ASSERT_NE(box_by_id(p, "b"), nullptr);
  EXPECT_EQ(width_of("b"), 70);  // the described box, at the old box's place
  EXPECT_EQ(jpatcher_getcount(p), 2);
  ASSERT_EQ(cords(p), 1);  // the cord from a reaches the new box
  // Compares the cord's second end with the box now found under the id, so a cord still tied to
  // the old box would fail here.
  EXPECT_EQ(((t_jpatchline *)linklist_getindex(p->p_lines, 0))->l_box2, box_by_id(p, "b"));
  // The swap does not take over the description; the caller frees it.
  object_free(rd);
  object_free(p);
}
