// The class factory of a namespace and the old-format box messages.
#include "objectbox_fixture.h"

#include "core/objects/attr_typed.h"
#include "patcher/patcher_classfactory.h"

using namespace objectbox_test;

namespace {

// "oldfmt_probe" (box namespace): keeps the atoms it was made with.
struct probe {
  // The box header is the first member, so the pointer from object_alloc, &x->b and the t_object
  // pointer handed back to a test all share one address.
  t_jbox b;
  std::vector<std::string> *args;
};

// One static list serves all probes. Each probe_new clears it first, so it holds the atoms of the
// latest probe made and must be read before another is sent.
std::vector<std::string> &probe_args() {
  static std::vector<std::string> a;
  return a;
}

// Serves several class names: s is the name it was called under, and the class is looked up by it.
// The first atom must be the patcher, since it is used below as an object with no type check.
probe *probe_new(t_symbol *s, long argc, t_atom *argv) {
  probe *x = (probe *)object_alloc(class_findbyname(gensym("box"), s));
  probe_args().clear();
  // An object atom is written down as a word, because its address could not be compared with the
  // fixed text of a test row.
  for (long i = 0; i < argc; i++)
    probe_args().push_back(argv[i].a_type == A_OBJ ? (ispatcher(argv[i].a_w.w_obj) ? "patcher" : "object")
                                                  : atoms_text(1, &argv[i]));
  t_dictionary *d = dictionary_new();
  t_atom r[4];
  // The first two values come from the atoms after the patcher, and the rest are 20. For "patcher
  // 1 2" the rectangle is 1 2 20 20; with "patcher" alone it is 20 20 20 20.
  for (int i = 0; i < 4; i++) atom_setfloat(&r[i], i < 2 && i + 1 < argc ? atom_getfloat(&argv[i + 1]) : 20);
  dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
  dictionary_appendobject_flags(d, gensym("#P"), argv[0].a_w.w_obj, QOR_HOLD_REF);
  t_atom a[2];
  atom_setobj(&a[0], argv[0].a_w.w_obj);
  atom_setobj(&a[1], d);
  jbox_new(&x->b, 0, 2, a);
  // The box itself is the target of its first inlet, as no separate object stands behind it. This
  // is set before jbox_ready.
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  // The patcher is taken out of the dictionary first, so that freeing the dictionary leaves the
  // patcher out of it.
  dictionary_chuckentry(d, gensym("#P"));
  object_free(d);
  return x;
}

void probe_free(probe *x) { jbox_free(&x->b); }

class OldFormatTest : public ObjectBoxTest {
 protected:
  static void SetUpTestSuite() {
    ObjectBoxTest::SetUpTestSuite();
    for (const char *name : {"comment", "fpic", "oldfmt_probe"}) {
      // A name that is already registered keeps its class, so running the setup again does not
      // register it twice.
      if (class_findbyname(gensym("box"), gensym(name))) continue;
      t_class *c = class_new(name, M(probe_new), M(probe_free), sizeof(probe), nullptr, A_GIMME, 0);
      jbox_initclass(c, 0);
      class_register(gensym("box"), c);
    }
  }
  // Sends a line of text as a typed message: the first atom is the message name, the others its
  // arguments. Returns the box the message made, or null. The atom array is allocated by
  // atom_setparse, hence the sysmem_freeptr once the message has returned.
  t_object *send(const char *text) {
    t_atom *av = nullptr;
    t_qor_int ac = 0;
    atom_setparse(&ac, &av, text);
    t_object *made = (t_object *)typedmess(&p_->p_ob, atom_getsym(av), ac - 1, av + 1);
    sysmem_freeptr(av);
    return made;
  }
};

TEST_F(OldFormatTest, KindsAndTheirCreationAtoms) {
  load(patcher_json({}));
  struct row {
    const char *message, *cls, *args;
  };
  // The class may come from the message itself (vpicture gives fpic), from a short name (com gives
  // comment, with twobytecomment put in front of the numbers) or straight from the word after
  // "user". The patcher is always the first atom.
  for (const row &r : {row{"user com 10 20 80 hello there", "comment", "patcher twobytecomment 10 20 80 hello there"},
                       row{"vpicture 5 6 7", "fpic", "patcher 5 6 7"},
                       row{"user oldfmt_probe 1 2", "oldfmt_probe", "patcher 1 2"}}) {
    SCOPED_TRACE(r.message);
    t_object *b = send(r.message);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym(r.cls));
    std::string got;
    for (const std::string &a : probe_args()) got += (got.empty() ? "" : " ") + a;
    EXPECT_EQ(got, r.args);
    EXPECT_EQ(p_->p_lastnewobject, b);
  }
  EXPECT_EQ(send("user 3 4"), nullptr);  // "user" needs a class name
}

TEST_F(OldFormatTest, NewexGoesThroughTheObjectBoxConversion) {
  load(patcher_json({}));
  // 196617 is 3 * 65536 + 9, and the 9 in its low 16 bits equals the font size checked below.
  t_object *b = send("newex 30 40 70 196617 pack 1 2");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(object_classname(b), gensym("newobj"));
  t_rect r;
  jbox_getrect((t_jbox *)b, gensym("patching_rect"), &r);
  EXPECT_EQ(r.x, 30);
  EXPECT_EQ(r.y, 40);
  EXPECT_EQ(r.width, 70);
  EXPECT_EQ(object_attr_getfloat(b, gensym("fontsize")), 9);
  t_jbox *jb = (t_jbox *)b;
  // The four leading numbers are used up by the conversion; only the words after them stay as the
  // box text.
  EXPECT_EQ(atoms_text(jb->b_binbuf->a_argc, (t_atom *)jb->b_binbuf->a_argv), "pack 1 2");
}

TEST_F(OldFormatTest, AClassThatCannotBeMadeLeavesAPlaceholderInItsPlace) {
  load(patcher_json({}));
  // The offset is added to the position in the message: 15 + 5 gives x 20, and 25 + 5 gives y 30.
  jpatcher_setoffset(p_, 5, 5);
  t_object *b = send("nosuchkindofbox 15 25 1 2");
  EXPECT_EQ(b, nullptr);  // an unknown message is no box kind
  b = send("user nosuchkindofbox 15 25 1 2");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(object_classname(b), gensym("juibogus"));
  t_rect r;
  jbox_getrect((t_jbox *)b, gensym("patching_rect"), &r);
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.y, 30);
  // The placeholder is 100 by 20 whatever follows the position; the 1 and 2 sent do not become its
  // size.
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 20);
  jpatcher_setoffset(p_, 0, 0);
  // "origin" is accepted and ignored.
  send("origin 3 4");
}

TEST_F(OldFormatTest, PresetIsSkippedWhileAPresetIsBeingRestored) {
  load(patcher_json({}));
  t_object dummy;
  // Symbols are shared by the whole process, so this marker is seen everywhere. It points to a
  // local variable and has to be cleared before the test ends, or later presets would meet a
  // dangling pointer.
  gensym("_preset")->s_thing = &dummy;
  EXPECT_EQ(send("preset 10 10 20"), nullptr);
  gensym("_preset")->s_thing = nullptr;
}

TEST_F(OldFormatTest, FactoryPerNamespace) {
  load(patcher_json({}));
  EXPECT_EQ(jpatcher_getclassfactory(p_), gensym("#N")->s_thing);
  object_method(p_, gensym("setclassnamespace"), gensym("oldfmt.space"));
  typedmess(&p_->p_ob, gensym("setclassnamespace"), 1, nullptr);
  t_atom ns;
  atom_setsym(&ns, gensym("oldfmt.space"));
  typedmess(&p_->p_ob, gensym("setclassnamespace"), 1, &ns);
  t_object *f = jpatcher_getclassfactory(p_);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(object_classname(f), gensym("jpatcher_classfactory"));
  EXPECT_EQ(((t_jpatcher_classfactory *)f)->f_namespace, gensym("oldfmt.space"));
  // A second request gives the same object, so the factory is kept for its namespace and not made
  // anew at each call.
  EXPECT_EQ(jpatcher_getclassfactory(p_), f);
  p_->p_classnamespace = gensym("box");
}

TEST_F(OldFormatTest, BoxFontFromTheOldFontRecord) {
  load(patcher_json({}));
  // Start values that show what the call writes: without a font record the size stays -1 while the
  // name is still filled in.
  double size = -1;
  t_symbol *name = nullptr;
  EXPECT_EQ(jpatcher_getboxfont(p_, 3, &size, &name), 3);  // no "setfont" yet
  EXPECT_EQ(size, -1);
  EXPECT_NE(name, nullptr);
  *p_->p_oldfont = {gensym("Courier"), 5, 10.7};
  // With a usable record the result is 0 instead of the number passed in. The size is cut, not
  // rounded: 10.7 gives 10.
  EXPECT_EQ(jpatcher_getboxfont(p_, 3, &size, &name), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(name, gensym("Courier"));
  *p_->p_oldfont = {gensym("Courier"), -100, 12};
  // With -100 in the record the stored name Courier is passed over, and the font number in the
  // call decides.
  jpatcher_getboxfont(p_, 3, &size, &name);
  EXPECT_EQ(name, gensym("Geneva"));  // the legacy name of font number 3
  *p_->p_oldfont = {gensym(""), -1, 0};
}

}  // namespace
