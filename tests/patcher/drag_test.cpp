// Drops into a patcher: the actions offered by role, the locked rule, the
// class namespace, and the boxes the handlers make at the drop point.
#include <stdlib.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/prototype.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary_box.h"
#include "core/path_fixture.h"
#include "drag_items.h"
#include "core/runtime/inputstate.h"
#include "objectbox_fixture.h"
#include "patcher/accessors.h"
#include "patcher/jbogus.h"
#include "patcher/jpatcher_drag.h"
#include "patcher/patcher_connect.h"
#include "patcher/jdrag.h"
#include "patcher/ui_services.h"

namespace {

using objectbox_test::ObjectBoxTest;

// A dragged thing that names a message and takes a "dragactive" as a view would.
struct dragged {
  t_object ob;
  t_symbol *name;
  t_qor_int active;
};

void dragged_getname(dragged *x, t_symbol **name) { *name = x->name; }
void dragged_dragactive(dragged *x, t_qor_int on) { x->active = on; }

dragged *make_dragged(const char *name) {
  static t_class *c = [] {
    t_class *k = class_new("drag_test_item", nullptr, nullptr, sizeof(dragged), nullptr, 0);
    class_addmethod(k, M(dragged_getname), "getname", A_CANT, 0);
    class_addmethod(k, M(dragged_dragactive), "dragactive", A_CANT, 0);
    return k;
  }();
  auto *x = (dragged *)object_alloc(c);
  x->name = gensym(name);
  x->active = -1;
  return x;
}

class DragTest : public ObjectBoxTest {
 protected:
  void SetUp() override {
    ObjectBoxTest::SetUp();
    ASSERT_NE(load(objectbox_test::patcher_json({})), nullptr);
    p_->p_locked = 0;  // without a view the patcher's own flag decides
  }
  void TearDown() override {
    for (t_object *o : owned_) object_free(o);
    ObjectBoxTest::TearDown();
  }
  t_object *drag(const char *role, const char *name) {
    t_object *d = items_.drag(role, name);
    owned_.push_back(d);
    return d;
  }
  std::vector<std::string> labels(t_object *d) {
    std::vector<std::string> out;
    for (t_qor_int i = 0; i < jdrag_getoffercount(d); i++) out.push_back(jdrag_getofferlabel(d, i));
    return out;
  }
  t_qor_int accepts(t_object *d) {
    return (t_qor_int)(intptr_t)object_method(p_, gensym("acceptsdrag"), d, (t_object *)nullptr);
  }
  // Accepts and drops at (40, 50); the box made, or null.
  t_object *drop(t_object *d) {
    std::vector<t_object *> before = boxes();
    if (!accepts(d)) return nullptr;
    jpatcher_dragdrop(&p_->p_ob, d, nullptr, nullptr, 40, 50);
    for (t_object *b : boxes())
      if (std::find(before.begin(), before.end(), b) == before.end()) return b;
    return nullptr;
  }
  // Drops with the one action given (the layer performs the first offer).
  t_object *drop_with(const char *role, const char *name, const char *message) {
    t_object *d = drag(role, name);
    jdrag_add(d, &p_->p_ob, gensym(message), "", nullptr);
    std::vector<t_object *> before = boxes();
    jpatcher_dragdrop(&p_->p_ob, d, nullptr, nullptr, 40, 50);
    for (t_object *b : boxes())
      if (std::find(before.begin(), before.end(), b) == before.end()) return b;
    return nullptr;
  }
  std::vector<t_object *> boxes() {
    std::vector<t_object *> out;
    for (t_qor_int i = 0; i < linklist_getsize(p_->p_boxes); i++)
      out.push_back((t_object *)linklist_getindex(p_->p_boxes, i));
    return out;
  }
  // The class the box was made as: placeholders stand for classes not
  // loaded here (an object box's, or an interface box's real class).
  static std::string qorclass(t_object *box) {
    t_symbol *s = jbox_get_qorclass(box);
    if (s == gensym("jbogus")) return "newobj";
    if (s == gensym("juibogus") && ((t_juibogus *)box)->u_realclass) return ((t_juibogus *)box)->u_realclass->s_name;
    return s ? s->s_name : "";
  }
  static std::string text(t_object *box) {
    const t_atombuf *ab = ((t_jbox *)box)->b_binbuf;
    return ab ? objectbox_test::atoms_text(ab->a_argc, (t_atom *)ab->a_argv) : "";
  }
  std::vector<t_object *> owned_;
  drag_items::Items items_;
};

// A table of the caller's own, added through the plain function: the rows up
// to the first without a message, labels formatted with the item text.
TEST_F(DragTest, DragAddOffersATablesRowsInOrder) {
  const t_jpatcher_dragtable table = {{{"drag_file_message", "Create a message box with 'read %s'", "read"},
                                       {"drag_patcher_open", "Open %s twice: %s", nullptr}}};
  struct {
    const char *item;
    std::vector<std::string> labels;
  } cases[] = {{"x.txt", {"Create a message box with 'read x.txt'", "Open x.txt twice: x.txt"}},
               {"", {"Create a message box with 'read '", "Open  twice: "}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item);
    t_object *d = drag("file", c.item);
    jpatcher_dragadd(&p_->p_ob, d, &table, c.item);
    EXPECT_EQ(labels(d), c.labels);
  }
  t_object *d = drag("file", "y");
  jpatcher_dragadd(&p_->p_ob, d, nullptr, "y");
  EXPECT_EQ(jdrag_getoffercount(d), 0);
}

TEST_F(DragTest, PatcherFileOffersFiveActionsAndDropsAnAbstraction) {
  t_object *d = drag("patcher", "mine.qorpat");
  ASSERT_EQ(accepts(d), 1);
  EXPECT_EQ(labels(d), (std::vector<std::string>{"Create an instance of mine.qorpat as an abstraction",
                                                 "Create a subpatcher with the contents of mine.qorpat",
                                                 "Insert the contents of mine.qorpat into the patcher",
                                                 "Create a bpatcher with the contents of mine.qorpat",
                                                 "Open mine.qorpat in a new window"}));
  // Five offers go to a menu; the first is the abstraction (chosen on screen
  // by the GUI tests).
  t_object *box = drop_with("patcher", "mine.qorpat", "drag_patcher_abstraction");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(qorclass(box), std::string("newobj"));
  EXPECT_EQ(text(box), "mine.qorpat");
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  EXPECT_EQ(r.x, 40);
  EXPECT_EQ(r.y, 50);
}

TEST_F(DragTest, LockedPatcherTakesOnlyModules) {
  p_->p_locked = 1;
  t_object *file = drag("patcher", "mine.qorpat");
  EXPECT_EQ(accepts(file), 0);
  EXPECT_EQ(jdrag_getoffercount(file), 0);
  t_object *module = drag("module", "mod.qorpat");
  EXPECT_EQ(accepts(module), 1);
  EXPECT_EQ(labels(module), std::vector<std::string>{"Insert the contents of mod.qorpat in module mode"});
  EXPECT_EQ(accepts(drag("nosuchrole", "x")), 0);
}

TEST_F(DragTest, RolesSelectTheirTablesInOrder) {
  struct Case {
    const char *role;
    size_t count;
    const char *first;
  } cases[] = {
      {"helpfile", 5, "Create an instance of f as an abstraction"},
      {"object", 1, "Create a new instance of f"},
      {"imagefile", 3, "Create an fpic object that loads f"},
      {"vectorimagefile", 3, "Create an fpic object that loads f"},
      {"audiofile", 3, "Create an sfplay~ object with f"},
      {"audioplugin", 2, "Create a vst~ object with f"},
      {"folder", 2, "Create a umenu object populated with the contents of f"},
      {"file", 1, "Create a message box with 'read f'"},
      {"color", 2, "Set the background color"},
      {"message", 1, "Create a message box with this message name"},
      {"attribute", 2, "Create an attrui object with this attribute"},
  };
  for (const Case &c : cases) {
    t_object *d = drag(c.role, "f");
    ASSERT_EQ(accepts(d), 1) << c.role;
    std::vector<std::string> got = labels(d);
    EXPECT_EQ(got.size(), c.count) << c.role;
    EXPECT_EQ(got.front(), c.first) << c.role;
  }
}

TEST_F(DragTest, MessageNamesMakeTheirBoxes) {
  struct Case {
    const char *name, *qorclass, *text;
  } cases[] = {{"bang", "button", ""}, {"list", "message", "$1 $2"}, {"foo", "message", "foo"}};
  for (const Case &c : cases) {
    t_object *box = drop(drag("message", c.name));
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_EQ(qorclass(box), std::string(c.qorclass)) << c.name;
    if (*c.text) EXPECT_EQ(object_attr_getsym(box, gensym("text"))->s_name, std::string(c.text)) << c.name;
  }
  t_object *unnamed = items_.drag("message", 1, nullptr);
  owned_.push_back(unnamed);
  EXPECT_EQ(drop(unnamed), nullptr);  // an item without a name: nothing
}

// A message dropped on a box makes its message box above it and connects that
// box's outlet to the box's inlet: the patcher's handler answers the box it made.
TEST_F(DragTest, AMessageDroppedOnABoxIsConnectedToIt) {
  t_object *target = newobject_sprintf(&p_->p_ob, "@qorclass newobj @text \"+ 1\" @patching_rect 100 100 60 22");
  ASSERT_NE(target, nullptr);
  auto cord_count = [&] { return p_->p_lines ? linklist_getsize(p_->p_lines) : 0; };
  for (const char *action : {"drag_connectmessage", "drag_attr_connectmessage"}) {
    t_object *d = drag("message", "foo");
    jdrag_add(d, target, gensym(action), "", nullptr);
    std::vector<t_object *> before = boxes();
    const t_qor_int cords = cord_count();
    ASSERT_EQ(jdrag_process_drop(d, target, nullptr, gensym("dropaction"), 0, 0), QOR_ERR_NONE) << action;
    t_object *made = nullptr;
    for (t_object *b : boxes())
      if (std::find(before.begin(), before.end(), b) == before.end()) made = b;
    ASSERT_NE(made, nullptr) << action;
    ASSERT_EQ(cord_count(), cords + 1) << action;
    EXPECT_NE(jpatcher_getpatchline(p_, made, 0, target, 0), nullptr) << action;
  }
  // An item without a name makes no box and connects nothing.
  t_object *unnamed = items_.drag("message", 1, nullptr);
  owned_.push_back(unnamed);
  jdrag_add(unnamed, target, gensym("drag_connectmessage"), "", nullptr);
  const size_t count = boxes().size();
  const t_qor_int cords = cord_count();
  EXPECT_EQ(jdrag_process_drop(unnamed, target, nullptr, gensym("dropaction"), 0, 0), QOR_ERR_NONE);
  EXPECT_EQ(boxes().size(), count);
  EXPECT_EQ(cord_count(), cords);
}

TEST_F(DragTest, UnreadableAudioFileStillMakesTheBufferBox) {
  t_object *box = drop_with("audiofile", "nosuchfile.aif", "drag_audiofile_buffer");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text(box), "buffer~ nosuchfile.aif nosuchfile.aif -1");
}

TEST_F(DragTest, OtherClassNamespaceTakesOnlyItsOwnClasses) {
  t_class *c = class_new("dragtone", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_register(gensym("dragns"), c);
  object_attr_setsym(p_, gensym("classnamespace"), gensym("dragns"));
  EXPECT_EQ(accepts(drag("object", "dragtone")), 1);
  EXPECT_EQ(accepts(drag("object", "metro")), 0);
  EXPECT_EQ(accepts(drag("patcher", "dragtone")), 0);
}

TEST_F(DragTest, ModuleWithoutInterfaceBoxIs212By136) {
  p_->p_locked = 1;
  t_object *box = drop(drag("patchermodule", "nosuchmodule.qorpat"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(qorclass(box), std::string("bpatcher"));
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  EXPECT_EQ(r.width, 212);
  EXPECT_EQ(r.height, 136);
}

// A file name is one value of the description: it can not add attributes.
TEST_F(DragTest, NamesWithAttributeTextStayOneValue) {
  t_object *box = drop_with("patcher", "x @qorclass comment", "drag_patcher_bpatcher");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(qorclass(box), std::string("bpatcher"));
  EXPECT_EQ(object_attr_getsym(box, gensym("name")), gensym("x @qorclass comment"));
}

TEST_F(DragTest, EnterAndExitSwitchTheViewsDragHighlight) {
  dragged *view = make_dragged("view");
  owned_.push_back(&view->ob);
  t_object *d = drag("patcher", "f");
  object_method(p_, gensym("dragenter"), d, &view->ob);
  EXPECT_EQ(view->active, 1);
  object_method(p_, gensym("dragexit"), d, &view->ob);
  EXPECT_EQ(view->active, 0);
}

}  // namespace

namespace {

// A receiver that records which offer ran, and for which item.
struct chooser {
  t_object ob;
  std::vector<std::string> *ran;
};

template <char Which>
void chooser_ran(chooser *x, t_object *, t_qor_int index, t_object *, void *) {
  x->ran->push_back(std::string(1, Which) + std::to_string(index));
}

TEST(DragChoice, OfferCountAndOptionKeyPickTheAction) {
  static t_class *c = [] {
    t_class *k = class_new("drag_test_chooser", nullptr, nullptr, sizeof(chooser), nullptr, 0);
    class_addmethod(k, M(chooser_ran<'a'>), "a", A_CANT, 0);
    class_addmethod(k, M(chooser_ran<'b'>), "b", A_CANT, 0);
    class_addmethod(k, M(chooser_ran<'c'>), "c", A_CANT, 0);
    return k;
  }();
  // No display: the menu of three or more offers shows nothing and is dismissed.
  std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  struct {
    int offers;
    bool option;
    std::vector<std::string> ran;
  } cases[] = {{1, false, {"a0", "a1"}}, {1, true, {"a0", "a1"}}, {2, false, {"a0", "a1"}},
               {2, true, {"b0", "b1"}},  {3, false, {}},          {3, true, {}}};
  drag_items::Items items;
  for (auto &k : cases) {
    std::vector<std::string> ran;
    auto *x = (chooser *)object_alloc(c);
    x->ran = &ran;
    t_symbol *names[2] = {gensym("one"), gensym("two")};
    t_object *d = items.drag("file", 2, names);
    for (int i = 0; i < k.offers; i++) jdrag_add(d, &x->ob, gensym(i == 0 ? "a" : i == 1 ? "b" : "c"), "%s", nullptr);
    cocoa_utils_setinputstate(k.option ? QOR_KEYBIT_OPTION : 0);
    EXPECT_EQ(jdrag_process_drop(d, &x->ob, nullptr, gensym("dropaction"), 0, 0), QOR_ERR_NONE);
    cocoa_utils_setinputstate(0);
    EXPECT_EQ(ran, k.ran) << k.offers << " offers, option " << k.option;
    object_free(d);
    object_free(&x->ob);
  }
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace

namespace {

// A view that keeps the text it is asked to type into a box.
struct typingview {
  t_object ob;
  std::string typed;
};

void typingview_insert(typingview *v, t_object *, const char *text) { v->typed = text ? text : "(null)"; }

TEST_F(DragTest, DroppedClassNameIsTypedIntoTheFirstView) {
  static t_class *c = [] {
    t_class *k = class_new("drag_test_typingview", nullptr, nullptr, sizeof(typingview), nullptr, 0);
    class_addmethod(k, M(typingview_insert), "insertboxtext", A_CANT, 0);
    return k;
  }();
  static auto *view = [] {
    auto *v = (typingview *)object_alloc(c);  // kept: notices to views may still be queued
    new (&v->typed) std::string;
    return v;
  }();
  view->typed.clear();
  linklist_append(p_->p_views, view);
  t_object *box = drop(drag("object", "metro"));
  linklist_chuckobject(p_->p_views, view);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(view->typed, "metro");
}

}  // namespace
namespace {

// A file name handed to an object box's text stays its one argument, quotes,
// backslashes and a leading dollar, comma or semicolon included: it can not
// add arguments or attributes, nor become a patcher argument or a separator.
TEST_F(DragTest, FileNamesStayOneArgumentOfTheObjectBoxText) {
  for (const char *name : {"plain.js", "two words.js", "x\" @file evil \"y.js", "back\\slash.js", "q\"uote.js",
                           "semi;colon.js", "comma,@file evil.js", "$1.js", "@at.js", ";x.js", ",x.js", "#1.js",
                           "$x y.js"}) {
    t_object *box = drop_with("javascript", name, "drag_javascript_js");
    ASSERT_NE(box, nullptr) << name;
    const t_atombuf *ab = ((t_jbox *)box)->b_binbuf;
    ASSERT_NE(ab, nullptr) << name;
    ASSERT_EQ(ab->a_argc, 2) << name << ": " << text(box);
    EXPECT_EQ(atom_getsym(&ab->a_argv[1]), gensym(name)) << text(box);
  }
}

// Every handler that puts the name after a class name keeps it one argument.
TEST_F(DragTest, EveryObjectBoxHandlerKeepsTheNameOneArgument) {
  const struct {
    const char *message, *classname;
  } handlers[] = {{"drag_javascript_js", "js"},     {"drag_text_text", "text"},
                  {"drag_folder_folder", "folder"}, {"drag_audioplugin_vst", "vst~"},
                  {"drag_patcher_pfft", "pfft~"},   {"drag_patcher_poly", "poly~"}};
  for (const auto &h : handlers)
    for (const char *name : {"plain", "two words", "x @file evil", "$1"}) {
      t_object *box = drop_with("file", name, h.message);
      ASSERT_NE(box, nullptr) << h.message << " " << name;
      const t_atombuf *ab = ((t_jbox *)box)->b_binbuf;
      ASSERT_NE(ab, nullptr) << h.message << " " << name;
      ASSERT_EQ(ab->a_argc, 2) << h.message << ": " << text(box);
      EXPECT_EQ(atom_getsym(&ab->a_argv[0]), gensym(h.classname)) << text(box);
      EXPECT_EQ(atom_getsym(&ab->a_argv[1]), gensym(name)) << h.message << ": " << text(box);
    }
}

}  // namespace
namespace {

// Prototypes on the search path, for drops of prototype items.
class PrototypeDragTest : public DragTest {
 protected:
  void SetUp() override {
    DragTest::SetUp();
    tree_.SetUp();
    fileformat_init();
    tree_.dir("object-prototypes/drag_test_proto");
    tree_.put("object-prototypes/drag_test_proto/blue.qorproto",
              "{\"boxes\":[{\"box\":{\"qorclass\":\"newobj\",\"text\":\"drag_test_made 1\"}}]}");
    lists_.swap_in(tree_.root_id_, tree_.root_id_);
    prototype_init5();
  }
  void TearDown() override {
    prototype_reset();
    lists_.restore();
    tree_.TearDown();
    DragTest::TearDown();
  }
  PathTempTreeMember tree_;
  SwappedPathLists lists_;
};

// The prototype is looked up by the item's name without folder and patcher
// suffix (a prototype file's own suffix is no patcher suffix), and the box
// made from it keeps that name.
TEST_F(PrototypeDragTest, DroppedPrototypeIsFoundByItsShortName) {
  const struct {
    const char *item;
    bool made;
  } cases[] = {
      {"blue", true},
      {"blue.qorpat", true},
      {"blue.qorproto", false},
      {"Macintosh HD:/Users/me/object-prototypes/drag_test_proto/blue.qorproto", false},
      {"green", false},
  };
  for (const auto &c : cases) {
    t_object *d = drag("prototype", c.item);
    ASSERT_EQ(accepts(d), 1) << c.item;
    EXPECT_EQ(labels(d), std::vector<std::string>{std::string("Create a new instance of the ") + c.item + " prototype"});
    std::vector<t_object *> before = boxes();
    jpatcher_dragdrop(&p_->p_ob, d, nullptr, nullptr, 40, 50);
    t_object *made = nullptr;
    for (t_object *b : boxes())
      if (std::find(before.begin(), before.end(), b) == before.end()) made = b;
    ASSERT_EQ(made != nullptr, c.made) << c.item;
    if (!made) continue;
    EXPECT_EQ(qorclass(made), "newobj") << c.item;
    EXPECT_EQ(text(made), "drag_test_made 1") << c.item;
    EXPECT_EQ(jbox_get_prototypename(made), gensym("blue")) << c.item;
  }
}

}  // namespace
