// The names a box gives itself (class, description, help name), its dump,
// and the messages it forwards to the object it holds.
#include "patcher_read_fixture.h"
#include "core/objects/attr_access.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jbox_attrs_private.h"

using namespace doc_test;
using console_capture::console_texts;

namespace {

// Tests how a box names itself, what its dump posts, how it keeps its focus order and how it
// passes messages to the object it holds. Each test reads a small patcher from JSON, with a plain
// box "n" and a box "s" that embeds a patcher, finds the boxes by id and frees the patcher at the
// end. Results are read from accessors and attributes, or from the recorded messages and console
// texts. Reading the console texts also empties them, so each check sees what came since the last
// one.
t_jpatcher *node_and_sub() {
  return patcher_from_json(document(
      {box("doc_node", "n", 10, "\"varname\":\"osc\""), box("doc_sub", "s", 100, "\"embedded\":" + document({}, {}))},
      {}));
}

t_qor_int understands(t_object *box, std::initializer_list<const char *> words) {
  std::vector<t_atom> av;
  for (const char *w : words) {
    t_atom a;
    atom_setsym(&a, gensym(w));
    av.push_back(a);
  }
  t_atom rv;
  // Starts at -1, so a call that never wrote its answer could not pass for a 0 or a 1.
  atom_setlong(&rv, -1);
  object_method_typed(box, gensym("understands"), (long)av.size(), av.data(), &rv);
  return atom_getlong(&rv);
}

}  // namespace

TEST_F(DocTest, UnderstandsAsksTheHeldObject) {
  t_jpatcher *p = node_and_sub();
  t_object *n = box_by_id(p, "n");
  struct row {
    std::initializer_list<const char *> words;
    t_qor_int answer;
  } rows[] = {{{"int"}, 1}, {{"nosuchmessage"}, 0}, {{}, 0}};
  // Asking with no word at all gives 0, the same as an unknown message.
  for (const row &r : rows) EXPECT_EQ(understands(n, r.words), r.answer) << r.words.size();
  object_free(p);
}

TEST_F(DocTest, MessageAndSubpatcherReachTheHeldObject) {
  t_jpatcher *p = node_and_sub();
  t_object *n = box_by_id(p, "n"), *s = box_by_id(p, "s");
  t_atom av[2];
  atom_setsym(&av[0], gensym("int"));
  atom_setlong(&av[1], 7);
  // The first atom names the message and the rest are its arguments, so the held object gets an
  // int of 7.
  object_method_typed(n, gensym("message"), 2, av, nullptr);
  EXPECT_EQ(received(), std::vector<std::string>{"n"});  // the held object got the int
  EXPECT_EQ(console_texts(), std::vector<std::string>{"n: 7"});
  // The first atom must be a symbol: nothing is sent otherwise.
  t_atom rv;
  EXPECT_NE(jbox_message((t_jbox *)n, gensym("message"), 1, av + 1), QOR_ERR_NONE);
  EXPECT_NE(jbox_message((t_jbox *)n, gensym("message"), 0, nullptr), QOR_ERR_NONE);
  // Still the one entry from the int above: this record is kept between reads, while the console
  // texts are not.
  EXPECT_EQ(received().size(), 1u);
  EXPECT_EQ(console_texts(), std::vector<std::string>{});

  t_atom zero;
  atom_setlong(&zero, 0);
  object_method_typed(s, gensym("subpatcher"), 1, &zero, &rv);
  EXPECT_EQ(atom_getobj(&rv), jbox_get_object(s));  // a patcher answers itself as subpatcher 0
  // Preset to the patcher, so the null below proves that the call wrote an answer.
  atom_setobj(&rv, p);
  object_method_typed(n, gensym("subpatcher"), 1, &zero, &rv);
  EXPECT_EQ(atom_getobj(&rv), nullptr);  // the held object has no subpatchers
  object_free(p);
}

TEST_F(DocTest, ClassNamesDescriptionAndHelpName) {
  t_jpatcher *p = node_and_sub();
  t_jbox *n = (t_jbox *)box_by_id(p, "n"), *s = (t_jbox *)box_by_id(p, "s");
  EXPECT_EQ(jbox_getclassname(n), gensym("doc_core"));  // the held object's class
  EXPECT_EQ(jbox_getobject(n), held(&n->b_ob));
  EXPECT_EQ(object_attr_getsym(n, gensym("qorclass")), gensym("doc_core"));
  EXPECT_EQ(jbox_getdescription(n), gensym("doc_core"));
  // The name is set on the held patcher, not on the box; the description is then put together from
  // it.
  object_attr_setsym(jbox_get_object(&s->b_ob), gensym("name"), gensym("inner"));
  EXPECT_EQ(jbox_getdescription(s), gensym("patcher - inner"));  // no file: the patcher's name
  char buf[64];
  jbox_get_helpname_for_namespace(n, gensym("box"), buf, sizeof buf);
  EXPECT_STREQ(buf, "doc_core");
  jbox_get_helpname_for_namespace(n, gensym("nobox"), buf, sizeof buf);  // no text: the class name
  EXPECT_STREQ(buf, "doc_core");
  EXPECT_EQ(jbox_is_empty_newobj(n), 0);  // not an object box
  object_free(p);
}

TEST_F(DocTest, BoxdumpPostsNameClassAndBackground) {
  t_jpatcher *p = node_and_sub();
  t_object *n = box_by_id(p, "n");
  jbox_set_background(n, 1);
  // Empties the console, so that the comparison below sees the dump line alone.
  console_texts();
  object_method(n, gensym("boxdump"));
  EXPECT_EQ(console_texts(), std::vector<std::string>{"jbox: varname=[osc] qorclass=[doc_core] background=[1]"});
  object_free(p);
}

TEST_F(DocTest, FocusOrderValuesAreStoredRemovedAndAnsweredEmpty) {
  t_jpatcher *p = node_and_sub();
  t_jbox *n = (t_jbox *)box_by_id(p, "n");
  // Reads one of the two values. The getter allocates the atoms, which are freed here. No atom at
  // all would give null, which differs from the empty symbol expected after a removal.
  auto get = [&](bool next) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    (next ? jbox_attrgetnextfocus : jbox_attrgetprevfocus)(n, nullptr, &ac, &av);
    t_symbol *s = ac >= 1 ? atom_getsym(av) : nullptr;
    sysmem_freeptr(av);
    return s;
  };
  t_atom a;
  atom_setsym(&a, gensym("right"));
  jbox_attrsetnextfocus(n, nullptr, 1, &a);
  atom_setsym(&a, gensym("left"));
  jbox_attrsetprevfocus(n, nullptr, 1, &a);
  EXPECT_EQ(get(true), gensym("right"));
  EXPECT_EQ(get(false), gensym("left"));
  // The two values are removed in different ways, and both getters must then still answer with one
  // atom.
  jbox_attrsetnextfocus(n, nullptr, 0, nullptr);  // no atoms: removed
  atom_setsym(&a, gensym(""));
  jbox_attrsetprevfocus(n, nullptr, 1, &a);  // the empty symbol: removed
  EXPECT_EQ(get(true), gensym(""));
  EXPECT_EQ(get(false), gensym(""));
  object_free(p);
}
