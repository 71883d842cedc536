// Drop offers and drops on boxes, the drop role, the circle-menu name, the
// locked context menu and the assistance text of inlets and outlets.
#include <algorithm>

#include "core/files/filetype.h"
#include "core/files/prototype.h"
#include "core/objects/outlet.h"
#include "core/path_fixture.h"
#include "drag_items.h"
#include "patcher/controller.h"
#include "geometry_fixture.h"
#include "patcher/jbox_assist.h"
#include "patcher/jbox_interact.h"
#include "patcher/jdrag.h"

using namespace geo_test;

namespace {

// "geotest_colors": a box with two colour attributes besides `color`.
struct colorbox {
  // The box must be the first field, because the same pointer is used as a colorbox and as a
  // t_jbox.
  t_jbox b;
  double bg[4], text[4];
  t_qor_int menu_calls[4];
};

colorbox *colorbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (colorbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  // The zeroing must come before the dictionary is read, or it would wipe out a bgcolor given in
  // the entry. Tests also rely on zero as the colour of an attribute that was not set.
  for (int i = 0; i < 4; i++) x->bg[i] = x->text[i] = 0, x->menu_calls[i] = 0;
  // The box entry arrives as an object in the second argument. Without one the colours stay zero.
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

void colorbox_free(colorbox *x) { jbox_free(&x->b); }

// The class's part of the locked context menu: two items; a choice is recorded.
t_qor_int colorbox_menu(colorbox *x, t_qor_int n, t_symbol **items) {
  // Zero asks for the items and returns how many were filled in; another value is the number of
  // the chosen item, counted from 1.
  if (n == 0) {
    items[0] = gensym("alpha");
    items[1] = gensym("---");
    return 2;
  }
  x->menu_calls[0] = n;
  return 0;
}

void colorbox_assist(colorbox *, t_object *, t_qor_int kind, t_qor_int n, char *s) {
  // The thousand letters are meant to overrun: snprintf cuts the text to the class's share of the
  // buffer, including the ending zero, so the test can compute the exact final length.
  snprintf(s, QOR_ASSIST_CLASS_TEXT_SIZE, "%s %ld %s", kind == 1 ? "takes" : "sends", (long)n, std::string(1000, 'w').c_str());
}

// Inlet 1 answers 1 and the others 0, so the value can be traced to this method.
void colorbox_inletinfo(colorbox *, t_object *, t_qor_int n, char *info) { *info = n == 1 ? 1 : 0; }

t_class *colorbox_class() {
  // The static initialiser runs once per process, so calling this from every test's SetUp
  // registers the class a single time.
  static t_class *c = [] {
    t_class *k = class_new("geotest_colors", M(colorbox_new), M(colorbox_free), sizeof(colorbox), nullptr, A_GIMME, 0);
    jbox_initclass(k, QOR_BOX_COLORATTR);
    class_addattr(k, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(colorbox, bg)));
    // The rgba style marks an attribute as a colour that can be offered for a drop. This one also
    // has a label and textcolor has none, which gives the offers "Set Background" and "Set
    // textcolor".
    class_attr_addattr_parse(k, "bgcolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(k, "bgcolor", "label", gensym("symbol"), 0, "Background");
    class_addattr(k, attr_offset_array_new("textcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(colorbox, text)));
    class_attr_addattr_parse(k, "textcolor", "style", gensym("symbol"), 0, "rgba");
    class_addmethod(k, M(colorbox_menu), "locked_contextmenu", A_CANT, 0);
    class_addmethod(k, M(colorbox_assist), "assist", A_CANT, 0);
    class_addmethod(k, M(colorbox_inletinfo), "inletinfo", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// "geotest_holder": a box holding a "geotest_held" object that understands
// bang, int, float, list and set, with a float inlet after its first.
struct held {
  t_object ob;
};
// The handlers do nothing; the tests look at the names and argument types they are registered
// under.
void held_nothing(held *) {}
void held_int(held *, t_qor_int) {}
void held_float(held *, double) {}
void held_list(held *, t_symbol *, long, t_atom *) {}

struct holder {
  t_jbox b;
  held *h;
};

holder *holder_new(t_symbol *s, long argc, t_atom *argv) {
  static t_class *hc = [] {
    t_class *k = class_new("geotest_held", nullptr, nullptr, sizeof(held), nullptr, 0);
    // The assistance text for inlet 0 is expected to read "bang,int,float,list...", so direct,
    // in1, ft2 and preset must be passed over although they are registered among the listed ones.
    class_addmethod(k, M(held_nothing), "direct", A_CANT, 0);
    class_addmethod(k, M(held_nothing), "bang", 0);
    class_addmethod(k, M(held_int), "int", A_INT, 0);
    class_addmethod(k, M(held_int), "in1", A_INT, 0);
    class_addmethod(k, M(held_float), "float", A_FLOAT, 0);
    class_addmethod(k, M(held_float), "ft2", A_FLOAT, 0);
    class_addmethod(k, M(held_nothing), "preset", 0);
    class_addmethod(k, M(held_list), "list", A_GIMME, 0);
    class_addmethod(k, M(held_list), "set", A_GIMME, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (holder *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->h = (held *)object_alloc(hc);
  // The first inlet belongs to the held object, not to the box. The outlet and the float inlet
  // below are therefore made on x->h, and before jbox_ready.
  x->b.b_firstin = &x->h->ob;
  outlet_new(x->h, nullptr);
  // Becomes inlet index 1, shown to the user as "inlet 2 (float)".
  inlet_new(x->h, "float");
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

void holder_free(holder *x) {
  // The box goes first, while b_firstin still points at a live object; the held object is freed
  // after it.
  jbox_free(&x->b);
  object_free(x->h);
}

void register_test_boxes() {
  colorbox_class();
  // SetUp runs for each test but the class outlives them, so a second registration is skipped.
  if (class_findbyname(gensym("box"), gensym("geotest_holder"))) return;
  t_class *k = class_new("geotest_holder", M(holder_new), M(holder_free), sizeof(holder), nullptr, A_GIMME, 0);
  jbox_initclass(k, 0);
  class_register(gensym("box"), k);
}

std::string entry(const char *cls, const char *id, const std::string &extra = "") {
  // The fixed rectangle spans x 10 to 70 and y 10 to 30. The drops at 20, 20 fall inside it, and
  // later checks expect x 10 and width 60.
  return std::string("{\"box\":{\"qorclass\":\"") + cls + "\",\"id\":\"" + id +
         "\",\"patching_rect\":[10,10,60,20]" + (extra.empty() ? "" : "," + extra) + "}}";
}

// The offer labels, sorted (attributes are listed in no fixed order).
std::vector<std::string> offers(t_object *drag) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < jdrag_getoffercount(drag); i++) out.push_back(jdrag_getofferlabel(drag, i));
  std::sort(out.begin(), out.end());
  return out;
}

class Interact : public GeoTest {
 protected:
  void SetUp() override {
    GeoTest::SetUp();
    // Has to happen before a test body calls doc(), which looks up the box classes by name.
    register_test_boxes();
  }
};

}  // namespace

TEST_F(Interact, DropOffersForAttributesMessagesAndColours) {
  t_jpatcher *p = doc({nbox("n", 0, 0, 50, 20, "\"test_inlets\":1"), entry("geotest_colors", "c")});
  view *v = viewof(p);
  t_symbol *attrs[] = {gensym("hidden"), gensym("background")}, *msgs[] = {gensym("int")},
           *unknown[] = {gensym("frobnicate")}, *proto[] = {gensym("big")};
  // A refused drag must leave no offers. An accepted one makes a single offer even when it carries
  // two attribute names.
  struct row {
    const char *what;
    const char *role;
    t_qor_int count;
    t_symbol **names;
    const char *box;
    t_qor_int accepted;
    std::vector<std::string> labels;
  } rows[] = {
      {"box attributes", "attribute", 2, attrs, "n", 1, {"Connect a message box to this object"}},
      {"a message the target understands", "message", 1, msgs, "n", 1, {"Connect a message box to this object"}},
      {"a message it does not", "message", 1, unknown, "n", 0, {}},
      {"no names", "attribute", 0, nullptr, "n", 0, {}},
      {"no prototype of that name", "prototype", 1, proto, "n", 0, {}},
  };
  drag_items::Items items;
  for (const row &r : rows) {
    t_object *drag = items.drag(r.role, r.count, r.names);
    EXPECT_EQ(jbox_acceptsdrag(box(p, r.box), drag, &v->ob), r.accepted) << r.what;
    EXPECT_EQ(offers(drag), r.labels) << r.what;
    object_free(drag);
  }
  // A colour drag is the shared one of its colour; its offers are remade each time.
  struct {
    const char *what, *box;
    t_qor_int accepted;
    std::vector<std::string> labels;
  } colours[] = {{"colours", "c", 1, {"Set Background", "Set textcolor"}},
                 {"colours on a box without colour attributes", "n", 0, {}}};
  for (const auto &r : colours) {
    // Unlike the drags from items, this one is shared and is not freed here. Its actions are
    // cleared first, so that offers made for box c are not still there when n is asked.
    t_object *drag = jdrag_fromstring(jdrag_color_tostring(0.2, 0.4, 0.6, 1));
    jdrag_clearactions(drag);
    EXPECT_EQ(jbox_acceptsdrag(box(p, r.box), drag, &v->ob), r.accepted) << r.what;
    EXPECT_EQ(offers(drag), r.labels) << r.what;
  }
  // A locked view asks only the target's own locked handler.
  v->locked = 1;
  // The same drag on the same box was accepted in the first row above, so the refusal comes from
  // the lock.
  t_object *drag = items.drag("attribute", 2, attrs);
  EXPECT_EQ(jbox_acceptsdrag(box(p, "n"), drag, &v->ob), 0);
  EXPECT_TRUE(offers(drag).empty());
  object_free(drag);
}

TEST_F(Interact, DroppingAColourSetsTheOfferedAttribute) {
  t_jpatcher *p = doc({entry("geotest_colors", "c")});
  view *v = viewof(p);
  t_object *c = box(p, "c");
  t_object *drag = jdrag_fromstring(jdrag_color_tostring(1, 0, 0, 1));
  jdrag_clearactions(drag);
  ASSERT_EQ(jbox_acceptsdrag(c, drag, &v->ob), 1);
  // Entering marks the box as an active drop target; the drop has to clear both that mark and the
  // drop view.
  jbox_dragenter(c);
  EXPECT_EQ(((t_jbox *)c)->b_dragactive, 1);
  jbox_dragdrop(c, drag, &v->ob, 0, 20, 20);
  EXPECT_EQ(((t_jbox *)c)->b_dragactive, 0);
  EXPECT_EQ(((t_jbox *)c)->b_dropview, nullptr);
  // The first offer ran: its attribute is red, the other one untouched.
  const bool background = std::string(jdrag_getofferlabel(drag, 0)) == "Set Background";
  // Which colour attribute is offered first is not fixed, so the label of offer 0 decides which
  // field should have turned red.
  const double *set = background ? ((colorbox *)c)->bg : ((colorbox *)c)->text;
  const double *other = background ? ((colorbox *)c)->text : ((colorbox *)c)->bg;
  EXPECT_EQ((std::vector<double>(set, set + 4)), (std::vector<double>{1, 0, 0, 1}));
  // Both colours start at zero, so a red component of 1 here would mean the drop had set both
  // attributes.
  EXPECT_EQ(other[0], 0);
}

// A catalogue with one prototype of the colour box, read from a temporary tree.
class PrototypeDrop : public Interact {
 protected:
  void SetUp() override {
    Interact::SetUp();
    tree_.SetUp();
    fileformat_init();
    // The folder names the box class and the file name gives the prototype's name, "blue". The
    // file must be written before prototype_init5 builds the catalogue.
    tree_.dir("object-prototypes/geotest_colors");
    tree_.put("object-prototypes/geotest_colors/blue.qorproto",
              "{\"boxes\":[{\"box\":{\"qorclass\":\"geotest_colors\",\"bgcolor\":[0,0,1,1],"
              "\"patching_rect\":[300,300,90,30]}}]}");
    // The search paths point at the temporary tree from here until TearDown, so the catalogue
    // holds just what the test put there.
    lists_.swap_in(tree_.root_id_, tree_.root_id_);
    prototype_init5();
  }
  void TearDown() override {
    // Undone in reverse: the catalogue is emptied and the path lists restored before the tree they
    // refer to is removed, and the base fixture goes last.
    prototype_reset();
    lists_.restore();
    tree_.TearDown();
    Interact::TearDown();
  }
  PathTempTreeMember tree_;
  SwappedPathLists lists_;
};

TEST_F(PrototypeDrop, DroppingAPrototypeAppliesItUndoably) {
  t_jpatcher *p = doc({entry("geotest_colors", "c")});
  view *v = viewof(p);
  t_object *c = box(p, "c");
  t_symbol *names[] = {gensym("blue")};
  drag_items::Items items;
  t_object *drag = items.drag("prototype", 1, names);
  ASSERT_EQ(jbox_acceptsdrag(c, drag, &v->ob), 1);
  EXPECT_EQ(offers(drag), std::vector<std::string>{"Apply the blue prototype to this object"});
  jbox_dragdrop(c, drag, &v->ob, 0, 20, 20);
  object_free(drag);
  // A box made from the prototype stands in the old one's place, under its id.
  c = box(p, "c");
  // The drop replaced the box, so the pointer taken before it is stale and the box is found again
  // by its id.
  ASSERT_NE(c, nullptr);
  const double *bg = ((colorbox *)c)->bg;
  EXPECT_EQ((std::vector<double>(bg, bg + 4)), (std::vector<double>{0, 0, 1, 1}));
  // The prototype's rectangle is 300, 300, 90, 30. Its position is ignored and its size used: x
  // stays 10 while the width goes from 60 to 90.
  EXPECT_EQ(((t_jbox *)c)->b_patching_rect.x, 10) << "the box keeps its place";
  EXPECT_EQ(((t_jbox *)c)->b_patching_rect.width, 90) << "and takes the prototype's size";
  auto *ctl = (t_jpatchercontroller *)jpatcher_get_controller(&p->p_ob);
  ASSERT_NE(ctl, nullptr);
  EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "applyprototype (blue)");
  ASSERT_EQ(jpatchercontroller_undo(ctl), QOR_ERR_NONE);
  // Undo puts another box in place again, so this pointer too is fetched anew. Its colour is back
  // to the constructor's zeros and its width to 60.
  c = box(p, "c");
  ASSERT_NE(c, nullptr);
  bg = ((colorbox *)c)->bg;
  EXPECT_EQ((std::vector<double>(bg, bg + 4)), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(((t_jbox *)c)->b_patching_rect.width, 60);
}

TEST_F(PrototypeDrop, AMissingPrototypeChangesNothing) {
  t_jpatcher *p = doc({entry("geotest_colors", "c")});
  auto *ctl = (t_jpatchercontroller *)jpatcher_get_controller(&p->p_ob);
  ASSERT_NE(ctl, nullptr);
  t_object *c = box(p, "c");
  jpatchercontroller_applyboxprototype(ctl, c, gensym("absent"), 0);
  // An unchanged pointer shows that the box was not remade, and the next check that no empty undo
  // step was left behind.
  EXPECT_EQ(box(p, "c"), c);
  EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
}

TEST_F(Interact, DropRoleAndCircleMenuName) {
  t_jpatcher *p = doc({nbox("n", 0, 0, 50, 20)});
  t_object *n = box(p, "n");
  view *v = viewof(p);
  ((t_jbox *)n)->b_dropview = &v->ob;  // an unlocked drop view decides
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // With a zero count and a null pointer the getter allocates the atoms, which the caller frees
  // below.
  ASSERT_EQ(object_attr_getvalueof(n, gensym("droprole"), &ac, &av), QOR_ERR_NONE);
  ASSERT_GE(ac, 1);
  EXPECT_EQ(atom_getsym(av), gensym("box"));
  sysmem_freeptr(av);
  ((t_jbox *)n)->b_dropview = nullptr;
  // Read-only and hidden from the user, a box attribute like the other computed ones.
  EXPECT_EQ(object_attr_usercanget(n, gensym("droprole")), 0);
  EXPECT_EQ(object_attr_usercanset(n, gensym("droprole")), 0);
  EXPECT_EQ(object_attr_attr_getlong(n, gensym("droprole"), gensym("jboxattr")), 1);
  EXPECT_EQ(jbox_wonderwheel_barname(n), gensym("_menus_wonderwheel_box_blank"));
}

TEST_F(Interact, LockedContextMenuNumbersItemsAndHandsTheChoiceToTheClass) {
  t_jpatcher *p = doc({entry("geotest_colors", "c"), nbox("n", 0, 0, 50, 20)});
  t_object *c = box(p, "c");
  t_symbol *labels[256] = {};
  char checks[256];
  // Starts at -1 so that the 0 expected below must have been written by the call.
  t_qor_int params = -1;
  EXPECT_EQ(jbox_contextmenu_items(c, labels, checks, &params), 2);
  EXPECT_EQ(params, 0);
  EXPECT_EQ(labels[0], gensym("alpha"));
  EXPECT_EQ(labels[1], gensym("---"));
  // The choice counts from 1, so 2 is the item "---", and the class receives that same number.
  jbox_contextmenu_perform(c, labels, params, 2);
  EXPECT_EQ(((colorbox *)c)->menu_calls[0], 2);
  // Zero means that nothing was chosen; to the class it would be a request for the items. The
  // recorded choice stays 2.
  jbox_contextmenu_perform(c, labels, params, 0);  // no choice
  EXPECT_EQ(((colorbox *)c)->menu_calls[0], 2);
  EXPECT_EQ(jbox_contextmenu_items(box(p, "n"), labels, checks, &params), 0);
  view *v = viewof(p);
  EXPECT_EQ(jbox_boxcontextmenu(box(p, "n"), &v->ob), 0);  // nothing to show
}

TEST_F(Interact, AssistanceTextsOfClassesAndFallbacks) {
  t_jpatcher *p = doc({entry("geotest_colors", "c", "\"varname\":\"m1\""), entry("geotest_holder", "h"),
                       entry("geotest_holder", "named", "\"varname\":\"nm\"")});
  t_object *c = box(p, "c"), *h = box(p, "h");
  char text[QOR_ASSIST_TEXT_SIZE];
  // The value 9 is one no class here answers, so a 0 or 1 afterwards was set by the call.
  char info = 9;
  // The class speaks: description and name first, its words appended within 512 bytes.
  const std::string dc = jbox_getdescription((t_jbox *)c)->s_name;
  text[0] = 0;
  assist_getstring(c, ASSIST_INLET, 1, text, &info);
  EXPECT_EQ(std::string(text).rfind(dc + " (m1): takes 1 w", 0), 0u) << text;
  // The 7 is the length of " (m1): ", and the class text adds its buffer size less the ending
  // zero. A shorter result would mean that the prefix had eaten into the class's share.
  EXPECT_EQ(strlen(text), dc.size() + 7 + QOR_ASSIST_CLASS_TEXT_SIZE - 1);
  EXPECT_EQ(info, 1);
  // The fallback texts.
  const std::string d = jbox_getdescription((t_jbox *)h)->s_name;
  // Indexes count from 0 and the text from 1, so n = 1 reads "inlet 2". An outlet without a type
  // leaves a trailing space where the type would stand.
  struct row {
    const char *what;
    t_object *box;
    t_qor_int kind, n;
    std::string expected;
  } rows[] = {
      {"inlet 0 lists four messages", h, ASSIST_INLET, 0, d + " inlet 1 (bang,int,float,list...)"},
      {"a typed inlet", h, ASSIST_INLET, 1, d + " inlet 2 (float)"},
      {"an untyped outlet", h, ASSIST_OUTLET, 0, d + " outlet 1 "},
      {"a scripting name", box(p, "named"), ASSIST_INLET, 1, d + " (nm) inlet 2 (float)"},
      {"another kind", h, 3, 0, ""},
  };
  for (const row &r : rows) {
    // Old contents show that the text is replaced, also for a kind that is neither inlet nor
    // outlet, where it must end up empty.
    strcpy(text, "old");
    info = 9;
    assist_getstring(r.box, r.kind, r.n, text, &info);
    EXPECT_EQ(std::string(text), r.expected) << r.what;
    EXPECT_EQ(info, 0) << r.what;
  }
}

TEST_F(Interact, AssistanceOfABoxHoldingAPatcherIsItsPrefix) {
  t_jpatcher *p = doc({"{\"box\":{\"qorclass\":\"doc_sub\",\"id\":\"s\",\"patching_rect\":[0,0,50,20],"
                       "\"embedded\":{\"patcher\":{\"boxes\":[],\"lines\":[]}}}}"});
  t_object *s = box(p, "s");
  ASSERT_NE(s, nullptr);
  // The expected text holds just for a box whose object is a patcher, so that is established
  // first.
  ASSERT_TRUE(ispatcher(jbox_get_object(s)));
  char text[QOR_ASSIST_TEXT_SIZE] = "";
  // The info pointer may be null. The inner patcher has no boxes, and the text ends after the
  // description and its colon.
  assist_getstring(s, ASSIST_INLET, 0, text, nullptr);
  EXPECT_EQ(std::string(text), std::string(jbox_getdescription((t_jbox *)s)->s_name) + ": ");
}
