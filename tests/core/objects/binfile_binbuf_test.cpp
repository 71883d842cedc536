// Message buffers in the binary form: files and handles read atom by atom,
// the older form and malformed files told apart.
#include "core/binfile_fixture.h"
#include "core/objects/binbuf.h"
#include "core/objects/object.h"

namespace {

using namespace binfile_test;

// Writes a seven-atom buffer to a file and to a handle, then reads both back through a callback
// that appends atoms to a vector. The vector travels as the callback's context pointer. Hand-made
// files then check that the reader answers a different code for older, damaged, foreign and absent
// files.
class BinfileBinbuf : public Binfile {};

// ---- Message buffers ----------------------------------------------------------------

t_qor_int collect(void *context, const t_atom *a) {
  // The context is the address of the caller's vector; the atom is copied into it.
  static_cast<std::vector<t_atom> *>(context)->push_back(*a);
  // With 0 returned the read goes on, as the seven collected atoms show.
  return 0;
}

TEST_F(BinfileBinbuf, MessageBuffersRoundTripThroughFilesAndHandles) {
  t_binbuf *b = binbuf_new();
  std::vector<t_atom> atoms = {S("qor"), L(-3), F(2.5f), T(A_SEMI), S("#N"), T(A_DOLLAR, 2), T(A_COMMA)};
  binbuf_append(b, nullptr, (t_qor_int)atoms.size(), atoms.data());
  short fileerror = -1;
  ASSERT_EQ(binfile_write(b, "buf", path_, &fileerror), BINFILE_OK);
  std::vector<t_atom> back;
  EXPECT_EQ(binfile_read("buf", path_, collect, &back, &fileerror), BINFILE_OK);
  ASSERT_EQ(back.size(), atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) EXPECT_TRUE(same(back[i], atoms[i])) << i;

  t_handle h = sysmem_newhandle(0);
  ASSERT_EQ(binfile_writehandle(b, h), BINFILE_OK);
  EXPECT_EQ(handle_bytes(h), file_bytes("buf"));
  // Without this the next count would be 14, since the callback appends.
  back.clear();
  EXPECT_EQ(binfile_readhandle(h, (t_qor_int)sysmem_handlesize(h), collect, &back), BINFILE_OK);
  EXPECT_EQ(back.size(), atoms.size());
  sysmem_freehandle(h);
  object_free(b);

  put_file("old", {0x00, 0x00, 0x00, 0x01, 0x55});
  // The header is good and 0x51 reads as 1, but 0x40 is no known tag, hence bad data and not bad
  // magic.
  put_file("bad", with_header({0x51, 0x40}));
  put_file("magic", {0x03, 0x00, 0x00, 0x00});
  EXPECT_EQ(binfile_read("old", path_, collect, &back, &fileerror), BINFILE_OLDFORM);
  EXPECT_EQ(binfile_read("bad", path_, collect, &back, &fileerror), BINFILE_BADDATA);
  EXPECT_EQ(binfile_read("magic", path_, collect, &back, &fileerror), BINFILE_BADMAGIC);
  EXPECT_EQ(binfile_read("none", path_, collect, &back, &fileerror), BINFILE_CANTOPEN);
  EXPECT_EQ(fileerror, -43);
}

}  // namespace
