// Loading a binary message file by evaluating its atoms in one pass.
#include "core/binfile_fixture.h"
#include "core/objects/class.h"
#include "core/objects/object.h"

namespace {

using namespace binfile_test;

// Evaluates a binary message file or handle directly, without building a message buffer first. The
// probe class gives the messages a receiver: its one instance is bound to a symbol, the loaded
// bytes name that symbol, and the method records what it heard as text. The tests compare that
// record and the returned pointer, so g_heard has to be cleared before each load that is checked.
class BinfileLoad : public Binfile {};

// ---- One-pass loading -----------------------------------------------------------------

struct probe {
  t_object ob;
};
std::vector<std::string> g_heard;

// Joins the selector and its arguments with spaces: symbols by name, other atoms as longs.
// Returning x lets the loader's result be compared with the receiver.
void *probe_hello(probe *x, t_symbol *s, long ac, t_atom *av) {
  std::string text = s->s_name;
  for (long i = 0; i < ac; i++) {
    text += " ";
    if (av[i].a_type == A_SYM) text += av[i].a_w.w_sym->s_name;
    else text += std::to_string(atom_getlong(av + i));
  }
  g_heard.push_back(text);
  return x;
}

probe *probe_receiver() {
  // The static runs the lambda once, so later calls reuse the same class and the same bound
  // receiver.
  static probe *p = [] {
    t_class *c = class_new("binfile_probe", nullptr, nullptr, sizeof(probe), nullptr, 0);
    class_addmethod(c, QOR_METHOD(probe_hello), "hello", A_GIMME, 0);
    auto *x = static_cast<probe *>(object_alloc(c));
    gensym("binfile_probe_rx")->s_thing = &x->ob;
    return x;
  }();
  return p;
}

TEST_F(BinfileLoad, FastloadEvaluatesMessagesAndSkipsTables) {
  probe *rx = probe_receiver();
  g_heard.clear();
  // "hello" with a long, the first argument and a Mac Roman name.
  put_file("msgs", with_header({0x70, 'b', 'i', 'n', 'f', 'i', 'l', 'e', '_', 'p', 'r', 'o', 'b', 'e', '_', 'r', 'x',
                                0, 0x71, 'h', 'e', 'l', 'l', 'o', 0, 0x57, 0xC1, 0x72, 0x8E, 0, 0xA0}));
  // The byte 0xC1 stands for argument 1, which picks args[1], 42; the 1000 at index 0 does not
  // appear in the text.
  t_atom args[] = {L(1000), L(42)};
  EXPECT_EQ(bf_fastload("msgs", path_, 1, 2, args), rx);
  // Byte 0x8E is e acute in Mac Roman and becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(g_heard, std::vector<std::string>{"hello 7 42 \xC3\xA9"});

  put_file("table", with_header({0x70, 't', 'a', 'b', 'l', 'e', 0, 0x51, 0x52}));
  EXPECT_EQ(bf_fastload("table", path_, 1, 0, nullptr), nullptr);
  console_lines();
  put_file("magic", {0x07, 0, 0, 0});
  EXPECT_EQ(bf_fastload("magic", path_, 1, 0, nullptr), nullptr);
  EXPECT_TRUE(error_posted("magic: can't open, bad header."));
  EXPECT_EQ(bf_fastload("none", path_, 1, 0, nullptr), nullptr);
  EXPECT_TRUE(error_posted("none: can't open, error -43"));

  g_heard.clear();
  Bytes mem = file_bytes("msgs");
  t_handle h = sysmem_newhandle(mem.size());
  memcpy(*h, mem.data(), mem.size());
  EXPECT_EQ(bf_singlefast(h, (t_qor_int)mem.size(), 2, args), rx);
  // Names are taken as they stand here.
  EXPECT_EQ(g_heard, std::vector<std::string>{"hello 7 42 \x8E"});
  sysmem_freehandle(h);
}

}  // namespace
