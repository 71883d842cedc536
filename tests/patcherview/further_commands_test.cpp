// The view's further commands, bound to nothing in this edition: zoom and
// help-like enable rows, the initial position as the owner allows it, and
// "Send Message", whose text reaches the selected boxes only.
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/path.h"
#include "core/objects/attr.h"
#include "core/objects/command_table.h"
#include "core/objects/obex.h"

#include "internals/builtin_table.h"
#include "internals/internals_init.h"
#include "patcher/controller.h"
#include "patcherview/patcherview_commands.h"
#include "patcherview/patcherview_hooks.h"
#include "ui/jmenu.h"
#include "ui/menu_enumerate.h"
#include "view_fixture.h"
#include "patcher_entry_json.h"

namespace view_test {
namespace {

// An owner answering "cansizeopenrect" with its two flags.
struct sizeowner {
  // The object header is the first member, so the t_object pointer that object_alloc returns can
  // be cast to the struct, and &owner->ob can stand as the view's owner.
  t_object ob;
  t_qor_int size, rect;
};
// The answer goes out through the two pointers, not as a return value. The method is added as
// A_CANT, so it takes these raw C arguments instead of atoms.
void sizeowner_cansizeopenrect(sizeowner *x, t_qor_int *size, t_qor_int *rect) {
  *size = x->size;
  *rect = x->rect;
}
// The class is made once, by the static's initialiser on the first call, and later calls reuse it.
// It has no constructor and is never registered, so the object is allocated directly and its flags
// are set by hand. The caller frees the object.
sizeowner *make_sizeowner(t_qor_int size, t_qor_int rect) {
  static t_class *c = [] {
    t_class *k = class_new("view_test_sizeowner", nullptr, nullptr, sizeof(sizeowner), nullptr, 0);
    class_addmethod(k, QOR_METHOD(sizeowner_cansizeopenrect), "cansizeopenrect", A_CANT, 0);
    return k;
  }();
  auto *x = (sizeowner *)object_alloc(c);
  x->size = size, x->rect = rect;
  return x;
}

// A stand-in for the window that lets a view be edited: only its class name counts.
t_object *window_standin() {
  static t_class *c = class_new("jwind", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  return (t_object *)object_alloc(c);
}

// A box that logs every message it gets, and a receiver doing the same.
struct logbox {
  t_jbox b;
  std::vector<std::string> *log;
};
// Every logbox writes here, so the number of entries tells how many boxes were reached. Tests
// clear it before each send whose result they compare.
std::vector<std::string> g_log;
// Rebuilds the message as one line: the selector, then each atom after a space. Symbols and
// integers are written out and any other type becomes "?". The selector go with the integer 2
// gives "go 2"; a semicolon that arrives as a symbol stays in the line as a word.
void logbox_anything(logbox *, t_symbol *s, long ac, t_atom *av) {
  std::string line = s->s_name;
  for (long i = 0; i < ac; i++) {
    line += " ";
    if (atom_gettype(av + i) == A_SYM) line += atom_getsym(av + i)->s_name;
    else if (atom_gettype(av + i) == A_INT) line += std::to_string((long)atom_getlong(av + i));
    else line += "?";
  }
  g_log.push_back(line);
}
// The class is looked up in the "box" namespace under the name the box was asked for, so
// logbox_class() must have registered it first. jbox_new has to come before jbox_ready, and
// b_firstin points at the box itself because the box is its own message receiver.
void *logbox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (logbox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}
void logbox_free(logbox *x) { jbox_free(&x->b); }
// Registers the class in the "box" namespace, where logbox_new and object_new_typed look for it.
// The static makes this happen once, however often the function is called.
void logbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("view_test_logbox", QOR_METHOD(logbox_new), QOR_METHOD(logbox_free), sizeof(logbox),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    // "anything" takes the selectors for which the class has no method of its own, so words typed
    // in the dialog, such as go or set, arrive here with their selector intact.
    class_addmethod(k, QOR_METHOD(logbox_anything), "anything", A_GIMME, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  (void)c;
}

// An object that a patcher keeps in its extension (a builder, a parameter
// hub, the mixer's owner): it logs what it is sent and, as the mixer's
// owner, the view it was given for the time of the call.
struct helper {
  t_object ob;
  void *obex;
  // Written from outside through the "activeview" attribute and read by the mute functions, which
  // log whether it was set at the moment they ran.
  t_object *activeview;
  std::vector<std::string> *log;
  // The answer of both enable functions. It doesn't hold back the commands: helper_build and
  // helper_mute log their call whatever its value.
  t_qor_int enabled;
};
void helper_note(helper *x, const std::string &what) { x->log->push_back(what); }
void helper_build(helper *x, t_object *patcher) { helper_note(x, patcher ? "build with patcher" : "build"); }
t_qor_int helper_build_enable(helper *x, t_object *patcher) {
  helper_note(x, patcher ? "build_enable with patcher" : "build_enable");
  return x->enabled;
}
void helper_show_window(helper *x) { helper_note(x, "show_window"); }
// Logs the selector it was called with and whether a view is set, for example "mute in a view". It
// leaves the result atom alone, so callers must not read it afterwards.
t_qor_err helper_mute(helper *x, t_symbol *s, t_qor_int, t_atom *, t_atom *) {
  helper_note(x, std::string(s->s_name) + (x->activeview ? " in a view" : " without view"));
  return QOR_ERR_NONE;
}
t_qor_int helper_mute_enable(helper *x, t_symbol *) {
  helper_note(x, x->activeview ? "enable in a view" : "enable without view");
  return x->enabled;
}
// The log belongs to the caller and must outlive the helper, which only keeps the pointer. One log
// can serve several helpers, and it then shows the order of calls across them.
helper *make_helper(std::vector<std::string> *log, t_qor_int enabled) {
  static t_class *c = [] {
    t_class *k = class_new("view_test_helper", nullptr, nullptr, sizeof(helper), nullptr, 0);
    class_obexoffset_set(k, offsetof(helper, obex));
    // The attribute has no accessors, so setting it by name writes straight into the field at this
    // offset. That lets a test read the field directly to see what the view left there.
    class_addattr(k, attr_offset_new("activeview", gensym("object"), 0, nullptr, nullptr, offsetof(helper, activeview)));
    class_addmethod(k, QOR_METHOD(helper_build), "build", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(helper_build_enable), "build_enable", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(helper_show_window), "show_window", A_CANT, 0);
    // Binds the handler and its enable function together under one name. The other messages are
    // plain A_CANT methods, with "build_enable" as a separate message beside "build".
    class_addcommand(k, QOR_METHOD(helper_mute), QOR_METHOD(helper_mute_enable), nullptr, "mute");
    return k;
  }();
  auto *x = (helper *)object_alloc(c);
  x->log = log;
  x->enabled = enabled;
  return x;
}

class FurtherCommands : public ViewTest {
 protected:
  // This hides the base class's static function of the same name, so the base's setup must be
  // called explicitly. It runs first, before the tables and the test's box class are added.
  static void SetUpTestSuite() {
    ViewTest::SetUpTestSuite();
    builtin_table_bind();
    internals_initclass();
    logbox_class();
  }
  // The view goes before the base class tears down the rest of the fixture. A test that frees its
  // view itself must set v_ to null, or the view would be freed twice here.
  void TearDown() override {
    if (v_) object_free(v_);
    ViewTest::TearDown();
  }
  t_patcherview *view() { return (t_patcherview *)v_; }
  // Replaces the selection; an empty list just clears it. The selection holds components, not
  // boxes, so the view must exist before this is called.
  void select(std::vector<t_object *> boxes) {
    PatcherComponent &s = surface(v_);
    s.boxSelection.deselectAll();
    for (t_object *b : boxes) s.boxSelection.addToSelection(s.boxComponentFromBox(b));
  }
  // A menu showing the command, for its item text.
  t_jm *menu_for(const char *name, const char *label) {
    // A command that is already known is reused with the text it has; label counts only when a new
    // command has to be made. The command is the menu's first item, which is why tests read its
    // text at index 1. The caller frees the menu.
    t_jcommand *c = jcommand_lookup(gensym(name));
    if (!c) c = jcommand_new(gensym(name), gensym(label), gensym("window"));
    t_jm *m = jm_new("Test");
    jmenu_add(m, c);
    return m;
  }
  // Starting with a count of zero and a null pointer makes the attribute getter supply the atoms,
  // which are freed here after copying. If the attribute can't be read, the result is an empty
  // vector, which differs from an open rectangle of four zeros.
  std::vector<double> openrect() {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(&p_->p_ob, gensym("openrect"), &ac, &av) == QOR_ERR_NONE)
      for (t_qor_int i = 0; i < ac; i++) out.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return out;
  }
  double devicewidth() { return object_attr_getfloat(&p_->p_ob, gensym("devicewidth")); }
  t_object *v_ = nullptr;
};

TEST_F(FurtherCommands, ZoomItemsFollowTheZoomFactor) {
  v_ = make_unlocked_view();
  // The rows take both ends of the zoom range and points inside it. At 0.1 zooming out is off and
  // at 10 zooming in is off, while 0.25 and 9.5 still allow both. The 100 percent item is off only
  // at a zoom of 1.
  const struct {
    double zoom;
    t_qor_int in, out, hundred;
  } rows[] = {{0.1, 1, 0, 1}, {0.25, 1, 1, 1}, {1, 1, 1, 0}, {9.5, 1, 1, 1}, {10, 0, 1, 1}};
  for (const auto &r : rows) {
    patcherview_set_zoomfactor(v_, r.zoom);
    EXPECT_EQ(patcherview_zoomin_enable(view(), gensym("zoomin")), r.in) << r.zoom;
    EXPECT_EQ(patcherview_zoomout_enable(view(), gensym("zoomout")), r.out) << r.zoom;
    EXPECT_EQ(patcherview_showat100percent_enable(view(), gensym("showat100percent")), r.hundred) << r.zoom;
  }
}

TEST_F(FurtherCommands, HelpItemsOpenTheNamedObjectOrActOnTheSelectedOne) {
  t_jm *menu = menu_for("help", "Help");
  t_object *plus = test_json::objectbox(p_, "+ 1", "10,10,80,22");
  t_object *empty = test_json::objectbox(p_, "", "10,100,80,22");
  v_ = make_unlocked_view();
  // Asking an enable function also rewrites the command's item text, so each text check must
  // follow the enable call it belongs to. With nothing selected the item is off and reads plain
  // "Help"; with the box "+ 1" selected the name is its first word, giving "Open + Help".
  EXPECT_EQ(patcherview_help_enable(view(), gensym("help")), 0);
  EXPECT_STREQ(jm_gettext(menu, 1), "Help");
  select({plus});
  EXPECT_EQ(patcherview_help_enable(view(), gensym("help")), 1);
  EXPECT_STREQ(jm_gettext(menu, 1), "Open + Help");
  // Outside the "box" namespace the help name is the box text's first word:
  // an empty box has none, and only the help item stays on.
  object_attr_setsym(&p_->p_ob, gensym("classnamespace"), gensym("view_test_space"));
  select({empty});
  EXPECT_EQ(patcherview_help_enable(view(), gensym("help")), 1);
  EXPECT_STREQ(jm_gettext(menu, 1), "Help on Selected Object");
  // menu_for uses its label only for a command it has to create, so a name peculiar to this test
  // gets an item that starts out as "Reference".
  t_jm *reference = menu_for("cmdtest_reference", "Reference");
  EXPECT_EQ(patcherview_reference_enable(view(), gensym("cmdtest_reference")), 0);
  EXPECT_STREQ(jm_gettext(reference, 1), "Reference");
  object_attr_setsym(&p_->p_ob, gensym("classnamespace"), gensym("box"));
  object_free(reference);
  object_free(menu);
}

TEST_F(FurtherCommands, EncapsulationItemsNeedTheRightSelection) {
  t_object *metro = test_json::objectbox(p_, "+ 1", "10,10,80,22");
  t_object *sub = test_json::objectbox(p_, "p", "10,100,80,22");
  v_ = make_unlocked_view();
  // Any selection of at least one box can be encapsulated. De-encapsulating needs exactly one
  // selected box, and that box must be the "p" one: adding the "+ 1" box to it turns the item off
  // again.
  const struct {
    std::vector<t_object *> selected;
    t_qor_int encapsulate, deencapsulate;
  } rows[] = {{{}, 0, 0}, {{metro}, 1, 0}, {{sub}, 1, 1}, {{metro, sub}, 1, 0}};
  for (const auto &r : rows) {
    select(r.selected);
    EXPECT_EQ(patcherview_encapsulate_enable(view(), gensym("encapsulate")), r.encapsulate) << r.selected.size();
    EXPECT_EQ(patcherview_deencapsulate_enable(view(), gensym("deencapsulate")), r.deencapsulate)
        << r.selected.size();
  }
}

TEST_F(FurtherCommands, TheInitialPositionFollowsTheOwnersTwoFlags) {
  t_jm *define = menu_for("defineinitialposition", "Define Initial Position");
  t_jm *clear = menu_for("clearinitialposition", "Clear Initial Position");
  menu_for("definedevicewidth", "Define Device Width");
  menu_for("cleardevicewidth", "Clear Device Width");
  // The view's own rectangle is (X, Y, W, H); the patcher's open rectangle was 5 5 111 5.
  constexpr double W = -1, X = -2, Y = -3, H = -4;
  // The size flag picks the width: the view's own when 1, the old open rectangle's 111 when 0. The
  // rect flag picks where the result goes: 1 stores the whole rectangle, 0 stores just the device
  // width and leaves the open rectangle at zeros. So flags 0 and 1 give x, y, 111, height, while 0
  // and 0 give a device width of 111.
  const struct {
    t_qor_int size, rect;
    std::vector<double> open;
    double width;
    const char *definetext, *cleartext;
  } rows[] = {
      {1, 1, {X, Y, W, H}, 0, "Define Initial Position", "Clear Initial Position"},
      {0, 1, {X, Y, 111, H}, 0, "Define Initial Position", "Clear Initial Position"},
      {1, 0, {0, 0, 0, 0}, W, "Define Device Width", "Clear Device Width"},
      {0, 0, {0, 0, 0, 0}, 111, "Define Device Width", "Clear Device Width"},
  };
  t_object *window = window_standin();
  for (const auto &r : rows) {
    // Each row starts again from 5 5 111 5, since the undo at the end of the previous row leaves
    // that row's defined rectangle in the patcher.
    t_atom old[4];
    for (int i = 0; i < 4; i++) atom_setfloat(&old[i], i == 2 ? 111 : 5);
    object_attr_setvalueof(&p_->p_ob, gensym("openrect"), 4, old);
    sizeowner *owner = make_sizeowner(r.size, r.rect);
    v_ = make_unlocked_view();
    view()->v_owner = &owner->ob;
    view()->v_holder = window;
    t_rect rect{};
    patcherview_get_rect(v_, &rect);
    auto value = [&](double v) { return v == W ? rect.width : v == X ? rect.x : v == Y ? rect.y : v == H ? rect.height : v; };
    std::vector<double> open;
    for (double v : r.open) open.push_back(value(v));
    patcherview_defineinitialposition(view(), gensym("defineinitialposition"), 0, nullptr, nullptr);
    EXPECT_EQ(openrect(), open) << r.size << r.rect;
    EXPECT_EQ(devicewidth(), value(r.width)) << r.size << r.rect;
    // Both enable functions are called for their effect on the item texts; their return values are
    // not of interest here. The owner's rect flag decides whether the texts speak of the position
    // or of the device width.
    patcherview_defineinitialposition_enable(view(), gensym("defineinitialposition"));
    patcherview_clearinitialposition_enable(view(), gensym("clearinitialposition"));
    EXPECT_STREQ(jm_gettext(define, 1), r.definetext);
    EXPECT_STREQ(jm_gettext(clear, 1), r.cleartext);
    patcherview_clearinitialposition(view(), gensym("clearinitialposition"), 0, nullptr, nullptr);
    EXPECT_EQ(openrect(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(devicewidth(), 0);
    // The definition and the clearing are one undoable step each.
    auto *c = (t_jpatchercontroller *)jpatcher_get_controller(&p_->p_ob);
    // One undo must bring back the defined rectangle. In the first row the values go from the
    // view's rectangle to four zeros and back; a clearing recorded in several steps would come
    // back only in part.
    jpatchercontroller_undo(c);
    EXPECT_EQ(openrect(), open);
    view()->v_holder = nullptr;
    object_free(v_);
    v_ = nullptr;
    object_free(owner);
  }
  object_free(window);
  object_free(define);
  object_free(clear);
}

// The Send Message dialog: it remembers its label and answers g_typed.
std::string g_label, g_typed = "go 2";
// Stands in for the editor window and returns at once, as if the text had been typed and accepted.
// The buffer is allocated with room for the closing zero and handed to the caller; nothing in the
// test frees it.
t_qor_int typed_into_editor(t_object *, t_object *, const char *label, const char *, t_qor_int, char **text) {
  g_label = label;
  *text = (char *)sysmem_newptr((t_qor_size)g_typed.size() + 1);
  std::snprintf(*text, g_typed.size() + 1, "%s", g_typed.c_str());
  return 0;
}

TEST_F(FurtherCommands, TheSendMessageDialogNamesTheSelectionAndSendsWhatIsTypedToItOnly) {
  // Makes a logbox in the test's patcher from attribute text. The two atoms are the patcher and
  // the dictionary, which logbox_new passes on to jbox_new; the dictionary still belongs to the
  // lambda and is freed once the box is made.
  auto make = [&](const char *rect) {
    t_dictionary *d = dictionary_fromtext(rect);
    t_atom a[2];
    atom_setobj(&a[0], p_);
    atom_setobj(&a[1], d);
    auto *b = (t_object *)object_new_typed(gensym("box"), gensym("view_test_logbox"), 2, a);
    object_free(d);
    return b;
  };
  t_object *one = make("@patching_rect 10 10 40 20");
  t_object *two = make("@patching_rect 10 60 40 20");
  v_ = make_unlocked_view();
  // The hooks are shared by the whole process. The copy keeps all of them, one field is replaced,
  // and the saved set is put back at the end so that later tests don't get the typed answer.
  const t_qor_patcherviewhooks saved = *qor_patcherviewhooks();
  t_qor_patcherviewhooks hooks = saved;
  hooks.boxeditorwindow = typed_into_editor;
  qor_setpatcherviewhooks(&hooks);
  g_log.clear();
  g_label.clear();
  patcherview_sendmessage(view(), gensym("sendmessage"), 0, nullptr, nullptr);
  EXPECT_TRUE(g_log.empty() && g_label.empty()) << "nothing selected, no dialog";
  select({one, two});
  patcherview_sendmessage(view(), gensym("sendmessage"), 0, nullptr, nullptr);
  // Only the end of the label is compared, so its opening words are left open. Two boxes are named
  // by their count, a single box by its class.
  EXPECT_EQ(g_label.substr(g_label.size() - std::string(" 2 Objects").size()), " 2 Objects");
  EXPECT_EQ(g_log, (std::vector<std::string>{"go 2", "go 2"}));
  select({one});
  g_log.clear();
  patcherview_sendmessage(view(), gensym("sendmessage"), 0, nullptr, nullptr);
  EXPECT_EQ(g_label.substr(g_label.size() - std::string(" view_test_logbox").size()), " view_test_logbox");
  EXPECT_EQ(g_log, (std::vector<std::string>{"go 2"}));
  // A semicolon names no other receiver: the whole text goes to the boxes.
  t_object *elsewhere = make("@patching_rect 10 110 40 20");
  t_symbol *name = gensym("view_test_sendmessage_elsewhere");
  // Binding the symbol gives the name after the semicolon a real receiver. That receiver is a
  // logbox too, so anything sent to it would add an entry to g_log beyond the two expected ones.
  name->s_thing = jbox_get_object(elsewhere);
  g_typed = "set 3 ; view_test_sendmessage_elsewhere 7";
  select({one, two});
  g_log.clear();
  patcherview_sendmessage(view(), gensym("sendmessage"), 0, nullptr, nullptr);
  name->s_thing = nullptr;
  g_typed = "go 2";
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 3 ; view_test_sendmessage_elsewhere 7",
                                             "set 3 ; view_test_sendmessage_elsewhere 7"}));
  qor_setpatcherviewhooks(&saved);
}

// The patcher's builder, its parameter hub and the mixer's owner each get
// the command from the view; without them the items are off.
TEST_F(FurtherCommands, CommandsForThePatchersBuilderHubAndMixerOwner) {
  v_ = make_unlocked_view();
  EXPECT_EQ(patcherview_build_enable(view(), gensym("build")), 0);
  EXPECT_EQ(patcherview_showparameters_enable(view(), gensym("showparameters")), 0);
  EXPECT_EQ(patcherview_mixerpatcherowner_enable(view(), gensym("mute")), 0);
  patcherview_build(view(), gensym("build"), 0, nullptr, nullptr);  // no builder: nothing breaks
  std::vector<std::string> log;
  for (t_qor_int enabled : {0, 1}) {
    log.clear();
    helper *builder = make_helper(&log, enabled), *hub = make_helper(&log, enabled), *mixer = make_helper(&log, enabled);
    object_obex_store(p_, gensym("build"), &builder->ob);
    object_obex_store(p_, gensym("_parameter_hub"), &hub->ob);
    object_obex_store(p_, gensym("##mixerpatcherowner##"), &mixer->ob);
    EXPECT_EQ(patcherview_build_enable(view(), gensym("build")), enabled);
    patcherview_build(view(), gensym("build"), 0, nullptr, nullptr);
    // The hub's item is on whenever a hub is stored, even with enabled at 0. The hub isn't asked
    // either: the log holds no enable entry for it, only "show_window".
    EXPECT_EQ(patcherview_showparameters_enable(view(), gensym("showparameters")), 1);
    patcherview_showparameters(view(), gensym("showparameters"), 0, nullptr, nullptr);
    EXPECT_EQ(patcherview_mixerpatcherowner_enable(view(), gensym("mute")), enabled);
    t_atom rv;
    patcherview_mixerpatcherowner_command(view(), gensym("mute"), 0, nullptr, &rv);
    EXPECT_EQ(mixer->activeview, nullptr) << "the owner's view is set back";
    // The log is the same for both values of enabled, so the handlers run their command without
    // asking the enable function again. The mixer's owner sees a view during both of its calls,
    // although the field is null again afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"build_enable with patcher", "build with patcher", "show_window",
                                             "enable in a view", "mute in a view"}));
    // Takes the helpers out of the patcher without freeing them. This must happen before they are
    // freed, or the patcher would keep pointers to dead objects.
    object_obex_chuck(&p_->p_ob, gensym("build"));
    object_obex_chuck(&p_->p_ob, gensym("_parameter_hub"));
    object_obex_chuck(&p_->p_ob, gensym("##mixerpatcherowner##"));
    object_free(builder);
    object_free(hub);
    object_free(mixer);
  }
}

// The chosen clipping, by its item's number or by its name, is pasted into
// an unlocked view.
TEST_F(FurtherCommands, PasteFromTakesTheChosenClippingsFile) {
  const std::string folder = testing::TempDir();
  char file[QOR_FILENAME_CHARS];
  short path = 0;
  ASSERT_EQ(test_json::onebox_file(folder + "clip_for_view.qorpat", "+ 1", &path, file), 0);
  t_hashtab *table = jmenu_enumerate_newtable();
  auto *entry = (t_jenum *)sysmem_newptrclear(sizeof(t_jenum));
  *entry = {0, gensym(file), path, gensym("clip_for_view")};
  // The table is keyed by the item's number, stored as if it were a symbol pointer. The view finds
  // the table through the s_thing of the "__clippings_hashtab__" symbol.
  hashtab_store(table, (t_symbol *)(intptr_t)3, (t_object *)entry);
  gensym("__clippings_hashtab__")->s_thing = (t_object *)table;
  v_ = make_unlocked_view();
  auto boxes = [&] {
    size_t n = 0;
    for (t_object *b = jpatcher_get_firstobject(&p_->p_ob); b; b = jbox_get_nextobject(b)) n++;
    return n;
  };
  EXPECT_EQ(patcherview_pastefrom_enable(view(), gensym("pastefrom")), 1);
  // The box counts add up over the rows, as nothing is removed between them. Number 4 isn't in the
  // table and pastes nothing, number 3 brings the first box, and the name brings the same clipping
  // a second time.
  const struct {
    bool byname;
    t_qor_int number;
    size_t boxes;
  } rows[] = {{false, 4, 0}, {false, 3, 1}, {true, 0, 2}};
  for (const auto &r : rows) {
    t_atom chosen;
    if (r.byname) atom_setsym(&chosen, gensym("clip_for_view"));
    else atom_setlong(&chosen, r.number);
    patcherview_pastefrom(view(), gensym("pastefrom"), 1, &chosen, nullptr);
    deliver();
    EXPECT_EQ(boxes(), r.boxes) << r.byname << " " << r.number;
  }
  view()->v_locked = 1;
  EXPECT_EQ(patcherview_pastefrom_enable(view(), gensym("pastefrom")), 0);
  // The symbol lets go of the table before the table is freed, so a later lookup finds nothing
  // instead of freed memory.
  gensym("__clippings_hashtab__")->s_thing = nullptr;
  object_free(table);
  std::remove((folder + "clip_for_view.qorpat").c_str());
}

t_object *g_shown = nullptr;
// Stands in for the hook that shows the list. It records its argument, so the test can tell that
// the patcher is passed, not the view.
void dependencies_seen(t_object *patcher) { g_shown = patcher; }

TEST_F(FurtherCommands, TheDependencyListOfAnUnlockedViewsPatcherShows) {
  v_ = make_unlocked_view();
  const t_qor_patcherviewhooks saved = *qor_patcherviewhooks();
  t_qor_patcherviewhooks hooks = saved;
  hooks.dependencies_show = dependencies_seen;
  qor_setpatcherviewhooks(&hooks);
  g_shown = nullptr;
  EXPECT_EQ(patcherview_dependencies_enable(view(), gensym("dependencies")), 1);
  patcherview_dependencies(view(), gensym("dependencies"), 0, nullptr, nullptr);
  EXPECT_EQ(g_shown, &p_->p_ob);
  view()->v_locked = 1;
  EXPECT_EQ(patcherview_dependencies_enable(view(), gensym("dependencies")), 0);
  qor_setpatcherviewhooks(&saved);
}

}  // namespace
}  // namespace view_test

namespace view_test {
namespace {

// The further commands reach the view as messages of their names: the menu
// layer's "updatecommand" asks their enable functions and the messages run
// their handlers.
TEST_F(FurtherCommands, TheFurtherCommandsAreBoundAndAnswerTheMenuLayer) {
  t_object *a = test_json::objectbox(p_, "+ 1", "10,10,80,22");
  v_ = make_unlocked_view();
  for (const char *name : {"selectall", "showstatusbar", "showcpuusage", "patcherdrawer", "showtoolbar", "grid",
                           "presentation", "encapsulate", "zoomin", "sendmessage", "exportimage", "help"}) {
    // The handler starts as null for each name, so a lookup that reports success without filling
    // it in is caught as well.
    method handler = nullptr;
    EXPECT_EQ(object_getcommand(v_, gensym(name), &handler), QOR_ERR_NONE) << name;
    EXPECT_NE(handler, nullptr) << name;
  }
  // Goes through the view's "updatecommand" rather than calling an enable function directly, so
  // the binding between name and enable function is tested too.
  auto enabled = [&](const char *name) { return patcherview_updatecommand(view(), gensym(name)); };
  EXPECT_EQ(enabled("selectall"), 1) << "unlocked with a box";
  EXPECT_EQ(enabled("showstatusbar"), 1);
  EXPECT_EQ(enabled("showcpuusage"), 1);
  EXPECT_EQ(enabled("patcherdrawer"), 0) << "no window frame";
  t_atom rv;
  EXPECT_EQ(object_method_typed(v_, gensym("selectall"), 0, nullptr, &rv), QOR_ERR_NONE);
  EXPECT_FALSE(surface(v_).boxSelection.isSelected(surface(v_).boxComponentFromBox(a))) << "its handler does nothing";
  const char before = view()->v_statusbarvisible;
  object_method_typed(v_, gensym("showstatusbar"), 0, nullptr, &rv);
  EXPECT_NE(view()->v_statusbarvisible, before) << "the status bar toggles";
  view()->v_locked = 1;
  EXPECT_EQ(enabled("selectall"), 0) << "locked";
}

// A name the view already answers as a message of its own keeps that message.
TEST_F(FurtherCommands, BindingTheCommandsKeepsTheViewsOwnMessages) {
  v_ = make_view();
  t_class *c = object_class(v_);
  for (const char *name : {"vis", "notify", "updatecommand", "popupmenu", "toolbarclick"}) {
    method handler = nullptr;
    // A name counts as a command only if the lookup succeeds and yields a handler. The class must
    // still have a method of that name, which shows that binding the commands did not replace it.
    const bool command = object_getcommand(v_, gensym(name), &handler) == QOR_ERR_NONE && handler;
    EXPECT_FALSE(command) << name;
    EXPECT_NE(class_getmethod_object(c, gensym(name)), nullptr) << name;
  }
}

}  // namespace
}  // namespace view_test
