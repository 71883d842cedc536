// The file object: creating and opening files by name, attributes that
// normalise their values, and the read and write messages with byte order
// and line breaks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/atom_build.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/obfile.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"
#include "core/temp_folder.h"

namespace {

using Bytes = std::vector<unsigned char>;

using atom_build::L;
using atom_build::S;

// Gives each test a temporary folder of its own and keeps track of the file objects it makes. A
// test can therefore use plain file names and need not free what make() returns.
class Obfile : public dispatch_test::KernelTest {
 protected:
  // The kernel has to be up before the obfile class is set up in it, and both are needed before a
  // test can create an object.
  void SetUp() override {
    KernelTest::SetUp();
    obfile_init();
    dir_ = make_temp_folder("qor_obfile_");
    ASSERT_FALSE(dir_.empty());
  }
  // Objects go first, so that no file object is still using the folder when it is removed.
  void TearDown() override {
    for (t_obfile *x : made_) object_free(x);
    ASSERT_TRUE(remove_folder(dir_));
  }
  std::string file(const std::string &name) const { return dir_ + "/" + name; }
  // Reads in binary, so line breaks arrive exactly as they are on disk. A missing file gives an
  // empty vector, the same as an empty one.
  Bytes file_bytes(const std::string &name) const {
    std::ifstream in(file(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces any earlier content. The stream closes when the function returns, so an object opened
  // next sees all the bytes.
  void put_file(const std::string &name, const std::string &bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
  }
  // Returns null if the object can't be created. Only real objects are remembered for TearDown, so
  // tests must not free them as well.
  t_obfile *make(std::vector<t_atom> args) {
    auto *x = static_cast<t_obfile *>(object_new_typed(gensym("nobox"), gensym("obfile"), (t_qor_int)args.size(),
                                                       args.data()));
    if (x) made_.push_back(x);
    return x;
  }
  // Passes the full path and the access mode, followed by any further arguments, such as file
  // types or an attribute with its value like "@byteorder", "big".
  t_obfile *make_on(const std::string &name, const char *access, std::vector<t_atom> more = {}) {
    std::string full = file(name);
    std::vector<t_atom> args = {S(full.c_str()), S(access)};
    args.insert(args.end(), more.begin(), more.end());
    return make(args);
  }
  // The return atom of a message.
  t_atom send(t_obfile *x, const char *msg, std::vector<t_atom> args = {}) {
    t_atom rv;
    // Preset so that a message which answers nothing can be told from one that does. An object in
    // the returned atom belongs to the caller.
    rv.a_type = A_NOTHING;
    object_method_typed(x, gensym(msg), (t_qor_int)args.size(), args.data(), &rv);
    return rv;
  }
  // The call allocates the array and leaves it to the caller, so the atoms are copied out before
  // it is freed. The size of the result is what was really read, which can be less than count.
  std::vector<t_atom> read(t_obfile *x, const char *selector, t_qor_int count) {
    t_atom *atoms = nullptr;
    t_qor_int n = obfile_readatoms(x, gensym(selector), count, &atoms);
    std::vector<t_atom> out(atoms, atoms + n);
    sysmem_freeptr(atoms);
    return out;
  }
  std::string dir_;
  std::vector<t_obfile *> made_;
};

TEST_F(Obfile, MissingFileIsCreatedInTheNamedFolderForWriting) {
  t_obfile *x = make_on("made.txt", "write", {S("TEXT"), S("JSON")});
  ASSERT_TRUE(x);
  EXPECT_EQ(x->o_isopen, 1);
  EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
  // The argument was a full path, but the object splits it: the name alone ends up here and the
  // folder in its own attribute.
  EXPECT_STREQ(object_attr_getsym(x, gensym("filename"))->s_name, "made.txt");
  EXPECT_STREQ(object_attr_getsym(x, gensym("filetype"))->s_name, "TEXT");
  EXPECT_EQ(dir_, object_attr_getsym(x, gensym("foldername"))->s_name);
  EXPECT_EQ(x->o_numtypes, 2);
  EXPECT_LT(x->o_path, 0);
  EXPECT_EQ(send(x, "writestring", {S("hello")}).a_w.w_long, 5);
  // Closed before the bytes are compared, so that everything written is in the file.
  object_method(x, gensym("close"));
  EXPECT_EQ(x->o_isopen, 0);
  EXPECT_EQ(file_bytes("made.txt"), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  // Reading a file that is not there fails and leaves the object closed.
  t_obfile *y = make_on("absent.txt", "read");
  // The object exists even though its file could not be opened. While closed it answers -1 for
  // position and eof, writes 0 items and reads nothing.
  ASSERT_TRUE(y);
  EXPECT_EQ(y->o_isopen, 0);
  EXPECT_NE(obfile_open(y), 0);
  EXPECT_EQ(object_attr_getlong(y, gensym("position")), -1);
  EXPECT_EQ(object_attr_getlong(y, gensym("eof")), -1);
  EXPECT_EQ(send(y, "writebytes", {L(1)}).a_w.w_long, 0);
  EXPECT_EQ(send(y, "readline").a_type, A_NOTHING);
}

TEST_F(Obfile, SymbolAttributesTakeOnlyTheirValues) {
  put_file("f", "");
  t_obfile *x = make_on("f", "append");
  ASSERT_TRUE(x);
  struct {
    const char *attr, *value, *result;
  } cases[] = {
      {"access", "append", "read"},      {"access", "readwrite", "readwrite"}, {"access", "write", "write"},
      {"byteorder", "big", "big"},       {"byteorder", "middle", "native"},    {"byteorder", "little", "little"},
      {"linebreak", "dos", "dos"},       {"linebreak", "mac", "mac"},          {"linebreak", "unix", "unix"},
      {"linebreak", "crlf", "native"},
  };
  // The constructor's argument goes through the same check as the attribute, so "append" has
  // already become "read".
  EXPECT_STREQ(x->o_access->s_name, "read");
  // The rows run in order on one object. A value that isn't known does not keep the previous one
  // but falls back to the default: after "big", "middle" gives "native".
  for (const auto &c : cases) {
    object_attr_setsym(x, gensym(c.attr), gensym(c.value));
    EXPECT_STREQ(object_attr_getsym(x, gensym(c.attr))->s_name, c.result) << c.attr << " " << c.value;
  }
  EXPECT_EQ(sym2type(gensym("")), 0x54455854u);
  // Four characters are packed with the first in the highest byte. Short names are filled up with
  // spaces, 0x20, and a fifth character is dropped.
  EXPECT_EQ(sym2type(gensym("ab")), 0x61622020u);
  EXPECT_EQ(sym2type(gensym("qorbx")), 0x716F7262u);
  EXPECT_EQ(byte2symchar(0), gensym(""));
  EXPECT_EQ(byte2symchar('A'), gensym("A"));
  // Only the first character counts, and a null symbol gives 0.
  EXPECT_EQ(symchar2byte(gensym("xyz")), 'x');
  EXPECT_EQ(symchar2byte(nullptr), 0);
}

TEST_F(Obfile, ByteOrderDecidesTheBytesOfNumbers) {
  struct {
    const char *order;
    Bytes bytes;
  } cases[] = {{"big", {0x01, 0x02}}, {"little", {0x02, 0x01}}, {"native", {0x02, 0x01}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.order);
    std::string name = std::string("n_") + c.order;
    t_obfile *x = make_on(name, "readwrite", {S("@byteorder"), S(c.order)});
    ASSERT_TRUE(x);
    // 258 is 1 * 256 + 2, so its two bytes differ and show the order. The answer counts numbers,
    // not bytes. The "native" row expects the little order, so it holds on little-endian machines.
    EXPECT_EQ(send(x, "writeint16", {L(258)}).a_w.w_long, 1);
    EXPECT_EQ(file_bytes(name), c.bytes);
    // Numbers of every width read back as written.
    EXPECT_EQ(obfile_writeatoms(x, gensym("writeint32"), 2, std::vector<t_atom>{L(-5), L(70000)}.data()), 2);
    t_atom f[2];
    // Both values are exact in 32 bits, so they can be compared for equality after either width.
    atom_setfloat(f, 0.25);
    atom_setfloat(f + 1, -3.5);
    EXPECT_EQ(obfile_writeatoms(x, gensym("writefloat32"), 2, f), 2);
    EXPECT_EQ(obfile_writeatoms(x, gensym("writefloat64"), 2, f), 2);
    // Reading and writing share one position, so it has to go back to the start first.
    object_attr_setlong(x, gensym("position"), 0);
    std::vector<t_atom> i16 = read(x, "readint16", 1);
    std::vector<t_atom> i32 = read(x, "readint32", 2);
    std::vector<t_atom> f32 = read(x, "readfloat32", 2);
    // Asks for five but only 16 bytes are left, so two come back.
    std::vector<t_atom> f64 = read(x, "readfloat64", 5);
    ASSERT_EQ(i16.size(), 1u);
    EXPECT_EQ(i16[0].a_w.w_long, 258);
    ASSERT_EQ(i32.size(), 2u);
    EXPECT_EQ(i32[0].a_w.w_long, -5);
    EXPECT_EQ(i32[1].a_w.w_long, 70000);
    ASSERT_EQ(f32.size(), 2u);
    EXPECT_EQ(f32[1].a_w.w_float, -3.5f);
    ASSERT_EQ(f64.size(), 2u);
    EXPECT_EQ(f64[0].a_type, A_FLOAT);
    EXPECT_EQ(f64[0].a_w.w_float, 0.25f);
    // One 16-bit number, then two each of 32-bit integers, 32-bit floats and 64-bit floats: 34
    // bytes.
    EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 2 + 8 + 8 + 16);
  }
}

TEST_F(Obfile, LinesEndAtAnyBreakAndResumeAfterIt) {
  put_file("lines", "ab\r\ncd");
  t_obfile *x = make_on("lines", "read");
  ASSERT_TRUE(x);
  // The pair \r\n counts as one break; otherwise an empty line would come before "cd". The last
  // line needs no break to be returned.
  EXPECT_STREQ(obfile_readline(x, 512)->s_name, "ab");
  EXPECT_STREQ(send(x, "readline").a_w.w_sym->s_name, "cd");
  EXPECT_EQ(send(x, "readline").a_type, A_NOTHING);

  put_file("long", "abcdef\nx\ry");
  t_obfile *y = make_on("long", "read");
  // A limit cuts the line and the next read goes on from there. After "abc" and "def" the position
  // is 6, right at the \n, so the next line is empty.
  EXPECT_STREQ(send(y, "readline", {L(3)}).a_w.w_sym->s_name, "abc");
  EXPECT_STREQ(send(y, "readline", {L(3)}).a_w.w_sym->s_name, "def");
  EXPECT_STREQ(obfile_readline(y, 0)->s_name, "");
  // A limit of 0 does not mean no characters: the line comes back whole. Positions go 7, 9, 10.
  EXPECT_STREQ(obfile_readline(y, 0)->s_name, "x");
  EXPECT_STREQ(obfile_readline(y, 0)->s_name, "y");
  EXPECT_EQ(object_attr_getlong(y, gensym("position")), 10);

  struct {
    const char *linebreak, *bytes;
  } cases[] = {{"dos", "a\r\n"}, {"mac", "a\r"}, {"unix", "a\n"}, {"native", "a\n"}};
  for (const auto &c : cases) {
    std::string name = std::string("w_") + c.linebreak;
    t_obfile *z = make_on(name, "write", {S("@linebreak"), S(c.linebreak)});
    // The answer is 1 in each row, even for "dos", where three bytes are written, so the break is
    // not counted.
    EXPECT_EQ(send(z, "writeline", {S("a")}).a_w.w_long, 1);
    object_method(z, gensym("close"));
    std::string want = c.bytes;
    EXPECT_EQ(file_bytes(name), Bytes(want.begin(), want.end())) << c.linebreak;
  }
}

TEST_F(Obfile, BytesCharactersAndStrings) {
  t_obfile *x = make_on("b", "readwrite");
  ASSERT_TRUE(x);
  // Only the low byte of each number is written: 0x141 becomes 0x41 and -1 becomes 0xFF.
  EXPECT_EQ(send(x, "writebytes", {L(0x141), L(0), L(-1)}).a_w.w_long, 3);
  // One byte per atom: a symbol gives its first character, so the y is lost, and the number 5
  // gives a zero byte.
  EXPECT_EQ(send(x, "writechars", {S("xy"), L(5), S("")}).a_w.w_long, 3);
  EXPECT_EQ(send(x, "writestring", {S("str")}).a_w.w_long, 3);
  EXPECT_EQ(file_bytes("b"), (Bytes{0x41, 0x00, 0xFF, 'x', 0x00, 0x00, 's', 't', 'r'}));

  object_attr_setlong(x, gensym("position"), 0);
  std::vector<t_atom> bytes = read(x, "readbytes", 3);
  ASSERT_EQ(bytes.size(), 3u);
  // Bytes read back unsigned, so the -1 written above is now 255.
  EXPECT_EQ(bytes[2].a_w.w_long, 255);
  std::vector<t_atom> chars = read(x, "readchars", 2);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].a_w.w_sym, gensym("x"));
  EXPECT_EQ(chars[1].a_w.w_sym, gensym(""));
  object_attr_setlong(x, gensym("position"), 3);
  // Asks for 100 and takes the six bytes that are left. The symbol ends at the first zero byte,
  // yet the position moves past all of them, to 9.
  EXPECT_STREQ(send(x, "readstring", {L(100)}).a_w.w_sym->s_name, "x");
  EXPECT_EQ(object_attr_getlong(x, gensym("position")), 9);
  EXPECT_TRUE(read(x, "readbytes", 10).empty());
  EXPECT_EQ(send(x, "readbytes", {L(1)}).a_type, A_NOTHING);

  // Setting eof shortens the file to its first two bytes.
  object_attr_setlong(x, gensym("eof"), 2);
  EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 2);
  object_attr_setlong(x, gensym("position"), 0);
  // Several values are answered as one object, which this test must free. That needs the atomarray
  // class, so the step is left out where it isn't registered.
  if (class_findbyname(gensym("nobox"), gensym("atomarray"))) {
    t_atom rv = send(x, "readbytes", {L(5)});
    EXPECT_EQ(rv.a_type, A_OBJ);
    object_free(rv.a_w.w_obj);
  }
}

TEST_F(Obfile, ANewFileNameIsLookedUpAgain) {
  put_file("one", "1");
  put_file("two", "2");
  t_obfile *x = make_on("one", "read");
  ASSERT_TRUE(x);
  EXPECT_STREQ(obfile_readstring(x, 1)->s_name, "1");
  // Given a full path, the object must look the file up afresh instead of reopening the one it
  // had. Afterwards it keeps just the bare name, and reading starts at the beginning of the new
  // file.
  object_attr_setsym(x, gensym("filename"), gensym(file("two").c_str()));
  typedmess(&x->o_ob, gensym("open"), 0, nullptr);
  EXPECT_EQ(x->o_isopen, 1);
  EXPECT_STREQ(obfile_readstring(x, 1)->s_name, "2");
  EXPECT_STREQ(x->o_filename->s_name, "two");
}

}  // namespace
