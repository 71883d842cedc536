// Loading older patchers (message text and binary message files, from disk
// and from memory) and opening documents by name, by file and by drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/binbuf.h"
#include "core/objects/binfile.h"
#include "core/objects/class.h"
#include "core/files/filetype.h"
#include "core/objects/loader.h"
#include "core/objects/objects_hooks.h"
#include "projects/project_open.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/loader_fixture.h"

namespace {

using console_capture::console_texts;
using loader_test::g_record;

// A legacy patcher: one vpatcher message to the built-in object table.
const char kOldPatcher[] = "#N vpatcher 10 20 110 220;";

t_binbuf *old_patcher_buffer() {
  t_binbuf *b = binbuf_new();
  char **h = sysmem_newhandle((t_qor_size)sizeof kOldPatcher - 1);
  memcpy(*h, kOldPatcher, sizeof kOldPatcher - 1);
  binbuf_text(b, h, (t_qor_int)sizeof kOldPatcher - 1);
  sysmem_freehandle(h);
  return b;
}

std::vector<double> numbers_of(const std::vector<t_atom> &args) {
  std::vector<double> out;
  for (const t_atom &a : args) out.push_back(a.a_type == A_FLOAT ? atom_getfloat(&a) : (double)atom_getlong(&a));
  return out;
}

class OlderPatchers : public loader_test::LoaderTest {};

TEST_F(OlderPatchers, TextAndBinaryPatchersLoadThroughTheTable) {
  put("home/ldr_old.txt", kOldPatcher);
  t_binbuf *b = old_patcher_buffer();
  ready();
  short fileerror = 0;
  ASSERT_EQ(binfile_write(b, "ldr_old.qorb", home_, &fileerror), 0);
  object_free(b);

  struct Case {
    const char *file;
    t_qor_uint type;
    const char *filename_event;
  };
  const Case cases[] = {{"ldr_old.txt", LOADER_TYPE_TEXT, "filename ldr_old.txt 0"},
                        {"ldr_old.qorb", LOADER_TYPE_BINARY, "filename ldr_old.qorb 2"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    g_record = loader_test::record{};
    t_object *p = (t_object *)lowload_type(c.file, home_, c.type, 0, nullptr, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(g_record.args.size(), 1u);
    EXPECT_EQ(numbers_of(g_record.args[0]), (std::vector<double>{10, 20, 100, 200, 1, 0}));
    EXPECT_EQ(count_events(c.filename_event), 1);
    EXPECT_EQ(count_events("loadbang (buffer)"), 1);
    object_free(p);
  }
}

std::vector<std::string> g_opened_as_text;

// A text that does not begin as a patcher or a message file to the qor
// receiver does ("qor", "#N", "new", "table"), whatever receivers it names,
// runs none of its lines; with show text it opens in the text editor.
TEST_F(OlderPatchers, TextThatIsNoPatcherYieldsNothing) {
  const struct {
    const char *file, *text;
  } cases[] = {
      {"ldr_notes.txt", "just some words"},
      {"ldr_script.js", "// a comment;\nfunction bang() { post(1); }\n"},
      {"ldr_named.txt", "ldr_target set 5;\nqor quit;\n"},
  };
  t_qor_objecthooks hooks{};
  hooks.texteditor_openfile = [](const char *name, short) { g_opened_as_text.push_back(name); };
  qor_setobjecthooks(&hooks);
  for (const auto &c : cases) put(std::string("home/") + c.file, c.text);
  ready();
  console_texts();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    for (short showtext : {0, 1}) {
      g_opened_as_text.clear();
      EXPECT_EQ(lowload_type(c.file, home_, LOADER_TYPE_TEXT, 0, nullptr, showtext), nullptr);
      EXPECT_EQ(g_record.events, std::vector<std::string>{});
      EXPECT_EQ(g_opened_as_text, showtext ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    }
  }
  EXPECT_EQ(console_texts(), std::vector<std::string>{}) << "no line ran";
  startup_fillhooks();  // the tables the program started with
}

// A named receiver that keeps the longs it is set to.
struct t_target {
  t_object ob;
  std::vector<long> *set;
};

t_class *target_class() {
  static t_class *c = [] {
    t_class *k = class_new("ldr_msgtarget", nullptr, nullptr, sizeof(t_target), nullptr, 0);
    // Answers that are no patcher the text built: a number, and the receiver.
    class_addmethod(k, reinterpret_cast<method>(+[](t_target *x, t_qor_int v) -> void * {
                      x->set->push_back(v);
                      return (void *)(intptr_t)v;
                    }),
                    "set", A_INT, 0);
    class_addmethod(k, reinterpret_cast<method>(+[](t_target *x) -> void * { return &x->ob; }), "self", 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

TEST_F(OlderPatchers, AMessageFileSkipsOnlyTheMessagesOfUnboundReceivers) {
  std::vector<long> set;
  t_target *t = static_cast<t_target *>(object_alloc(target_class()));
  t->set = &set;
  t_object *qor = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &t->ob;
  gensym("ldr_target")->s_thing = &t->ob;
  // After the first line, to the qor receiver, one receiver in the middle names nothing.
  put("home/ldr_messages.txt", "qor set 4;\nldr_target set 5;\nldr_nobody2 set 6, 7;\nldr_target set 8;\n");
  ready();
  console_texts();
  EXPECT_EQ(lowload_type("ldr_messages.txt", home_, LOADER_TYPE_TEXT, 0, nullptr, 0), nullptr);
  EXPECT_EQ(set, (std::vector<long>{4, 5, 8}));
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"ldr_nobody2: no such object"}));
  gensym("ldr_target")->s_thing = nullptr;
  gensym("qor")->s_thing = qor;
  object_free(t);
}

// The answer of a message file's last message is never taken for a patcher.
TEST_F(OlderPatchers, AMessageFileYieldsNothingWhateverItsLastMessageAnswers) {
  std::vector<long> set;
  t_target *t = static_cast<t_target *>(object_alloc(target_class()));
  t->set = &set;
  gensym("ldr_target")->s_thing = &t->ob;
  t_object *qor = gensym("qor")->s_thing;
  gensym("qor")->s_thing = &t->ob;
  put("home/ldr_number.txt", "qor set 1;\n");
  put("home/ldr_receiver.txt", "qor set 1;\nldr_target self;\n");
  ready();
  for (const char *file : {"ldr_number.txt", "ldr_receiver.txt"}) {
    SCOPED_TRACE(file);
    set.clear();
    EXPECT_EQ(lowload_type(file, home_, LOADER_TYPE_TEXT, 0, nullptr, 0), nullptr);
    EXPECT_EQ(set, (std::vector<long>{1}));
  }
  gensym("qor")->s_thing = qor;
  gensym("ldr_target")->s_thing = nullptr;
  object_free(t);
}

TEST_F(OlderPatchers, PatchersHeldInMemory) {
  ready();
  t_binbuf *b = old_patcher_buffer();
  char **h = sysmem_newhandle(0);
  ASSERT_EQ(binfile_writehandle(b, h), 0);
  object_free(b);
  t_object *p = (t_object *)memload(h, (t_qor_int)sysmem_handlesize(h), 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("new (buffer)"), 1);
  object_free(p);

  g_record = loader_test::record{};
  p = (t_object *)memload_type(h, (t_qor_int)sysmem_handlesize(h), "ldr_mem.qorb", LOADER_TYPE_BINARY, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("filename ldr_mem.qorb 1"), 1);
  object_free(p);
  sysmem_freehandle(h);

  char **text = sysmem_newhandle((t_qor_size)sizeof kOldPatcher - 1);
  memcpy(*text, kOldPatcher, sizeof kOldPatcher - 1);
  g_record = loader_test::record{};
  p = (t_object *)memload_type(text, (t_qor_int)sizeof kOldPatcher - 1, "ldr_mem.txt", LOADER_TYPE_TEXT, 0,
                               nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("filename ldr_mem.txt 1"), 1);
  object_free(p);
  EXPECT_EQ(memload_type(text, 4, "ldr_mem.json", LOADER_TYPE_JSON, 0, nullptr), nullptr);
  sysmem_freehandle(text);
}

using Documents = loader_test::LoaderTest;

TEST_F(Documents, NameloadFindsTheFileShowsItAndMarksHelpFiles) {
  put("lib/ldr_named.qorpat", patcher_json({}));
  put("lib/ldr_named.qorhelp", patcher_json({}));
  ready();
  struct Case {
    const char *name;
    short show;
    bool help;
  };
  for (const Case &c : {Case{"ldr_named.qorpat", 1, false}, Case{"ldr_named.qorhelp", 1, true},
                        Case{"ldr_named.qorpat", 0, false}}) {
    SCOPED_TRACE(c.name);
    g_record = loader_test::record{};
    short err = 5;
    loader_test::stand_patcher *p = (loader_test::stand_patcher *)nameload(c.name, 0, nullptr, c.show, &err);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(p->jp.p_ishelpfile, c.help ? 1 : 0);
    EXPECT_EQ(count_events(std::string("vis ") + c.name), c.show);
    // Opened by name, it is instantiated: a unique number, then zeros.
    ASSERT_EQ(g_record.args.size(), 1u);
    ASSERT_EQ(g_record.args[0].size(), 10u);
    EXPECT_GE(atom_getlong(&g_record.args[0][0]), 1000);
    object_free(p);
  }
  short err = 0;
  EXPECT_EQ(nameload("ldr_nameless.qorpat", 0, nullptr, 1, &err), nullptr);
  EXPECT_EQ(err, -1);
}

TEST_F(Documents, StringloadAndDroploadOpenDocuments) {
  put("lib/ldr_strdoc.qorpat", patcher_json({}));
  put("home/ldr_dropped.qorpat", patcher_json({}));
  put("home/ldr_picture.png", "\x89PNG\r\n\x1a\n");
  ready();
  t_object *p = (t_object *)stringload("ldr_strdoc.qorpat");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("vis ldr_strdoc.qorpat"), 1);
  object_free(p);

  g_record = loader_test::record{};
  EXPECT_EQ(dropload("ldr_dropped.qorpat", home_), 1);
  EXPECT_EQ(count_events("vis ldr_dropped.qorpat"), 1);
  ASSERT_EQ(g_record.made.size(), 1u);
  object_free(g_record.made[0]);
  EXPECT_EQ(dropload("ldr_picture.png", home_), 0);  // nobody takes it
  EXPECT_EQ(dropload("ldr_absent.qorpat", home_), 0);
}

TEST_F(Documents, ProjectFilesReachTheProjectLoader) {
  fileformat_add(gensym(".ldrproj"), gensym("qPrj"), 0, gensym("test project"), nullptr);
  put("home/ldr_song.ldrproj", "{}");
  ready();
  console_texts();
  EXPECT_EQ(dropload("ldr_song.ldrproj", home_), 1);
  // The project's window asks its patcher for window messages that this program's
  // patcher does not have; the loader itself says nothing.
  std::vector<std::string> said;
  for (const std::string &t : console_texts())
    if (t != "doesn't understand \"window\"" && t != "doesn't understand \"newobject\"") said.push_back(t);
  EXPECT_EQ(said, std::vector<std::string>{});
  // The loader opened it as a project: loading it again answers the same one.
  t_object *project = project_load("ldr_song.ldrproj", home_);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(object_classname(project), gensym("project"));
  object_free(project);
}

}  // namespace
