// Binary message files: exact bytes of the writer, the reader on good and
// malformed input, files with their temporary name, and the buffered byte
// stream under them.
#include <sys/stat.h>

#include "core/binfile_fixture.h"

namespace {

using namespace binfile_test;

// ---- Exact bytes ------------------------------------------------------------

TEST_F(Binfile, MessageGivesTheDocumentedBytes) {
  // After four header bytes, 0x70 opens the name qor, ended by a zero. 0x55 is 5, 0x12 2C 01 is
  // 300 with the low byte first, 0x12 FE FF is -2, 0x24 is followed by the four bytes of 0.5, and
  // 0xA0 is the semicolon.
  Bytes expected = {0x02, 0x00, 0x00, 0x00, 0x70, 0x71, 0x6F, 0x72, 0x00, 0x55, 0x12, 0x2C,
                    0x01, 0x12, 0xFE, 0xFF, 0x24, 0x00, 0x00, 0x00, 0x3F, 0xA0};
  std::vector<t_atom> atoms = {S("qor"), L(5), L(300), L(-2), F(0.5), T(A_SEMI)};
  EXPECT_EQ(write_atoms(atoms), expected);
  read_result r = read_atoms(expected);
  ASSERT_EQ(r.atoms.size(), atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) EXPECT_TRUE(same(r.atoms[i], atoms[i])) << i;
}

// The high half of the tag gives the kind, the low half a small value or a byte count: 0x5F is 15
// itself, 0x12 means two bytes follow. The one-byte form is unsigned and the wider ones are
// signed, so 200 fits in one byte, while -1 needs two, because 0x11 FF already means 255.
TEST_F(Binfile, LongsTakeTheirShortestFormAndReadBack) {
  struct {
    t_qor_int value;
    Bytes bytes;
  } cases[] = {
      {0, {0x50}},
      {15, {0x5F}},
      {16, {0x11, 0x10}},
      {200, {0x11, 0xC8}},
      {255, {0x11, 0xFF}},
      {256, {0x12, 0x00, 0x01}},
      {-1, {0x12, 0xFF, 0xFF}},
      {32767, {0x12, 0xFF, 0x7F}},
      {-32768, {0x12, 0x00, 0x80}},
      {32768, {0x14, 0x00, 0x80, 0x00, 0x00}},
      {40000, {0x14, 0x40, 0x9C, 0x00, 0x00}},
      {-32769, {0x14, 0xFF, 0x7F, 0xFF, 0xFF}},
      {INT32_MIN, {0x14, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(write_atoms({L(c.value)}), with_header(c.bytes));
    read_result r = read_atoms(with_header(c.bytes));
    ASSERT_EQ(r.atoms.size(), 1u);
    EXPECT_TRUE(same(r.atoms[0], L(c.value)));
  }
}

// Symbols are numbered from 0 in order of first use. A number equal to the count so far is
// followed by its spelling; a smaller one refers back. So the second 0x70 has no text, and 0x72
// reuses the name that the dollar symbol 0x92 spelled. The empty symbol is still a name: 0x73 and
// its zero.
TEST_F(Binfile, SymbolsAreSpelledOnceAndSeparatorsAreOneByte) {
  std::vector<t_atom> atoms = {S("ab"), S("cd"), S("ab"), T(A_COMMA), T(A_DOLLAR, 3), DS("1x"), S("1x"), S("")};
  Bytes expected = with_header({0x70, 'a', 'b', 0, 0x71, 'c', 'd', 0, 0x70, 0xB0, 0xC3, 0x92, '1', 'x', 0,
                                0x72, 0x73, 0});
  EXPECT_EQ(write_atoms(atoms), expected);
  read_result r = read_atoms(expected);
  ASSERT_EQ(r.atoms.size(), atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) EXPECT_TRUE(same(r.atoms[i], atoms[i])) << i;
}

TEST_F(Binfile, SymbolNumbersPastFifteenUseSizedForms) {
  std::vector<t_atom> atoms;
  // Distinct names make symbol i take number i, which the two repeats below depend on.
  for (int i = 0; i < 300; i++) atoms.push_back(S(("binfile_many_" + std::to_string(i)).c_str()));
  atoms.push_back(S("binfile_many_16"));
  atoms.push_back(S("binfile_many_299"));
  Bytes bytes = write_atoms(atoms);
  // The tail: symbol 16 in one byte, symbol 299 in two.
  Bytes tail(bytes.end() - 5, bytes.end());
  // 299 is 256 + 43, so its bytes are 2B 01, low byte first. The low half of 0x31 and 0x32 is the
  // size of the number.
  EXPECT_EQ(tail, (Bytes{0x31, 0x10, 0x32, 0x2B, 0x01}));
  read_result r = read_atoms(bytes);
  ASSERT_EQ(r.atoms.size(), atoms.size());
  for (size_t i = 0; i < atoms.size(); i++) EXPECT_TRUE(same(r.atoms[i], atoms[i])) << i;
}

TEST_F(Binfile, ObjectsAndWritesWithoutAStreamAreRefused) {
  t_atom o;
  atom_setobj(&o, (void *)&o);
  // The object atom is reported and left out, and the stream stays usable: the 2 after it is still
  // written.
  EXPECT_EQ(write_atoms({L(1), o, L(2)}), with_header({0x51, 0x52}));
  EXPECT_TRUE(error_posted("bf_putatom"));
  t_atom one = L(1);
  // No write is open at this point, so the call has no stream to write to and posts an error.
  bf_putatom(&one);
  EXPECT_TRUE(error_posted("no text yet"));
}

// ---- Reading malformed input --------------------------------------------------

TEST_F(Binfile, HeaderAloneIsEmptyAndOtherHeadersAreRefused) {
  read_result empty = read_atoms(with_header({}));
  // Opening answers 0 on success and 1 on refusal. A file with a header and no records is a
  // success that yields no atoms.
  EXPECT_EQ(empty.opened, 0);
  EXPECT_TRUE(empty.atoms.empty());
  for (const Bytes &bad : {Bytes{}, Bytes{0x02, 0x00}, Bytes{0x01, 0x00, 0x00, 0x00}, Bytes{0x02, 0x00, 0x00, 0x01},
                           Bytes{0x00, 0x00, 0x00, 0x02}}) {
    EXPECT_EQ(read_atoms(bad).opened, 1) << bad.size();
  }
}

// The header is good in these cases, so opening succeeds and the fault shows up during the read.
// Atoms delivered earlier stay delivered: in the first case 0x51 gives 1, 0x40 is reported as byte
// 64, and the 0x52 behind it is not read.
TEST_F(Binfile, MalformedRecordsEndTheReadWithWhatCameBefore) {
  struct {
    const char *what;
    Bytes body;
    size_t atoms_before;
    const char *message;
  } cases[] = {
      {"unknown tag", {0x51, 0x40, 0x52}, 1, "bad file byte 64"},
      {"symbol before any is defined", {0x71}, 0, "binary file uses symbol 1 before any symbol is defined"},
      {"sized symbol before any is defined", {0x51, 0x34, 0xFF, 0xFF, 0xFF, 0x7F}, 1,
       "binary file uses symbol 2147483647 before any symbol is defined"},
      {"dollar symbol before any is defined", {0x93}, 0, "binary file uses symbol 3 before any symbol is defined"},
      {"truncated long", {0x51, 0x14, 0x01, 0x02}, 1, "binary file ends inside a record"},
      {"truncated float", {0x24, 0x00, 0x00}, 0, "binary file ends inside a record"},
      {"truncated symbol number", {0x32, 0x01}, 0, "binary file ends inside a record"},
      {"name without its end", {0x70, 'a', 'b'}, 0, "binary file ends inside a record"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the read so that messages of the previous case do not satisfy the check below.
    console_lines();
    read_result r = read_atoms(with_header(c.body));
    EXPECT_EQ(r.opened, 0);
    EXPECT_EQ(r.atoms.size(), c.atoms_before);
    EXPECT_TRUE(error_posted(c.message));
  }
}

TEST_F(Binfile, EveryCutOfAGoodFileReadsSafely) {
  std::vector<t_atom> atoms = {S("qor"), L(5), L(300), L(-70000), F(0.25), S("qor"), T(A_SEMI), DS("2y"),
                               T(A_DOLLAR, 1), T(A_COMMA)};
  Bytes bytes = write_atoms(atoms);
  // The cuts begin at 4, the size of the header, because a shorter file is refused on opening.
  // Whatever the cut, the atoms read must be a prefix of the written ones: a cut inside the four
  // bytes of -70000 yields the three atoms before it.
  for (size_t cut = 4; cut <= bytes.size(); cut++) {
    read_result r = read_atoms(Bytes(bytes.begin(), bytes.begin() + (long)cut));
    ASSERT_LE(r.atoms.size(), atoms.size());
    for (size_t i = 0; i < r.atoms.size(); i++) EXPECT_TRUE(same(r.atoms[i], atoms[i])) << cut << " " << i;
  }
  EXPECT_EQ(read_atoms(bytes).atoms.size(), atoms.size());
}

TEST_F(Binfile, SymbolNamesLongerThanTheReaderTakesAreRefused) {
  Bytes body = {0x70};
  // The limit counts the characters without the closing zero, so a name of exactly BINFILE_MAXNAME
  // characters is still read.
  body.insert(body.end(), BINFILE_MAXNAME, 'n');
  body.push_back(0);
  read_result fits = read_atoms(with_header(body));
  ASSERT_EQ(fits.atoms.size(), 1u);
  EXPECT_EQ(strlen(fits.atoms[0].a_w.w_sym->s_name), (size_t)BINFILE_MAXNAME);

  // Inserting before the last byte keeps the closing zero in place and makes the name one
  // character too long.
  body.insert(body.end() - 1, 'n');
  console_lines();
  read_result r = read_atoms(with_header(body));
  EXPECT_TRUE(r.atoms.empty());
  EXPECT_TRUE(error_posted("binary file holds a symbol name longer than 32767 bytes"));
}

TEST_F(Binfile, OddSizesAndNumbersAreReadAsDescribed) {
  // A symbol number above the count names symbol 0; a size-3 long is 0; a
  // float of another size still takes four bytes.
  read_result r = read_atoms(with_header({0x70, 'z', 0, 0x75, 0x13, 0x21, 0x00, 0x00, 0x80, 0x3F, 0x51}));
  // Symbol 5 falls back to z. The size-3 long takes no data bytes, so the next byte, 0x21, is read
  // as a float tag; its bytes 00 00 80 3F are 1.0, and the final 0x51 is 1.
  ASSERT_EQ(r.atoms.size(), 5u);
  EXPECT_TRUE(same(r.atoms[1], S("z")));
  EXPECT_TRUE(same(r.atoms[2], L(0)));
  EXPECT_TRUE(same(r.atoms[3], F(1.0)));
  EXPECT_TRUE(same(r.atoms[4], L(1)));
  auto lines = console_lines();
  // The messages come in record order: first the long, then the float.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "bf_getlong: data size error 3");
  EXPECT_EQ(lines[1].text, "unknown floating-point size");
}

// ---- Files ----------------------------------------------------------------------

TEST_F(Binfile, WritingAFileReplacesItOnlyAtTheEnd) {
  put_file("patch", {'o', 'l', 'd'});
  ASSERT_EQ(bf_opentowrite("patch", path_, 1), 0);
  t_atom a[] = {S("qor"), L(1)};
  // bf_putatom takes no stream argument; it writes to the one that bf_opentowrite left open.
  for (const t_atom &x : a) bf_putatom(&x);
  // Until the write ends the old file stands, beside the temporary one.
  EXPECT_EQ(file_bytes("patch"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(bf_closewrite(), 0);
  EXPECT_EQ(file_bytes("patch"), with_header({0x70, 'q', 'o', 'r', 0, 0x51}));
  // The temporary file is gone once the write has ended, and the new contents stand under the old
  // name.
  EXPECT_EQ(entries(), std::vector<std::string>{"patch"});
  EXPECT_EQ(path_getlasterror(), 0);

  // A starting value of -1 shows that the call really sets the flag.
  short isnew = -1;
  t_toolfile *s = bf_chktype("patch", path_, &isnew);
  ASSERT_TRUE(s);
  EXPECT_EQ(isnew, 1);
  // The type test leaves the stream at its start, so whoever reads on meets the header again. The
  // caller owns the stream and frees it.
  EXPECT_EQ(toolfile_tell(s), 0u);
  toolfile_free(s);
}

TEST_F(Binfile, TemporaryNamesPassOverFilesThatExist) {
  // Existing files with numbered names must not be chosen as the temporary file. Each holds its
  // own number, so an overwritten one would be found out below.
  for (int i = 1; i <= 50; i++) put_file("keep" + std::to_string(i), {(unsigned char)i});
  ASSERT_EQ(bf_opentowrite("keep", path_, 1), 0);
  t_atom one = L(1);
  bf_putatom(&one);
  ASSERT_EQ(bf_closewrite(), 0);
  EXPECT_EQ(file_bytes("keep"), with_header({0x51}));
  for (int i = 1; i <= 50; i++) EXPECT_EQ(file_bytes("keep" + std::to_string(i)), Bytes{(unsigned char)i}) << i;
  // The count is the fifty old files plus keep itself, with no temporary file left over.
  EXPECT_EQ(entries().size(), 51u);
}

TEST_F(Binfile, FailedWritesAreReported) {
  EXPECT_EQ(bf_opentowrite("missing/dir/file", path_, 1), 1);
  console_lines();
  // A write whose last bytes cannot be flushed fails at its end.
  ASSERT_EQ(symlink("/dev/full", file("full").c_str()), 0);
  ASSERT_EQ(bf_opentowrite(file("full").c_str(), 0, 1), 0);
  t_atom one = L(1);
  bf_putatom(&one);
  // Opening succeeded and bf_putatom gives no result to test here, so the result of bf_closewrite
  // has to be checked to notice lost data.
  EXPECT_NE(bf_closewrite(), 0);
}

TEST_F(Binfile, TypeTestsTellTheOlderForm) {
  // The older form starts with 00 00 00 01, the newer with 02 00 00 00. Both are accepted with
  // result 0, and isnew tells them apart.
  put_file("old", {0x00, 0x00, 0x00, 0x01, 0x55});
  put_file("new", with_header({0x51}));
  put_file("short", {0x02});
  short isnew = -1;
  EXPECT_EQ(bf_newformat("old", path_, &isnew), 0);
  EXPECT_EQ(isnew, 0);
  EXPECT_EQ(bf_newformat("new", path_, &isnew), 0);
  EXPECT_EQ(isnew, 1);
  console_lines();
  // A single byte cannot hold the header, so this is a read error and not the older form.
  EXPECT_EQ(bf_newformat("short", path_, &isnew), 1);
  EXPECT_TRUE(error_posted("short: error -39 reading file"));
  EXPECT_EQ(bf_newformat("none", path_, &isnew), 1);
  EXPECT_TRUE(error_posted("none: error -43 opening file"));

  t_handle h = sysmem_newhandle(4);
  memcpy(*h, "\0\0\0\1", 4);
  EXPECT_EQ(bin_chktype(h, &isnew), 0);
  EXPECT_EQ(isnew, 0);
  // Three bytes are too few for the header, so the same contents are now refused.
  sysmem_resizehandle(h, 3);
  EXPECT_EQ(bin_chktype(h, &isnew), 1);
  sysmem_freehandle(h);
}

TEST_F(Binfile, MakehandleKeepsTheLongsAndSkipsTheRest) {
  // The longs are 1, 40000 (bytes 40 9C 00 00) and -1; the symbol x lies between the first two.
  put_file("longs", with_header({0x51, 0x70, 'x', 0, 0x14, 0x40, 0x9C, 0x00, 0x00, 0x12, 0xFF, 0xFF}));
  ASSERT_EQ(bf_opentoread("longs", path_, 1), 0);
  t_handle h = nullptr;
  t_qor_int count = 0;
  console_lines();
  // The call makes the handle, which the caller frees. The count is in longs, not bytes, and the
  // skipped symbol is reported but not counted.
  ASSERT_EQ(bf_makehandle(&h, &count, "longs"), 0);
  bf_closeread();
  ASSERT_EQ(count, 3);
  t_qor_int v[3];
  memcpy(v, *h, sizeof v);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 40000);
  EXPECT_EQ(v[2], -1);
  sysmem_freehandle(h);
  EXPECT_TRUE(error_posted("x: bad item in file longs"));
}

// ---- The byte stream -------------------------------------------------------------------

TEST_F(Binfile, FileStreamsBufferAcrossTheirBlocks) {
  t_toolfile *w = toolfile_new("bytes", path_, 0x3F3F3F3F);
  ASSERT_TRUE(w);
  // The byte at offset i is i modulo 256, so later reads can be checked from the position alone.
  for (int i = 0; i < 1500; i++) ASSERT_EQ(toolfile_putc(w, i & 0xFF), 0);
  EXPECT_EQ(toolfile_tell(w), 1500u);
  EXPECT_EQ(toolfile_length(w), 1500u);
  EXPECT_EQ(toolfile_fwrite(w, "\x01\x02\x03\x04", 4), 4);
  toolfile_free(w);
  // The size on disk is checked after the stream is freed, when the buffered bytes must have been
  // written out.
  ASSERT_EQ(file_bytes("bytes").size(), 1504u);

  t_toolfile *r = toolfile_new("bytes", path_, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(toolfile_length(r), 1504u);
  for (int i = 0; i < 700; i++) ASSERT_EQ(toolfile_getc(r), i & 0xFF);
  EXPECT_EQ(toolfile_tell(r), 700u);
  // Offset 1500 is the first of the bytes 01 02 03 04. The little-endian read gives 0x0201, the
  // big-endian one 0x0304, and then the stream is at its end.
  ASSERT_EQ(toolfile_seek(r, 1500), 0);
  int16_t le;
  EXPECT_EQ(toolfile_shortfromlittleendian(r, &le, 1), 1);
  EXPECT_EQ(le, 0x0201);
  int16_t be;
  EXPECT_EQ(toolfile_shortfrombigendian(r, &be, 1), 1);
  EXPECT_EQ(be, 0x0304);
  EXPECT_EQ(toolfile_getc(r), -1);
  int32_t more;
  EXPECT_EQ(toolfile_longfrombigendian(r, &more, 1), 0);

  ASSERT_EQ(toolfile_seek(r, 1498), 0);
  // This drops what lies before the position: bytes 1498 and 1499 and the last four remain, six in
  // all. Offsets then count from the new start, so seeking to 0 gives the old byte 1498, which is
  // 218.
  ASSERT_EQ(toolfile_burp(r), 0);
  unsigned char rest[8];
  EXPECT_EQ(toolfile_fread(r, rest, 8), 6);
  EXPECT_EQ(rest[0], (1498 & 0xFF));
  EXPECT_EQ(rest[5], 4);
  toolfile_seek(r, 0);
  EXPECT_EQ(toolfile_getc(r), 1498 & 0xFF);
  // The data goes but the stream itself stays, so a read answers -1 and the stream must still be
  // freed.
  toolfile_freedata(r);
  EXPECT_EQ(toolfile_getc(r), -1);
  toolfile_free(r);
  EXPECT_FALSE(toolfile_new("nothing", path_, 0));
  EXPECT_EQ(path_getlasterror(), -43);
}

TEST_F(Binfile, MemoryStreamsLeaveTheirHandleToItsOwner) {
  t_handle h = sysmem_newhandle(3);
  memcpy(*h, "old", 3);
  t_toolfile *w = toolfile_tohandle(h);
  ASSERT_TRUE(w);
  // Opening a handle for writing empties it, so its former contents are lost at once.
  EXPECT_EQ(sysmem_handlesize(h), 0u);
  std::string text(1100, 'q');
  EXPECT_EQ(toolfile_fwrite(w, text.data(), (t_qor_int)text.size()), 1100);
  EXPECT_EQ(toolfile_length(w), 1100u);
  toolfile_free(w);
  ASSERT_EQ(sysmem_handlesize(h), 1100u);

  EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
  // The length asked for, 5000, is cut down to the 1100 bytes that the handle holds.
  t_toolfile *r = toolfile_fromhandle(h, 5000);
  ASSERT_TRUE(r);
  EXPECT_EQ(toolfile_length(r), 1100u);
  // Locked while read.
  EXPECT_EQ(sysmem_lockhandle(h, 1), 1);
  char got[1200];
  EXPECT_EQ(toolfile_fread(r, got, sizeof got), 1100);
  EXPECT_EQ(toolfile_getc(r), -1);
  EXPECT_EQ(toolfile_burp(r), -1);
  toolfile_free(r);
  // The call returns the former lock state. It was set to 1 above, so 0 here shows that freeing
  // the stream unlocked the handle without disposing of it.
  EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
  sysmem_freehandle(h);
  EXPECT_EQ(toolfile_check(nullptr, 2), 0);
  EXPECT_EQ(toolfile_check(nullptr, 1), 1);
}

}  // namespace
