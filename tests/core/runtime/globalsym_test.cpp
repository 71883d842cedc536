// Global symbols with their clients, symbol objects, onecopy and the atom,
// method and console helpers beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/runtime/globalsym.h"
#include "core/runtime/globalsym_helpers.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/runtime/onecopy.h"
#include "core/objects/symbol.h"
#include "core/runtime/symobject.h"
#include "kernel_fixture.h"

namespace {

// One message as a client received it. The data pointer is compared by address, so a test can tell
// which object was bound or unbound.
struct Heard {
  std::string msg;
  void *data;
  bool operator==(const Heard &o) const { return msg == o.msg && data == o.data; }
};

// The object header has to stay first, since the tests cast between t_client and t_object. The
// list belongs to the test and must outlive the client, or be null to record nothing.
struct t_client {
  t_object ob;
  std::vector<Heard> *heard;
};

t_qor_err client_notify(t_client *x, t_symbol *, t_symbol *msg, void *, void *data) {
  // Messages named free are left out, so the list holds only what concerns names and the notices
  // sent by a test.
  if (x->heard && msg != gensym("free")) x->heard->push_back({msg->s_name, data});
  return QOR_ERR_NONE;
}

// Doesn't register the class; bound does that for the classes it needs to find by name. Without
// the notify method, objects of the class take no part in the recorded messages.
t_class *class_named(const char *name, bool notify) {
  t_class *c = class_new(name, nullptr, nullptr, sizeof(t_client), nullptr, 0);
  if (notify) class_addmethod(c, QOR_METHOD(client_notify), "notify", A_CANT, 0);
  return c;
}

t_client *client(std::vector<Heard> *heard) {
  // The class is made on the first call and shared by all later clients.
  static t_class *c = class_named("gsclient", true);
  t_client *x = (t_client *)object_alloc(c);
  x->heard = heard;
  return x;
}

// Looks the class up before making it, so several tests can ask for the same class name. That name
// matters beyond the lookup: it is the class under which globalsymbol_reference later finds the
// bound object.
t_object *bound(const char *classname) {
  t_class *c = class_findbyname(gensym("nobox"), gensym(classname));
  if (!c) {
    c = class_named(classname, false);
    class_register(gensym("nobox"), c);
  }
  return (t_object *)object_alloc(c);
}

TEST(GlobalSymbol, ClientsReferBeforeAndAfterAnObjectBinds) {
  std::vector<Heard> heard;
  t_client *early = client(&heard);
  // Nothing is bound yet, so the result is null, but the client is now attached to the name and
  // hears about the later bind.
  EXPECT_EQ(globalsymbol_reference((t_object *)early, "gsfoo", "gstable"), nullptr);

  t_object *first = bound("gstable");
  EXPECT_EQ(globalsymbol_bind(first, "gsfoo"), QOR_ERR_NONE);
  EXPECT_EQ(heard, (std::vector<Heard>{{"globalsymbol_binding", first}}));
  // A null client may refer to a name just to look it up. Such a call still counts as a reference
  // that has to be given back at the end.
  EXPECT_EQ(globalsymbol_reference(nullptr, "gsfoo", "gstable"), first);

  // Another object of the class takes the name over, without an error.
  console_capture::console_texts();
  t_object *second = bound("gstable");
  EXPECT_EQ(globalsymbol_bind(second, "gsfoo"), QOR_ERR_NONE);
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{});
  EXPECT_EQ(globalsymbol_reference(nullptr, "gsfoo", "gstable"), second);

  // The replaced object no longer holds the name: its unbind changes nothing.
  heard.clear();
  globalsymbol_unbind(first, "gsfoo");
  EXPECT_EQ(heard, std::vector<Heard>{});
  EXPECT_EQ(globalsymbol_reference(nullptr, "gsfoo", "gstable"), second);

  // Only the address of this variable matters; it shows that the notice passes the data pointer
  // through unchanged.
  int data = 0;
  globalsymbol_notify(second, "gsfoo", gensym("gschanged"), &data);
  globalsymbol_unbind(second, "gsfoo");
  EXPECT_EQ(heard, (std::vector<Heard>{{"gschanged", &data}, {"globalsymbol_unbinding", second}}));
  EXPECT_EQ(globalsymbol_reference(nullptr, "gsfoo", "gstable"), nullptr);

  // Gives back the five references made above: one by the early client and four lookups with a
  // null client. When adding a lookup to this test, raise the count too.
  for (int i = 0; i < 5; i++) globalsymbol_dereference(i ? nullptr : (t_object *)early, "gsfoo", "gstable");
  object_free(early);
  object_free(first);
  object_free(second);
}

TEST(GlobalSymbol, UnreferencedRecordsGoAndComeBack) {
  t_object *x = bound("gstable");
  ASSERT_EQ(globalsymbol_bind(x, "gsonce"), QOR_ERR_NONE);
  globalsymbol_unbind(x, "gsonce");  // nobody refers to it: the record goes
  std::vector<Heard> heard;
  t_client *c = client(&heard);
  // The client refers to the name after the first record has gone. The bind that follows must find
  // this new reference, or the client would hear nothing.
  EXPECT_EQ(globalsymbol_reference((t_object *)c, "gsonce", "gstable"), nullptr);
  ASSERT_EQ(globalsymbol_bind(x, "gsonce"), QOR_ERR_NONE);
  EXPECT_EQ(heard, (std::vector<Heard>{{"globalsymbol_binding", x}}));
  // Detaches the client while the object is still bound, so the count stays at 1 and no unbinding
  // message arrives.
  globalsymbol_dereference((t_object *)c, "gsonce", "gstable");
  globalsymbol_unbind(x, "gsonce");
  EXPECT_EQ(heard.size(), 1u);  // detached before the unbind
  object_free(c);
  object_free(x);
}

TEST(GlobalSymbol, NamesAndClassesThatJoinAlikeStayApart) {
  t_object *in_c = bound("c");
  t_object *in_b_c = bound("b_c");
  // Joined with an underscore, both pairs read a_b_c. The hashes must differ, and both binds must
  // succeed silently, or one object would take the other's place.
  EXPECT_NE(globalsymbol_hash("a_b", "c"), globalsymbol_hash("a", "b_c"));
  console_capture::console_texts();
  EXPECT_EQ(globalsymbol_bind(in_c, "a_b"), QOR_ERR_NONE);
  EXPECT_EQ(globalsymbol_bind(in_b_c, "a"), QOR_ERR_NONE);
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{});
  EXPECT_EQ(globalsymbol_reference(nullptr, "a_b", "c"), in_c);
  EXPECT_EQ(globalsymbol_reference(nullptr, "a", "b_c"), in_b_c);
  globalsymbol_dereference(nullptr, "a_b", "c");
  globalsymbol_dereference(nullptr, "a", "b_c");
  globalsymbol_unbind(in_c, "a_b");
  globalsymbol_unbind(in_b_c, "a");
  object_free(in_c);
  object_free(in_b_c);
}

TEST(GlobalSymbol, TheEmptyNameIsNoName) {
  t_object *x = bound("gstable");
  EXPECT_EQ(globalsymbol_reference(nullptr, "", "gstable"), nullptr);
  // An empty name and a null one are both refused with an error, while the unbind after them is
  // accepted and does nothing.
  EXPECT_EQ(globalsymbol_bind(x, ""), QOR_ERR_GENERIC);
  EXPECT_EQ(globalsymbol_bind(x, nullptr), QOR_ERR_GENERIC);
  globalsymbol_unbind(x, "");
  object_free(x);
}

TEST(SymbolObject, WrapsOneSymbolAndMatchesIt) {
  t_symobject *a = symobject_new(gensym("soa"));
  t_symobject *none = symobject_new(nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(none, nullptr);
  // A null symbol is stored as the empty symbol, so code that reads sym needn't test for null.
  EXPECT_EQ(none->sym, gensym(""));
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(a->flags2, 0);
  EXPECT_EQ(object_classname(a), gensym("symobject"));
  t_linklist *list = linklist_new();
  // The object that doesn't match goes first, so the search has to pass it. The result is a
  // zero-based index, 1 here, and -1 when nothing matches.
  linklist_append(list, none);
  linklist_append(list, a);
  void *found = nullptr;
  EXPECT_EQ(linklist_findfirst(list, &found, symobject_linklist_match, gensym("soa")), 1);
  EXPECT_EQ(found, a);
  EXPECT_EQ(linklist_findfirst(list, &found, symobject_linklist_match, gensym("sob")), -1);
  object_free(list);  // frees both
}

TEST(OneCopy, IsABoxClassWithoutMethods) {
  onecopy_init();
  void *x = onecopy_new();
  ASSERT_NE(x, nullptr);
  EXPECT_NE(class_findbyname(gensym("box"), gensym("onecopy")), nullptr);
  // Asking for a method the class doesn't have gives null.
  EXPECT_EQ(my_object_getmethod(x, gensym("bang")), nullptr);
  object_free(x);
}

TEST(AtomHelpers, ObjectsOfAClassAndCopies) {
  t_object *x = bound("gstable");
  // An integer, an object and a symbol, so that each lookup below meets both a wrong type and a
  // right one.
  t_atom atoms[3];
  atoms[0].a_type = A_INT;
  atoms[0].a_w.w_long = 4;
  atoms[1].a_type = A_OBJ;
  atoms[1].a_w.w_obj = x;
  atoms[2].a_type = A_SYM;
  atoms[2].a_w.w_sym = gensym("gsthree");

  EXPECT_EQ(atom_getobjclass(atoms + 0, gensym("gstable")), nullptr);
  EXPECT_EQ(atom_getobjclass(atoms + 1, gensym("gstable")), x);
  EXPECT_EQ(atom_getobjclass(atoms + 1, gensym("gsother")), nullptr);
  // Starts as x, so the null found after each failure must have been stored by the call itself.
  t_object *out = x;
  EXPECT_EQ(atom_arg_getobjclass(&out, 1, 3, atoms, gensym("gstable")), QOR_ERR_NONE);
  EXPECT_EQ(out, x);
  // Index 0 holds an integer, 3 is one past the last atom, and -1 lies before the first. All three
  // fail the same way.
  for (t_qor_int index : {0, 3, -1}) {
    EXPECT_EQ(atom_arg_getobjclass(&out, index, 3, atoms, gensym("gstable")), QOR_ERR_GENERIC) << index;
    EXPECT_EQ(out, nullptr);
  }

  t_atom copy[3] = {};
  // The low 16 bits of 0x10002 are 2. The third atom of the copy therefore keeps its zeroed type;
  // taking the count at full width would run far past both arrays.
  atom_copy(0x10002, atoms, copy);  // read as 16 bits: 2 atoms
  EXPECT_EQ(copy[1].a_w.w_obj, x);
  EXPECT_EQ(copy[2].a_type, A_NOTHING);

  console_capture::console_texts();
  t_atom plain[2] = {atoms[0], atoms[2]};
  // One space goes before the joined arguments and one after them, which is why a count of 0 still
  // posts two spaces.
  postargs(1, plain + 1);
  postargs(2, plain);
  postargs(0, plain);
  EXPECT_EQ(console_capture::console_texts(), (std::vector<std::string>{" gsthree ", " 4 gsthree ", "  "}));
  object_free(x);
}

TEST(AtomHelpers, PostDictionaryPostsItsJson) {
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("n"), 3);
  console_capture::console_texts();
  postdictionary(d);
  std::string all;
  // The JSON may arrive as several posts, so they are joined before the search. Only the key and
  // the value are looked for, which leaves the layout free to change.
  for (const std::string &line : console_capture::console_texts()) all += line;
  EXPECT_NE(all.find("\"n\""), std::string::npos) << all;
  EXPECT_NE(all.find('3'), std::string::npos) << all;
  object_free(d);
}

}  // namespace
