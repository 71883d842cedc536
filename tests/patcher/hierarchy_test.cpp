// Patcher hierarchy, names, file paths, global names and the dirty state.
#include "jpatcher_fixture.h"

#include "core/objects/hashtab.h"
#include "core/runtime/sysmem.h"
#include "patcher/controller.h"
#include "patcher/patcher_filewatch.h"
#include "patcher/patcher_hierarchy.h"

using namespace patcher_test;

namespace {

class HierarchyTest : public PatcherTest {
 protected:
  // Each call pushes one more group and removes none, so setting 0 leaves the older groups below
  // and only changes what is on top. The number is written after the push, so nothing done while
  // pushing can replace it.
  static void set_serial(t_jpatcher *p, t_qor_int serial) {
    // A stored transaction carrying that serial number on top of the undo stack.
    t_jundo *undo = ((t_jpatchercontroller *)p->p_controller)->c_undo;
    t_jundo_commandgroup *g = jundo_commandgroup_new("edit");
    jundo_pushcommand(undo, JUNDO_UNDOSTACK, g);
    g->g_serialnumber = serial;
  }
  // The views also hear other notices, such as "title" and "filepath"; only "dirty" is kept so
  // that it can be counted.
  static std::vector<std::string> dirty_notices(const std::vector<std::string> &seen) {
    std::vector<std::string> out;
    for (const std::string &s : seen)
      if (s == "dirty") out.push_back(s);
    return out;
  }
};

// An assoc that answers "parentpatcher" and "titleassoc".
struct assoc {
  t_object ob;
  // Only handed out, never owned: the class has no free method, so freeing the assoc leaves the
  // parent alone.
  t_object *parent;
};

// The parent is answered through the pointer and not as a return value.
void assoc_parentpatcher(assoc *x, t_object **out) { *out = x->parent; }
char *assoc_titleassoc(assoc *, t_jpatcher *) {
  // A new block on each call, of which the assoc keeps no copy. "hosted" with its end mark needs 7
  // of the 16 bytes.
  char *t = (char *)sysmem_newptr(16);
  snprintf(t, 16, "hosted");
  return t;
}

assoc *make_assoc(t_object *parent) {
  static t_class *c = [] {
    t_class *k = class_new("hierarchytest_assoc", nullptr, nullptr, sizeof(assoc), nullptr, 0);
    class_addmethod(k, M(assoc_parentpatcher), "parentpatcher", A_CANT, 0);
    class_addmethod(k, M(assoc_titleassoc), "titleassoc", A_CANT, 0);
    return k;
  }();
  assoc *a = (assoc *)object_alloc(c);
  a->parent = parent;
  return a;
}

TEST_F(HierarchyTest, ParentsTopAndContainment) {
  t_jpatcher *top = patcher();
  t_jpatcher *middle = make_subpatcher(top);
  t_jpatcher *inner = make_subpatcher(middle);
  EXPECT_EQ(jpatcher_getparentpatcher(inner), middle);
  EXPECT_EQ(jpatcher_gettoppatcher(inner), top);
  EXPECT_EQ(jpatcher_getparentpatcher(top), nullptr);
  EXPECT_EQ(object_attr_getobj(inner, gensym("toppatcher")), top);
  // This is the class of the patcher one level up and not of the box that holds inner.
  EXPECT_EQ(object_attr_getsym(inner, gensym("parentclass")), gensym("jpatcher"));

  t_symbol *holder = gensym("holderbox");
  EXPECT_EQ(jpatcher_containedwithin(inner, holder, 1), 1);
  // Neither call finds a match, for different reasons: inner sits in boxes of another class, and
  // top sits in no box at all.
  EXPECT_EQ(jpatcher_containedwithin(inner, gensym("bpatcher"), 0), 0);
  EXPECT_EQ(jpatcher_containedwithin(top, holder, 0), 0);

  // A hosted top-level patcher climbs through its assoc.
  t_jpatcher *hosted = patcher();
  // hosted has no parent of its own. Through the assoc it climbs to inner, then middle, then top,
  // so the top patcher is found across the link.
  assoc *a = make_assoc(&inner->p_ob);
  hosted->p_assoc = &a->ob;
  EXPECT_EQ(jpatcher_getparentpatcher(hosted), inner);
  EXPECT_EQ(jpatcher_gettoppatcher(hosted), top);
  EXPECT_EQ(jpatcher_getfulltitle(hosted), gensym("hosted"));
  // The link is cut before the assoc is freed, or later questions to hosted would go to a dead
  // object.
  hosted->p_assoc = nullptr;
  object_free(a);
}

TEST_F(HierarchyTest, UpdateDirtyStopsAfterTheFirstPatcherWithAFile) {
  t_jpatcher *top = patcher();
  t_jpatcher *middle = make_subpatcher(top);
  t_jpatcher *inner = make_subpatcher(middle);
  middle->p_path = -3;  // loaded from an abstraction file
  std::vector<std::string> seen_top, seen_middle, seen_inner;
  make_notice_view(top, "patchernotify", &seen_top);
  make_notice_view(middle, "patchernotify", &seen_middle);
  make_notice_view(inner, "patchernotify", &seen_inner);
  // The notice climbs from inner to middle and ends there, because middle has a file of its own.
  // top, which only contains that file's patcher, hears nothing.
  jpatcher_updatedirty(inner);
  tick();
  EXPECT_EQ(dirty_notices(seen_inner).size(), 1u);
  EXPECT_EQ(dirty_notices(seen_middle).size(), 1u);
  EXPECT_TRUE(dirty_notices(seen_top).empty());
  middle->p_path = 0;
  // The views write into the local vectors above, so they must be unlinked before those vectors go
  // out of scope.
  for (t_jpatcher *p : {top, middle, inner}) jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(HierarchyTest, DirtyFollowsTheControllerSerial) {
  t_jpatcher *top = patcher();
  // Neither patcher on the way down has a file, so a change in the lower one counts as a change to
  // top.
  t_jpatcher *embedded = make_subpatcher(make_subpatcher(top));
  t_jpatcher *abstraction = make_subpatcher(top);
  // With a path of its own, a change inside it belongs to its own file and leaves top unchanged.
  abstraction->p_path = -3;
  EXPECT_EQ(jpatcher_getdirty(top), 0);

  struct row {
    const char *what;
    t_jpatcher *changed;
    t_qor_int want;
  };
  for (const row &r : {row{"top itself", top, 1}, row{"embedded two levels down", embedded, 1},
                       row{"inside an abstraction", abstraction, 0}}) {
    SCOPED_TRACE(r.what);
    set_serial(r.changed, 7);
    EXPECT_EQ(jpatcher_getdirty(top), r.want);
    EXPECT_EQ(object_attr_getlong(top, gensym("dirty")), r.want);
    // Back to 0 so that the next row isn't dirty because of this one.
    set_serial(r.changed, 0);
  }

  // "dirty" and "clean" change nothing, nor does setting the attribute.
  typedmess(&top->p_ob, gensym("dirty"), 0, nullptr);
  object_attr_setlong(top, gensym("dirty"), 1);
  EXPECT_EQ(jpatcher_getdirty(top), 0);
  // A real change this time, so that "clean" has something it could wrongly wipe out; the patcher
  // stays dirty.
  set_serial(top, 2);
  typedmess(&top->p_ob, gensym("clean"), 0, nullptr);
  EXPECT_EQ(jpatcher_getdirty(top), 1);

  // A patcher that cannot be saved, or came from a collective, is never dirty.
  top->p_cansave = 0;
  EXPECT_EQ(jpatcher_getdirty(top), 0);
  top->p_cansave = 1;
  // Never filled in: only its address matters here. The pointer must be cleared again before this
  // local object goes away.
  t_object coll;
  top->p_collective = &coll;
  EXPECT_EQ(jpatcher_getdirty(top), 0);
  top->p_collective = nullptr;
  set_serial(top, 0);
  abstraction->p_path = 0;
}

TEST_F(HierarchyTest, TitlesAndNames) {
  t_jpatcher *p = patcher();
  struct row {
    const char *title, *name, *want;
    t_qor_int isexplicit;
  };
  // A title wins over the name, and only a title counts as explicit; a name used in its place
  // answers 0. With neither, the window title is empty.
  for (const row &r : {row{"Mixer", "mix", "Mixer", 1}, row{"", "mix", "mix", 0}, row{"", "", "", 0}}) {
    object_method(p, gensym("settitle"), gensym(r.title));
    object_method(p, gensym("setname"), gensym(r.name));
    t_qor_int isexplicit = -1;
    EXPECT_EQ(jpatcher_get_windowtitle(p, &isexplicit), gensym(r.want)) << r.title << "/" << r.name;
    EXPECT_EQ(isexplicit, r.isexplicit);
    EXPECT_EQ(jpatcher_getfulltitle(p), gensym(r.want));
    EXPECT_EQ(jpatcher_getfilename(p), gensym(r.title));  // no file: the title
  }
  t_atom av[2];
  atom_setsym(&av[0], gensym("synth"));
  atom_setlong(&av[1], 2);
  // The arguments of "patcher" are joined with a space to form the name, symbol and number alike.
  typedmess(&p->p_ob, gensym("patcher"), 2, av);
  EXPECT_EQ(object_method(p, gensym("getname")), gensym("synth 2"));
  char buf[512];
  jpatcher_helpname(p, buf);
  EXPECT_STREQ(buf, "synth 2");
  // With no name left, the help name falls back to the word "patcher" instead of an empty string.
  object_method(p, gensym("setname"), gensym(""));
  jpatcher_helpname(p, buf);
  EXPECT_STREQ(buf, "patcher");
}

TEST_F(HierarchyTest, HelpNameOfASubpatcherWithoutHelpFile) {
  t_jpatcher *top = patcher();
  t_jpatcher *sub = make_subpatcher(top);
  // The name looks like a file, but no such help file is found, so the class of the holding box
  // answers instead.
  object_method(sub, gensym("setname"), gensym("nohelpfileforthis.qorpat"));
  char buf[512];
  jpatcher_helpname(sub, buf);
  EXPECT_STREQ(buf, "holderbox");  // the class of its box
}

TEST_F(HierarchyTest, FileTypesFromTheClassNamespace) {
  t_jpatcher *p = patcher();
  struct row {
    const char *ns, *type;
  };
  for (const row &r : {row{"box", "JSON"}, row{"dsp.bwave", "bDSP"}, row{"gen.k", "kGEN"}}) {
    p->p_classnamespace = gensym(r.ns);
    EXPECT_EQ(jpatcher_getfiletype(p), gensym(r.type)) << r.ns;
  }
  p->p_classnamespace = gensym("box");
  // The same type as a number: the four characters of "JSON" with the first in the highest byte,
  // so J gives 0x4A.
  EXPECT_EQ(jpatcher_filetype(p), (t_qor_uint)0x4A534F4E);
}

TEST_F(HierarchyTest, FileNameSetsNameAndNoticesWithoutAFolderOfThePathTable) {
  t_jpatcher *p = patcher();
  std::vector<std::string> seen;
  make_notice_view(p, "patchernotify", &seen);
  // Neither value names a folder of the path table, so the path name stays empty and the file path
  // is the bare file name in both rounds.
  for (t_qor_int path : {(t_qor_int)0, (t_qor_int)3}) {
    // Emptied so that the second round must produce its own notices and can't pass on those of the
    // first.
    seen.clear();
    jpatcher_filename(p, gensym("drums.qorpat"), path);
    tick();
    EXPECT_EQ(p->p_name, gensym("drums"));
    EXPECT_EQ(p->p_filename, gensym("drums.qorpat"));
    EXPECT_EQ(jpatcher_getpathname(p), gensym(""));
    EXPECT_EQ(jpatcher_getfilepath(p), gensym("drums.qorpat"));
    EXPECT_EQ(p->p_filewatcherclient, nullptr);  // watched only in a path-table folder
    EXPECT_NE(std::find(seen.begin(), seen.end(), "filepath"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "title"), seen.end());
  }
  // An old-format patcher keeps the name in its old-format file name.
  t_jpatcher *old = patcher();
  old->p_oldformat = 1;
  jpatcher_filename(old, gensym("legacy.txt"), 0);
  EXPECT_EQ(old->p_name, gensym("legacy"));
  EXPECT_EQ(old->p_oldfilename, gensym("legacy.txt"));
  // The ordinary file name stays empty, so the two name fields are never both set for an
  // old-format patcher here.
  EXPECT_EQ(old->p_filename, gensym(""));
  char ext[16];
  object_method(p, gensym("extension"), ext, (t_qor_int)sizeof ext);
  EXPECT_STREQ(ext, ".qorpat");
  // ".qorpat" has 7 characters and needs 8 bytes with its end mark. A buffer said to be 7 bytes
  // gets an empty string, not a shortened extension.
  object_method(p, gensym("extension"), ext, (t_qor_int)7);
  EXPECT_STREQ(ext, "");
  // The view writes into the local vector, which is gone when the test returns.
  jpatcher_unlinkview(p, jpatcher_getfirstview(p));
}

TEST_F(HierarchyTest, OpenOriginalWithoutAFileAnswersMinusOne) {
  t_jpatcher *p = patcher();
  // object_method answers a pointer-sized value, so the error code is taken back through an
  // integer of that size.
  EXPECT_EQ((t_qor_err)(intptr_t)object_method(p, gensym("openoriginal")), QOR_ERR_GENERIC);
}

TEST_F(HierarchyTest, GlobalNamesAreUniqueAndLeaveWithThePatcher) {
  t_jpatcher *a = patcher();
  t_jpatcher *b = patcher();
  EXPECT_EQ(object_attr_setsym(a, gensym("globalpatchername"), gensym("hq")), QOR_ERR_NONE);
  object_attr_setsym(b, gensym("globalpatchername"), gensym("hq"));
  EXPECT_EQ(a->p_globalpatchername, gensym("hq"));
  // The name is already taken by a, so b gets a numbered one instead of an error and is found
  // under it.
  EXPECT_EQ(b->p_globalpatchername, gensym("hq[1]"));
  EXPECT_EQ(jpatcher_findglobalpatchername(gensym("hq[1]")), b);
  free_patcher(a);
  // Freeing a also removes its entry; otherwise the lookup would answer a dead patcher. b keeps
  // "hq[1]" and doesn't move up to the free name.
  EXPECT_EQ(jpatcher_findglobalpatchername(gensym("hq")), nullptr);
  jpatcher_setglobalpatchername(b, gensym(""));
  EXPECT_EQ(jpatcher_findglobalpatchername(gensym("hq[1]")), nullptr);
  // The id is separate from the global name, so b is still found by it after its name has been
  // taken away.
  EXPECT_EQ(jpatcher_getpatcherfromid(jpatcher_getpatcherid(b)), b);
}

TEST_F(HierarchyTest, SmallQueries) {
  t_jpatcher *top = patcher();
  t_jpatcher *sub = make_subpatcher(top);
  // "getparent" answers null even for a patcher that has a parent; "getvnewobjparent" is the
  // message that gives it.
  EXPECT_EQ(object_method(sub, gensym("getparent")), nullptr);
  EXPECT_EQ(object_method(sub, gensym("getvnewobjparent")), top);
  // Index 0 stands for the patcher itself, and 1 is past the end and answers null.
  EXPECT_EQ(object_method(top, gensym("subpatcher"), (t_qor_int)0, nullptr), top);
  EXPECT_EQ(object_method(top, gensym("subpatcher"), (t_qor_int)1, nullptr), nullptr);
  object_method(top, gensym("setcompiledflag"), (t_qor_int)1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(top, gensym("getcompiledflag")), 1);
  // Only its address is stored and compared. It lives on the stack, so p_assoc is cleared before
  // the test returns.
  t_object other;
  object_method(top, gensym("setassoc"), &other);
  EXPECT_EQ(object_method(top, gensym("getassoc")), &other);
  top->p_assoc = nullptr;
}

}  // namespace
