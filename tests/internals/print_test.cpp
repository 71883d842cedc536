// print: the console line of each message, the name it is shown under, the
// popup switch and the assistance text.
#include "internals/builtin_lists.h"

#include <string>

#include "core/objects/attr_typed.h"
#include "internals/print_popup.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class Print : public ListsTest {};

// One console row copied out of the ring, so its text outlives the buffer that posted() frees. x
// is kept just to compare the pointer.
struct Posted {
  t_object *x;
  std::string name;
  int kind;
  std::string text;
};

// Drains the ring. A zero return from console_ring_dequeue means a row was delivered, so the loop
// ends at the first nonzero one. Rows read here are gone, and a later call returns what was posted
// since. A null name or text becomes "".
std::vector<Posted> posted() {
  std::vector<Posted> out;
  void *x;
  t_symbol *name;
  char kind, flags;
  char *text;
  while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
    out.push_back({(t_object *)x, name ? name->s_name : "", kind, text ? text : ""});
    // Freed after push_back has copied it into a std::string; the reverse order would read freed
    // memory.
    sysmem_freeptr(text);
  }
  return out;
}

t_object *make_print(std::vector<t_atom> av) { return (t_object *)print_new(gensym("print"), (long)av.size(), av.data()); }

TEST_F(Print, EachMessageIsOneLineOfTheObject) {
  t_object *x = make_print({});
  ASSERT_NE(x, nullptr);
  struct Case {
    const char *sel;
    std::vector<t_atom> av;
    std::string line;
  };
  // "int", "float" and "list" lose their selector in the expected line, while "symbol" and other
  // selectors keep it. A lone float has six decimals, but 2.5 inside a list stays short.
  const std::vector<Case> cases = {
      {"bang", {}, "bang"},
      {"int", {L(-12)}, "-12"},
      {"float", {F(0.5)}, "0.500000"},
      {"list", {L(1), F(2.5), S("foo")}, "1 2.5 foo"},
      {"hello", {L(1), L(2)}, "hello 1 2"},
      {"hello", {}, "hello"},
      {"symbol", {S("a b")}, "symbol a b"},
  };
  for (const Case &c : cases) {
    typedmess(x, gensym(c.sel), (t_qor_int)c.av.size(), (t_atom *)c.av.data());
    const std::vector<Posted> lines = posted();
    ASSERT_EQ(lines.size(), 1u) << c.sel;
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].x, x);
  }
  object_free(x);
}

TEST_F(Print, LinesAreShownUnderTheName) {
  struct Case {
    std::vector<t_atom> av;
    std::string shown;
  };
  for (const Case &c : std::vector<Case>{{{}, "print"},
                                         {{S("foo")}, "foo"},
                                         {{L(3)}, "3"},
                                         {{F(2.5)}, "2.5"},
                                         {{S("print")}, "print"},
                                         {{S("@popup"), L(0)}, "print"}}) {
    t_object *x = make_print(c.av);
    ASSERT_NE(x, nullptr);
    t_symbol *answer = nullptr;
    object_method(x, gensym("postname"), &answer);
    ASSERT_NE(answer, nullptr);
    // postname answers the empty string for the default name, while postrow_refname still gives
    // "print". A typed "print" counts as the default, and "@popup" is not taken as a name.
    EXPECT_EQ(std::string(answer->s_name), c.shown == "print" ? "" : c.shown);
    EXPECT_EQ(postrow_refname(x), gensym(c.shown.c_str()));
    object_free(x);
  }
}

TEST_F(Print, LongSelectorsArePostedAloneCutToTheBuffer) {
  t_object *x = make_print({});
  const std::string longsel(3000, 'a');
  t_atom one = L(1);
  typedmess(x, gensym(longsel.c_str()), 1, &one);
  // 2040 characters plus " 1" make 2042, which fits under the 2047 limit, so here the argument is
  // kept.
  const std::string just(2040, 'b');
  typedmess(x, gensym(just.c_str()), 1, &one);
  const std::vector<Posted> lines = posted();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, std::string(2047, 'a'));
  EXPECT_EQ(lines[1].text, just + " 1");
  object_free(x);
}

TEST_F(Print, PopupMakesAndFreesItsBubbleHolder) {
  const t_qor_int before = popup_livecount();
  t_object *x = make_print({S("foo"), S("@popup"), L(1)});
  EXPECT_EQ(object_attr_getchar(x, gensym("popup")), 1);
  EXPECT_EQ(popup_livecount(), before + 1);
  // Going from 1 to 2 must not make a second holder. Repeating the round would show a leak as a
  // growing count.
  for (int i = 0; i < 3; i++) {
    object_attr_setchar(x, gensym("popup"), 0);
    EXPECT_EQ(popup_livecount(), before);
    object_attr_setchar(x, gensym("popup"), 1);
    object_attr_setchar(x, gensym("popup"), 2);
    EXPECT_EQ(popup_livecount(), before + 1);
  }
  typedmess(x, gensym("bang"), 0, nullptr);
  EXPECT_EQ(posted().size(), 1u);
  // popup is still 2 here, so freeing the object has to release the holder too.
  object_free(x);
  EXPECT_EQ(popup_livecount(), before);
}

TEST_F(Print, AssistAndTheClassInTheBoxNamespace) {
  print_initclass();
  t_atom name = S("bar");
  t_object *x = (t_object *)object_new_typed(gensym("box"), gensym("print"), 1, &name);
  ASSERT_NE(x, nullptr);
  char buf[512] = "";
  object_method(x, gensym("assist"), nullptr, (void *)1, (void *)0, buf);
  EXPECT_STREQ(buf, " Anything to be Printed in Qor Window");
  // The assignment yields the atom itself, so its address can be passed. The object is still
  // expected to be called "bar" after the atom is overwritten.
  typedmess(x, gensym("int"), 1, &(name = L(4)));
  const std::vector<Posted> lines = posted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].name, "bar");
  EXPECT_EQ(lines[0].text, "4");
  object_free(x);
}

}  // namespace
