// Box ids, look-ups by id and name, monikers, name paths and box paths.
#include "jbox_fixture.h"

#include "core/objects/attr_typed.h"

namespace jbox_test {
namespace {

t_symbol *S(const char *s) { return gensym(s); }

std::vector<std::string> split(const char *path) {
  t_symbol **parts = nullptr;
  t_qor_int n = jpatcher_namepath_symarray_new(S(path), &parts);
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < n; i++) out.push_back(parts[i]->s_name);
  // The array has one entry more than the count, a closing null, and that holds for an empty path
  // with 0 parts as well.
  EXPECT_EQ(parts[n], nullptr);
  sysmem_freeptr(parts);
  return out;
}

// A box holding a subpatcher, as an object box holds one.
t_jbox *make_holder(t_jpatcher *p, t_jpatcher *sub) {
  t_jbox *b = make_box(p, k_plain);
  // The box and the subpatcher are linked in both directions, since walking down goes through the
  // held object and box paths are built from the inside out. A test that links them this way has
  // to cut the links before it ends.
  b->b_firstin = &sub->p_ob;
  sub->p_box = &b->b_ob;
  sub->p_parentpatcher = &p->p_ob;
  return b;
}

TEST_F(BoxTest, NewIdsSkipIdsInUse) {
  t_jpatcher *p = patcher();
  p->p_nextboxid = 5;
  make_box(p, k_plain, "@id obj-5");
  // Set back to 5 because making the box may have moved the counter. The search then tries obj-5,
  // finds it taken, answers obj-6 and leaves 7 for the next call.
  p->p_nextboxid = 5;
  EXPECT_EQ(jpatcher_newobjid(&p->p_ob), S("obj-6"));
  EXPECT_EQ(p->p_nextboxid, 7);
}

TEST_F(BoxTest, ReadIdInUseGetsAFreshIdAndIsLogged) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p, k_plain, "@id obj-40");
  EXPECT_EQ(a->b_id, S("obj-40"));
  // The log has to be running before the clash happens, or the change from the old id to the new
  // one is not recorded.
  jpatcher_beginlognamechanges(&p->p_ob);
  t_jbox *b = make_box(p, k_plain, "@id obj-40");
  EXPECT_NE(b->b_id, S("obj-40"));
  // Looks up the id as it was read and answers the id the box really got. The first box keeps
  // obj-40.
  EXPECT_EQ(jpatcher_getnamechange(&p->p_ob, S("obj-40")), b->b_id);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, b->b_id), (t_object *)b);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, S("obj-40")), (t_object *)a);
  jpatcher_endlognamechanges(&p->p_ob);
  // With the log ended, an id is answered unchanged, so callers can ask without checking whether a
  // log exists.
  EXPECT_EQ(jpatcher_getnamechange(&p->p_ob, S("obj-40")), S("obj-40"));
}

TEST_F(BoxTest, UniqueNamesCountUp) {
  t_jpatcher *p = patcher();
  EXPECT_EQ(jpatcher_uniqueboxname(&p->p_ob, S("osc")), S("osc"));
  make_box(p, k_plain, "@varname osc");
  make_box(p, k_plain, "@varname osc[1]");
  // A free name comes back as it is; here "osc" and "osc[1]" are both taken, so counting goes on
  // to 2.
  EXPECT_EQ(jpatcher_uniqueboxname(&p->p_ob, S("osc")), S("osc[2]"));
  t_jbox *c = make_box(p, k_plain);
  // Unlike the unique name above, a forced one is given even though another box bears it, and the
  // look-up then finds c.
  jpatcher_forceboxname(&p->p_ob, &c->b_ob, S("osc"));
  EXPECT_EQ(c->b_varname, S("osc"));
  EXPECT_EQ(jpatcher_getnamedbox(&p->p_ob, S("osc")), (t_object *)c);
}

TEST_F(BoxTest, NamePathsSplitAtTheSeparator) {
  struct row {
    const char *path;
    std::vector<std::string> parts;
  };
  // A leading separator stands for an extra first part, "global". Empty parts between two
  // separators are dropped, so "a::::b" has two parts, not three.
  const row rows[] = {
      {"a::b::c", {"a", "b", "c"}},
      {"::g::b", {"global", "g", "b"}},
      {"a::::b", {"a", "b"}},
      {"plain", {"plain"}},
      {"", {}},
  };
  for (const row &r : rows) EXPECT_EQ(split(r.path), r.parts) << r.path;
}

TEST_F(BoxTest, NamesResolveThroughSubpatchers) {
  t_jpatcher *top = patcher();
  t_jpatcher *sub = patcher();
  t_jbox *holder = make_holder(top, sub);
  jbox_setname(holder, S("sub"));
  t_jbox *gain = make_box(sub, k_plain, "@varname gain");
  t_jbox *plain = make_box(top, k_plain, "@varname knob");
  t_symbol *attr = nullptr;
  t_object *where = nullptr;
  // "sub" leads through the holder into its subpatcher, where "gain" is found; where then tells
  // the patcher that holds the box, not the one the search began in.
  EXPECT_EQ(jpatcher_resolvebox_ex(&top->p_ob, S("sub::gain"), &attr, &where), (t_object *)gain);
  EXPECT_EQ(where, &sub->p_ob);
  // A name missing inside a subpatcher fails as a whole and does not fall back to the holder.
  EXPECT_EQ(jpatcher_resolvebox(&top->p_ob, S("sub::missing"), &attr), nullptr);
  EXPECT_EQ(jpatcher_resolvepatcher(&top->p_ob, S("sub")), &sub->p_ob);
  // A box without a subpatcher whose object has the attribute named last.
  attr = nullptr;
  EXPECT_EQ(jpatcher_resolvebox(&top->p_ob, S("knob::hidden"), &attr), (t_object *)plain);
  EXPECT_EQ(attr, S("hidden"));
  // The attribute output may be null when the caller expects a plain name.
  EXPECT_EQ(jpatcher_resolvebox(&sub->p_ob, S("gain"), nullptr), (t_object *)gain);
  // Box paths name boxes by id, outermost first.
  t_symbol *path = jbox_get_boxpath(&gain->b_ob);
  EXPECT_EQ(std::string(path->s_name), std::string(holder->b_id->s_name) + "::" + gain->b_id->s_name);
  // A box of the top patcher has no holder above it, so its path is its own id without a
  // separator.
  EXPECT_EQ(jbox_get_boxpath(&plain->b_ob), plain->b_id);
  EXPECT_EQ(jpatcher_resolvebox_boxpath(&top->p_ob, path), (t_object *)gain);
  // Cuts the links that make_holder set, so that in the teardown the box does not treat sub as its
  // object and sub does not refer to the box.
  sub->p_box = nullptr;
  holder->b_firstin = &holder->b_ob;
}

TEST_F(BoxTest, MonikersNameBoxesAndHeldObjects) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  t_dictionary *m = keep(jpatcher_monikerforobject(&p->p_ob, &b->b_ob));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(dict_text(m), std::string("{type=jbox;id=") + b->b_id->s_name + ";}");
  EXPECT_EQ(jpatcher_objectformoniker(&p->p_ob, m), (t_object *)b);
  // An object made while the box was being built names the box with isfirstin.
  t_object *inner = keep((t_object *)dictionary_new());
  // Stored under "#B", the box is what ties this object to the patcher; the moniker is built from
  // that link.
  object_obex_store(inner, S("#B"), &b->b_ob);
  t_dictionary *mi = keep(jpatcher_monikerforobject(&p->p_ob, inner));
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(value_text(mi, S("isfirstin")), "1");
  EXPECT_EQ(jpatcher_objectformoniker(&p->p_ob, mi), (t_object *)b);  // the box holds itself
  t_atom a;
  atom_setsym(&a, b->b_id);
  EXPECT_EQ(jpatcher_boxfromatom(&p->p_ob, &a), (t_object *)b);
  // A plain number names no box, so the answer is null.
  atom_setlong(&a, 3);
  EXPECT_EQ(jpatcher_boxfromatom(&p->p_ob, &a), nullptr);
}

TEST_F(BoxTest, BoxListAndNewObjectLog) {
  t_jpatcher *p = patcher();
  t_qor_int n = -1;
  t_atom *av = nullptr;
  // An empty patcher is no error: the count is written as 0 and there is no array to free.
  EXPECT_EQ(jpatcher_getboxes(&p->p_ob, &n, &av), QOR_ERR_NONE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(av, nullptr);
  EXPECT_EQ(jpatcher_getboxes(&p->p_ob, nullptr, &av), QOR_ERR_GENERIC);
  t_jbox *a = make_box(p, k_plain), *b = make_box(p, k_plain);
  ASSERT_EQ(jpatcher_getboxes(&p->p_ob, &n, &av), QOR_ERR_NONE);
  ASSERT_EQ(n, 2);
  // The list begins with the box made last.
  EXPECT_EQ(atom_getobj(&av[0]), (void *)b);
  sysmem_freeptr(av);
  // An error here tells a log that is off from one that is running but empty.
  EXPECT_EQ(jpatcher_getnewobjects(&p->p_ob, &n, &av), QOR_ERR_GENERIC);  // log off
  jpatcher_beginlognewobjects(&p->p_ob);
  jpatcher_appendnewobject(&p->p_ob, &a->b_ob);
  jpatcher_appendnewobject(&p->p_ob, &a->b_ob);  // the last one again: once
  jpatcher_appendnewobject(&p->p_ob, &b->b_ob);
  EXPECT_EQ(jpatcher_getnewobjectssize(&p->p_ob), 2);
  ASSERT_EQ(jpatcher_getnewobjects(&p->p_ob, &n, &av), QOR_ERR_NONE);
  // The log keeps the order of appending, so a comes first here, unlike in the box list above.
  EXPECT_EQ(atom_getobj(&av[0]), (void *)a);
  sysmem_freeptr(av);
  // Ending the log also forgets its entries.
  jpatcher_endlognewobjects(&p->p_ob);
  EXPECT_EQ(jpatcher_getnewobjectssize(&p->p_ob), 0);
}

}  // namespace
}  // namespace jbox_test
