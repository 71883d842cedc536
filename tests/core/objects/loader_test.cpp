// Creating objects by name: registered classes, the name-table row, patcher
// files found on the search path and the "No such object" report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/atom_build.h"
#include "core/loader_fixture.h"

namespace {

using atom_build::L;
using console_capture::console_lines;
using console_capture::console_texts;
using console_capture::Line;
using loader_test::g_record;
using loader_test::M;

// Both test classes use this instance layout. The t_object header has to stay first, because the
// same pointer is handled as a t_object * and as a made_object *.
struct made_object {
  t_object ob;
  t_qor_int value;
};

// Both are set once in SetUpTestSuite and shared by the tests below. made_new allocates from
// s_made_class, so that one must be set before an object is made.
t_class *s_made_class = nullptr;
t_class *s_failing_class = nullptr;

void *made_new(t_qor_int v) {
  made_object *x = (made_object *)object_alloc(s_made_class);
  if (x) x->value = v;
  return x;
}
// Stands for a class that is found but yields no object, which the tests must tell apart from a
// name that is not found.
void *failing_new(t_qor_int) { return nullptr; }

class Newload : public loader_test::LoaderTest {
 protected:
  static void SetUpTestSuite() {
    LoaderTest::SetUpTestSuite();
    // The pointers outlive the suite, so a repeated run in one process keeps the first classes
    // instead of registering the names again.
    if (s_made_class) return;
    s_made_class = class_new("ldr_Made", M(made_new), nullptr, sizeof(made_object), nullptr, A_DEFINT, 0);
    class_register(gensym("box"), s_made_class);
    s_failing_class = class_new("ldr_failing", M(failing_new), nullptr, sizeof(made_object), nullptr, A_DEFINT, 0);
    class_register(gensym("box"), s_failing_class);
  }
  // The console lines with the object each was posted for.
  static std::vector<std::pair<void *, std::string>> lines_with_objects() {
    std::vector<std::pair<void *, std::string>> out;
    void *x;
    t_symbol *name;
    char kind, flags;
    char *text;
    // A zero result means a line was taken, so the loop empties the ring and a later call sees
    // newer lines only. The text belongs to the caller, hence the free once it is copied.
    while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
      // An entry is the kind, a colon and the text, as in "1:ldr_nowhere: No such object". A null
      // text counts as empty.
      out.push_back({x, std::to_string((int)kind) + ":" + (text ? text : "")});
      sysmem_freeptr(text);
    }
    return out;
  }
};

TEST_F(Newload, UnknownNamePostsNoSuchObjectAgainstTheBoxBeingMade) {
  ready();
  t_object *box = (t_object *)object_alloc(s_made_class);
  t_symbol *poundb = gensym("#B");
  t_object *saved = poundb->s_thing;
  poundb->s_thing = box;
  EXPECT_EQ(newload(gensym("ldr_nowhere"), 0, nullptr), nullptr);
  // The symbol is shared by the whole process, so its old value goes back before the ASSERT below,
  // which can leave the test early.
  poundb->s_thing = saved;
  auto lines = lines_with_objects();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, box);
  EXPECT_EQ(lines[0].second, "1:ldr_nowhere: No such object");
  object_free(box);
}

TEST_F(Newload, RegisteredClassesAreFoundWithoutRegardToLetterCase) {
  ready();
  struct Case {
    const char *name;
    bool made;
  };
  // The failing rows still prove that the name was found: an unknown one would have posted "No
  // such object", and the console must stay empty.
  for (const Case &c : {Case{"ldr_Made", true}, Case{"LDR_MADE", true}, Case{"ldr_failing", false},
                        Case{"Ldr_Failing", false}}) {
    SCOPED_TRACE(c.name);
    t_atom seven = L(7);
    made_object *x = (made_object *)newload(gensym(c.name), 1, &seven);
    EXPECT_EQ(x != nullptr, c.made);
    if (x) {
      EXPECT_EQ(x->value, 7);
      object_free(x);
    }
    // A constructor that fails reports its own failure: nothing more here.
    EXPECT_EQ(console_lines(), std::vector<Line>{});
  }
}

TEST_F(Newload, PatcherUnderConstructionIsRestored) {
  put("lib/ldr_inner.qorpat", patcher_json({}));
  ready();
  t_symbol *poundp = gensym("#P");
  t_object *saved = poundp->s_thing;
  t_object *marker = (t_object *)object_alloc(s_made_class);
  // The marker stands for a patcher being built. The three names then cover a registered class, a
  // patcher file and a failed look-up, and after each of them "#P" must hold the marker again.
  poundp->s_thing = marker;
  for (const char *name : {"ldr_Made", "ldr_inner", "ldr_absent"}) {
    SCOPED_TRACE(name);
    t_object *x = (t_object *)newload(gensym(name), 0, nullptr);
    EXPECT_EQ(poundp->s_thing, marker);
    if (x) object_free(x);
  }
  // Put back before the marker is freed, so that the symbol does not keep a pointer to a dead
  // object.
  poundp->s_thing = saved;
  object_free(marker);
}

TEST_F(Newload, PatcherFileOnTheSearchPathBecomesAnAbstraction) {
  put("lib/ldr_abs.qorpat", patcher_json({}));
  ready();
  // The name is given without its extension; the events below show that ldr_abs.qorpat was opened
  // for it.
  t_object *p = (t_object *)newload(gensym("ldr_abs"), 0, nullptr);
  ASSERT_NE(p, nullptr);
  // Made outside any other load, it is a top-level load and gets its load-bang.
  EXPECT_EQ(g_record.events, (std::vector<std::string>{"new ldr_abs.qorpat", "filename ldr_abs.qorpat 0",
                                                       "loadbang ldr_abs.qorpat", "setclass ldr_abs.qorpat"}));
  object_free(p);
}

TEST_F(Newload, NameTableFileThatIsABuiltinRowUsesTheRow) {
  ready();
  nametab_add(gensym("ldr_alias_of_int"), gensym("int"), gensym("?"));
  // A known non-null value to start from: a leftover from an earlier object cannot match x, and
  // neither can a null x if nothing is made.
  g_qor_newest = &g_qor_qnewobj;
  t_atom three = L(3);
  void *x = newload(gensym("ldr_alias_of_int"), 1, &three);
  EXPECT_EQ(g_qor_newest, x);  // made by the "int" row
  std::vector<std::string> texts = console_texts();
  for (const std::string &t : texts) EXPECT_EQ(t.find("No such object"), std::string::npos) << t;
  if (x) object_free(x);
}

TEST_F(Newload, PresetPathAndTypeServeTheNextCreationOnly) {
  dir("elsewhere");
  put("elsewhere/ldr_hidden.qorpat", patcher_json({}));
  ready();
  short elsewhere = id_of(at("elsewhere"));
  // The folder is preset for one creation. The second newload of the same name fails, which shows
  // both that the preset was used up and that the folder is not otherwise searched.
  loader_setpath(LOADER_TYPE_JSON, elsewhere);
  t_object *p = (t_object *)newload(gensym("ldr_hidden.qorpat"), 0, nullptr);
  ASSERT_NE(p, nullptr);
  object_free(p);
  // Drops what the first load posted, so the last check sees the lines of the second one alone.
  console_lines();
  EXPECT_EQ(newload(gensym("ldr_hidden.qorpat"), 0, nullptr), nullptr);
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"ldr_hidden.qorpat: No such object"}));
}

}  // namespace
