// The patcher record: creation and its defaults, old-format creation,
// destruction order, the object-extension prototype, the default grid, the
// box index, the library's symbols and start-up.
#include <thread>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/atom_text.h"
#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/linklist.h"
#include "internals/loadbang.h"
#include "jpatcher_fixture.h"
#include "patcher/boxids.h"

namespace patcher_test {
namespace {

class Jpatcher : public PatcherTest {};

t_atom longatom(t_qor_int v) {
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

// A client of the patcher that records its notices.
struct client {
  // The object header comes first because an instance is allocated and passed around as a t_object
  // *.
  t_object ob;
};

// Keeps the message word and drops the sender and data, so a test can count an exact string such
// as "notify loadbang_start".
t_qor_err client_notify(client *, t_symbol *, t_symbol *msg, void *, void *) {
  log().push_back(std::string("notify ") + msg->s_name);
  return QOR_ERR_NONE;
}

// Returns a client already attached to p. The class is built once in a static initialiser and
// shared by later calls. The caller detaches the client from p before freeing it, so that p is not
// left attached to a dead object.
t_object *make_client(t_jpatcher *p) {
  static t_class *c = [] {
    t_class *k = class_new("patcherclient", nullptr, nullptr, sizeof(client), nullptr, 0);
    class_addmethod(k, M(client_notify), "notify", A_CANT, 0);
    return k;
  }();
  t_object *x = (t_object *)object_alloc(c);
  // Registers the patcher under "nobox" and attaches the client to it in one step, which is what
  // lets the patcher's notices reach client_notify.
  object_attach_byptr_register(x, p, gensym("nobox"));
  return x;
}

TEST_F(Jpatcher, MadeWithNoArgumentsHasTheDefaultsAndIsQueuedAtOnce) {
  t_jpatcher *p = patcher();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_defrect.x, 0);
  EXPECT_EQ(p->p_defrect.y, 0);
  EXPECT_EQ(p->p_defrect.width, 640);
  EXPECT_EQ(p->p_defrect.height, 480);
  EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
  EXPECT_EQ(object_attr_getlong(p, gensym("presentation")), 0);
  EXPECT_EQ(jpatcher_getnumviews(p), 0);
  EXPECT_EQ(p->p_importing, 0);
  EXPECT_EQ(p->p_oldformat, 0);
  EXPECT_EQ(gensym("#P")->s_thing, nullptr);  // the loading context ended
  EXPECT_NE(p->p_controller, nullptr);
  EXPECT_EQ(object_classname(p->p_controller), gensym("jpatchercontroller"));
  EXPECT_EQ(strncmp(p->p_patcherid->s_name, "pat-", 4), 0);
  EXPECT_EQ(p->p_classnamespace, gensym("box"));
  EXPECT_EQ(object_attr_getlong(p, gensym("dirty")), 0);

  // Queued: the pending queue gives it its load-bang.
  t_object *c = make_client(p);
  // The client was attached after the patcher was made and still hears loadbang_start, so the
  // load-bang waits in the queue and is not sent during creation.
  loadbang_dequeue();
  EXPECT_EQ(std::count(log().begin(), log().end(), "notify loadbang_start"), 1);
  object_detach_byptr(c, p);
  object_free(c);
}

TEST_F(Jpatcher, MadeFromADocumentTakesThePatchersAttributes) {
  t_dictionary *doc = dictionary_new(), *pd = dictionary_new();
  // A zero width and height leave the default size alone: 50 60 0 0 moves the rectangle to 50, 60
  // while the width stays 640.
  t_atom open[4] = {longatom(50), longatom(60), longatom(0), longatom(0)};
  t_atom grid[2] = {longatom(10), longatom(12)};
  dictionary_appendatoms(pd, gensym("openrect"), 4, open);
  dictionary_appendatoms(pd, gensym("gridsize"), 2, grid);
  dictionary_appendsym(pd, gensym("title"), gensym("from a document"));
  dictionary_appendlong(pd, gensym("enablehscroll"), 0);
  // From here pd belongs to doc, so the test frees doc alone.
  dictionary_appenddictionary(doc, gensym("patcher"), (t_object *)pd);
  t_atom arg;
  atom_setobj(&arg, doc);
  // A single object argument is taken as a document, whose settings are read from its "patcher"
  // entry.
  t_jpatcher *p = patcher(1, &arg);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_title, gensym("from a document"));
  EXPECT_EQ(p->p_gridsize[0], 10);
  EXPECT_EQ(p->p_gridsize[1], 12);
  EXPECT_EQ(p->p_defrect.x, 50);  // the fixed position replaces the default's
  EXPECT_EQ(p->p_defrect.y, 60);
  EXPECT_EQ(p->p_defrect.width, 640);
  EXPECT_EQ(p->p_enablehscroll, 0);
  EXPECT_EQ(p->p_oldformat, 0);
  EXPECT_EQ(p->p_locked, 1);
  EXPECT_EQ(jpatcher_getnumviews(p), 0);
  EXPECT_EQ(gensym("#P")->s_thing, nullptr);
  object_free(doc);
}

TEST_F(Jpatcher, LockedCannotBeChangedThroughItsAttribute) {
  t_jpatcher *p = patcher();
  object_attr_setlong(p, gensym("locked"), 0);
  EXPECT_EQ(p->p_locked, 1);
}

// Attribute arguments are attributes: no old-format numbers are read from
// them, and the patcher ends its loading at once.
TEST_F(Jpatcher, AttributeArgumentsSetTheirAttributesAndAreNoOldFormat) {
  // Reading the captured texts empties the capture, so the comparison at the end sees just what
  // was printed from here on.
  console_capture::console_texts();
  t_atom *av = nullptr;
  t_qor_int ac = 0;
  // Given a null array and a zero count, atom_setparse allocates the atoms itself, hence the
  // sysmem_freeptr once the patcher is made.
  atom_setparse(&ac, &av, "@defrect 10. 20. 300. 200. @presentation 0 @noedit 1");
  t_jpatcher *p = patcher((long)ac, av);
  sysmem_freeptr(av);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_defrect.x, 10);
  EXPECT_EQ(p->p_defrect.y, 20);
  EXPECT_EQ(p->p_defrect.width, 300);
  EXPECT_EQ(p->p_defrect.height, 200);
  EXPECT_EQ(p->p_noedit, 1);
  EXPECT_EQ(p->p_locked, 1);
  EXPECT_EQ(p->p_importing, 0);
  EXPECT_EQ(p->p_oldformat, 0);
  EXPECT_NE(gensym("#P")->s_thing, &p->p_ob);  // loading ended
  EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{});
}

// The first four numbers become x, y, width and height. This form leaves the patcher importing and
// bound to #P until it is sent pop, where the other forms finish loading within creation.
TEST_F(Jpatcher, OldFormatArgumentsSetTheRectangleAndWaitForPop) {
  t_atom av[6] = {longatom(10), longatom(20), longatom(300), longatom(200), longatom(0), longatom(1)};
  t_jpatcher *p = patcher(6, av);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_defrect.x, 10);
  EXPECT_EQ(p->p_defrect.y, 20);
  EXPECT_EQ(p->p_defrect.width, 300);
  EXPECT_EQ(p->p_defrect.height, 200);
  EXPECT_EQ(p->p_importing, 1);
  EXPECT_EQ(p->p_oldformat, 1);
  EXPECT_EQ(gensym("#P")->s_thing, &p->p_ob);  // still loading

  t_object *c = make_client(p);
  // Draining the queue here must deliver nothing, since a patcher is not queued while it is still
  // loading.
  loadbang_dequeue();
  EXPECT_EQ(std::count(log().begin(), log().end(), "notify loadbang_start"), 0);

  // Pop unbinds #P, clears p_importing and queues the load-bang, so the same drain that gave 0
  // above gives 1 below. While #P stays bound, the next patcher made would count as a subpatcher
  // of this one.
  object_method(p, gensym("pop"));
  EXPECT_EQ(gensym("#P")->s_thing, nullptr);
  EXPECT_EQ(p->p_importing, 0);
  loadbang_dequeue();
  EXPECT_EQ(std::count(log().begin(), log().end(), "notify loadbang_start"), 1);
  object_detach_byptr(c, p);
  object_free(c);
}

TEST_F(Jpatcher, FreeingFreesCordsBeforeBoxesAndBoxesFromTheHead) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  make_cord(p, a, b, "a-b");
  make_cord(p, b, c, "b-c");
  // New boxes go to the head of the list, so the order from the head is c, b, a, the reverse of
  // their creation.
  ASSERT_EQ(jpatcher_getfirstobject(p), &c->b_ob);
  // The names are copied now because the boxes are gone once the patcher is freed.
  std::vector<std::string> ids = {name_of(&c->b_ob), name_of(&b->b_ob), name_of(&a->b_ob)};
  log().clear();
  free_patcher(p);
  ASSERT_EQ(log().size(), 5u);
  EXPECT_EQ(log()[0].rfind("free ", 0), 0u);
  // Two cords and three boxes give five entries. The cords must come before the boxes, but their
  // order between themselves is left open, so both are accepted.
  EXPECT_TRUE((log()[0] == "free b-c" && log()[1] == "free a-b") || (log()[0] == "free a-b" && log()[1] == "free b-c"));
  EXPECT_EQ(log()[2], "free " + ids[0]);
  EXPECT_EQ(log()[3], "free " + ids[1]);
  EXPECT_EQ(log()[4], "free " + ids[2]);
}

TEST_F(Jpatcher, ListsLinkAtTheHeadAndUnlinkOnlyMembers) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p);
  EXPECT_EQ(jpatcher_getcount(p), 2);
  EXPECT_EQ(jpatcher_getfirstobject(p), &b->b_ob);
  EXPECT_EQ(jpatcher_getlastobject(p), &a->b_ob);
  EXPECT_EQ(object_attr_getlong(p, gensym("count")), 2);
  EXPECT_EQ(object_attr_getobj(p, gensym("firstobject")), &b->b_ob);

  t_jpatcher *other = patcher();
  t_jbox *stranger = make_box(other);
  // Both patchers hold boxes here, so a wrong unlink would show up in the counts: p must still
  // have 2, both in the foreground.
  jpatcher_unlinkbox(p, &stranger->b_ob);  // not a member: nothing changes
  EXPECT_EQ(jpatcher_getcount(p), 2);
  EXPECT_EQ(jpatcher_getfgcount(p), 2);
  EXPECT_EQ(jpatcher_getbgcount(p), 0);

  recview *v1 = make_view(p, "v1"), *v2 = make_view(p, "v2");
  // Views are kept in the order they were made, unlike boxes: v1 is first and v2 has index 1.
  EXPECT_EQ(jpatcher_getfirstview(p), &v1->ob);
  EXPECT_EQ(jpatcher_getnthview(p, 1), &v2->ob);
  free_view(v1);
  free_view(v2);
}

TEST_F(Jpatcher, BoxesAreFoundByIdThroughTheIndex) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p);
  ASSERT_NE(a->b_id, b->b_id);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, a->b_id), &a->b_ob);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, b->b_id), &b->b_ob);
  // The id is saved before the box is freed. Symbols are interned and outlive the box, so the
  // pointer can still be looked up.
  t_symbol *bid = b->b_id;
  object_free(b);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, bid), nullptr);

  // An id changed by the box code is stored again; the old one no longer finds it.
  t_symbol *old = a->b_id;
  // Writing b_id alone does not touch the index. The store call must both add the new id and drop
  // the entry under the old one, or the box would be found by two ids.
  a->b_id = gensym("obj-renamed");
  jpatcher_boxindex_store(p, a->b_id, &a->b_ob);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, gensym("obj-renamed")), &a->b_ob);
  EXPECT_EQ(jpatcher_getboxfromid(&p->p_ob, old), nullptr);
}

// The prototype is used up by the first top-level patcher made after it is set. A subpatcher
// copies from its parent those entries that carry the 0x200 flag: "inherited" has it and reaches
// sub, "plain" lacks it and stops at first.
TEST_F(Jpatcher, NextPrototypeGoesToOneTopLevelPatcherAndItsSubpatchersInheritFlaggedEntries) {
  t_hashtab *proto = hashtab_new(0);
  t_object *kept = (t_object *)hashtab_new(0), *plain = (t_object *)hashtab_new(0);
  // QOR_HOLD_REF keeps the table from freeing its values, so the test still owns kept and plain
  // and frees them itself at the end.
  hashtab_storeflags(proto, gensym("inherited"), kept, 0x200 | QOR_HOLD_REF);
  hashtab_storeflags(proto, gensym("plain"), plain, QOR_HOLD_REF);
  jpatcher_setobexprototype(proto);

  t_jpatcher *first = patcher();
  t_object *v = nullptr;
  EXPECT_EQ(object_obex_lookup(&first->p_ob, gensym("inherited"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, kept);
  EXPECT_EQ(object_obex_lookup(&first->p_ob, gensym("plain"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, plain);
  // Taking the prototype also clears the symbol that held it, which is why the second patcher
  // finds no "inherited" entry.
  EXPECT_EQ(gensym("##nextobexprototype##")->s_thing, nullptr);
  t_object *sched = nullptr;
  EXPECT_EQ(object_obex_lookup(&first->p_ob, gensym("#S"), &sched), QOR_ERR_NONE);  // its own scheduler
  EXPECT_NE(sched, nullptr);

  t_jpatcher *second = patcher();
  v = nullptr;
  EXPECT_NE(object_obex_lookup(&second->p_ob, gensym("inherited"), &v), QOR_ERR_NONE);

  // A subpatcher made while the first one loads.
  gensym("#P")->s_thing = &first->p_ob;
  t_jpatcher *sub = patcher();
  // #P was bound by hand to stand for a load in progress, so it is unbound by hand too; otherwise
  // later patchers would be made as subpatchers of first.
  gensym("#P")->s_thing = nullptr;
  v = nullptr;
  EXPECT_EQ(object_obex_lookup(&sub->p_ob, gensym("inherited"), &v), QOR_ERR_NONE);
  EXPECT_EQ(v, kept);
  EXPECT_NE(object_obex_lookup(&sub->p_ob, gensym("plain"), &v), QOR_ERR_NONE);

  // The patchers go first, the subpatcher before its parent, because their entries point to kept
  // and plain.
  free_patcher(sub);
  free_patcher(second);
  free_patcher(first);
  object_free(proto);
  object_free(kept);
  object_free(plain);
}

TEST_F(Jpatcher, DefaultGridSetterStoresOnlyValuesAboveOne) {
  // The default grid is shared by all patchers, so the starting value is read and not assumed.
  double x = 0, y = 0;
  jpatcher_getdefaultgridsize(&x, &y);
  // Each axis is judged by itself and the rows build on one another. In the first, 1 is not above
  // 1, so x keeps its starting value and y becomes 20. In the second, x becomes 30 and 0.5 is
  // refused, so y is still the 20 from the row before. Reordering the rows breaks the expected
  // values.
  struct {
    double sx, sy, wx, wy;
  } cases[] = {{1, 20, x, 20}, {30, 0.5, 30, 20}, {15, 15, 15, 15}};
  for (auto &c : cases) {
    jpatcher_setdefaultgridsize(c.sx, c.sy);
    double gx = 0, gy = 0;
    jpatcher_getdefaultgridsize(&gx, &gy);
    EXPECT_EQ(gx, c.wx);
    EXPECT_EQ(gy, c.wy);
  }
  // A patcher made now copies the default left by the last row.
  EXPECT_EQ(patcher()->p_gridsize[1], 15);
}

TEST_F(Jpatcher, AttributesNotifyTheViewsAndKeepTheirBounds) {
  t_jpatcher *p = patcher();
  recview *v = make_view(p, "v");
  t_atom av[2];
  atom_setsym(&av[0], gensym("my"));
  atom_setsym(&av[1], gensym("title"));
  // Several atoms are joined with a space into one title symbol.
  object_attr_setvalueof(p, gensym("title"), 2, av);
  EXPECT_EQ(p->p_title, gensym("my title"));

  t_atom red = longatom(1);
  object_attr_setvalueof(p, gensym("bgcolor"), 1, &red);  // missing values 0, alpha 1
  EXPECT_EQ(p->p_bgcolor.red, 1);
  EXPECT_EQ(p->p_bgcolor.green, 0);
  EXPECT_EQ(p->p_bgcolor.alpha, 1);
  // Each change sends the view one notice carrying the attribute's name. The exact comparison also
  // catches a doubled notice.
  EXPECT_EQ(log(), (std::vector<std::string>{"v patchernotify title patcher", "v patchernotify bgcolor patcher"}));

  log().clear();
  t_atom size;
  atom_setfloat(&size, 18.);
  object_attr_setvalueof(p, gensym("default_fontsize"), 1, &size);  // a "paint" attribute
  EXPECT_EQ(p->p_default_fontsize, 18.);
  EXPECT_EQ(log(), (std::vector<std::string>{"v patchernotify redraw patcher"}));

  std::string longtitle(600, 'x');
  atom_setsym(&av[0], gensym(longtitle.c_str()));
  object_attr_setvalueof(p, gensym("title"), 1, av);
  // A title is cut to 511 characters: the 600 given here lose their last 89.
  EXPECT_EQ(strlen(p->p_title->s_name), 511u);
  free_view(v);
}

TEST_F(Jpatcher, SymbolsAreTheKernelsOwn) {
  struct {
    t_symbol *var;
    const char *text;
  } cases[] = {{ps_jp_position, "position"}, {ps__set, "set"},          {ps_object, "object"},
               {ps_boxnotify, "boxnotify"},  {ps_varname_unset, "varname_unset"}, {ps_qorclass, "qorclass"}};
  // Symbols are interned, so equal pointers mean equal text. A mismatch would break code that
  // compares messages with these variables by pointer.
  for (auto &c : cases) EXPECT_EQ(c.var, gensym(c.text)) << c.text;
}

// A stand-in receiver for "qor" that records what it is sent.
struct receiver {
  t_object ob;
};

// Bound to "anything", so it receives messages the class has no method for, and logs the selector
// and arguments as one line, such as "fileformat JSON .json".
void receiver_anything(receiver *, t_symbol *s, long argc, t_atom *argv) {
  log().push_back(std::string(s->s_name) + " " + atoms_text(argc, argv));
}

TEST_F(Jpatcher, StartUpRunsOnceAndRegistersJsonWhenTheReceiverIsBound) {
  static t_class *c = [] {
    t_class *k = class_new("qorreceiverstandin", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, M(receiver_anything), "anything", A_GIMME, 0);
    return k;
  }();
  t_symbol *qor = gensym("qor");
  // The binding of "qor" is global to the process, so it is saved here and put back for whatever
  // runs after this test.
  t_object *saved = qor->s_thing;
  t_object *r = (t_object *)object_alloc(c);
  qor->s_thing = r;
  jpatcher_api_init();  // already ran: nothing
  EXPECT_TRUE(log().empty());
  // The formats are sent to whatever object "qor" is bound to at the time of the call, so the
  // receiver must be bound first.
  jpatcher_registerfileformats();
  EXPECT_EQ(log(), (std::vector<std::string>{"fileformat JSON .json"}));
  qor->s_thing = nullptr;
  jpatcher_registerfileformats();  // unbound: nothing, no harm
  EXPECT_EQ(log().size(), 1u);
  // Restored before the receiver is freed, so the symbol never points at a dead object.
  qor->s_thing = saved;
  object_free(r);
}

}  // namespace
}  // namespace patcher_test
