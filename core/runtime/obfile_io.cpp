// Reads and writes of the file object: bytes, characters, strings, lines and
// numbers, byte-swapped when the byte order is "big".
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/runtime/obfile.h"
#include "core/objects/symbol.h"

namespace {

// Turns bytes of an open file into atoms or symbols and back. Reads go through read_bytes, which
// trims the request to what is left in the file, and numbers are then assembled by decode; writes
// other than text are laid out in one buffer by encode and handed to write_bytes in one piece. The
// selector picks both the width of a value, through value_size, and its conversion. The position
// of the file handle is the state that successive calls share, so the order of calls decides which
// bytes each one sees.
struct io_symbols {
  t_symbol *readbytes, *readchars, *readint16, *readint32, *readfloat32, *readfloat64;
  t_symbol *writebytes, *writechars, *writestring, *writeline, *writeint16, *writeint32, *writefloat32,
      *writefloat64;
  t_symbol *big, *dos, *mac;
};

// Built on the first call and kept. The initialisers are positional, so their order must match the
// fields of io_symbols. One name gives one symbol, which is why selectors can be compared as
// pointers.
const io_symbols &sym() {
  static const io_symbols s = {gensym("readbytes"),    gensym("readchars"),    gensym("readint16"),
                               gensym("readint32"),    gensym("readfloat32"),  gensym("readfloat64"),
                               gensym("writebytes"),   gensym("writechars"),   gensym("writestring"),
                               gensym("writeline"),    gensym("writeint16"),   gensym("writeint32"),
                               gensym("writefloat32"), gensym("writefloat64"), gensym("big"),
                               gensym("dos"),          gensym("mac")};
  return s;
}

// Every setting other than "big", including "native", is handled as least significant byte first.
bool big_endian(const t_obfile *x) { return x->o_byteorder == sym().big; }

// Reads up to n bytes at the position, never more than the file holds.
std::vector<unsigned char> read_bytes(t_obfile *x, t_qor_int n) {
  std::vector<unsigned char> bytes;
  if (!x || !x->o_fh || n <= 0) return bytes;
  t_qor_size pos = 0, eof = 0;
  // Checking pos against eof first keeps the unsigned subtraction below from wrapping. At position
  // 90 of a 100-byte file, a request for 64 bytes becomes 10.
  if (sysfile_getpos(x->o_fh, &pos) || sysfile_geteof(x->o_fh, &eof) || pos >= eof) return bytes;
  t_qor_size want = (t_qor_size)n < eof - pos ? (t_qor_size)n : eof - pos;
  bytes.resize(want);
  t_qor_size got = want;
  sysfile_read(x->o_fh, &got, bytes.data());
  // The count is capped at want, so the vector can only shrink here and never gains bytes that
  // were not read.
  bytes.resize(got < want ? got : want);
  return bytes;
}

t_qor_int write_bytes(t_obfile *x, const unsigned char *bytes, t_qor_size n) {
  if (!n) return 0;
  t_qor_size count = n;
  sysfile_write(x->o_fh, &count, bytes);
  return (t_qor_int)(count < n ? count : n);
}

// Position i counts from the most significant byte, whichever end of p holds it. The bytes 01 02
// give 258 when big and 513 otherwise.
uint64_t decode(const unsigned char *p, int size, bool big) {
  uint64_t v = 0;
  for (int i = 0; i < size; i++) v |= (uint64_t)p[big ? i : size - 1 - i] << (8 * (size - 1 - i));
  return v;
}

// The reverse of decode, with i counting from the least significant byte: 258 in two bytes becomes
// 01 02 when big and 02 01 otherwise.
void encode(uint64_t v, unsigned char *p, int size, bool big) {
  for (int i = 0; i < size; i++) p[big ? size - 1 - i : i] = (unsigned char)(v >> (8 * i));
}

t_qor_int value_size(t_symbol *s) {
  const io_symbols &y = sym();
  if (s == y.readint16 || s == y.writeint16) return 2;
  if (s == y.readint32 || s == y.readfloat32 || s == y.writeint32 || s == y.writefloat32) return 4;
  if (s == y.readfloat64 || s == y.writefloat64) return 8;
  // Bytes, characters and unknown selectors count as one byte each, so the result is never zero
  // and callers may divide by it.
  return 1;
}

t_atom *new_atoms(size_t n) { return reinterpret_cast<t_atom *>(sysmem_newptr(n * sizeof(t_atom))); }

}  // namespace

t_qor_int obfile_readatoms(t_obfile *x, t_symbol *selector, t_qor_int count, t_atom **atoms) {
  if (!atoms) return 0;
  *atoms = nullptr;
  const io_symbols &y = sym();
  t_qor_int size = value_size(selector);
  // Keeps count * size within 32 bits; for 8-byte values the largest count accepted is 268435455.
  if (count <= 0 || count > INT32_MAX / size) return 0;
  std::vector<unsigned char> bytes = read_bytes(x, count * size);
  // A trailing part of a value gives no atom: 10 bytes read as 4-byte values make 2 atoms, and the
  // last 2 bytes are dropped.
  size_t n = bytes.size() / (size_t)size;
  if (!n) return 0;
  t_atom *av = new_atoms(n);
  if (!av) return 0;
  bool big = big_endian(x);
  for (size_t i = 0; i < n; i++) {
    const unsigned char *p = bytes.data() + i * (size_t)size;
    uint64_t v = decode(p, (int)size, big);
    if (selector == y.readchars) {
      atom_setsym(av + i, byte2symchar(*p));
    } else if (selector == y.readint16) {
      // The narrowing to a signed type restores the sign, so the bits FFFF become -1 and not
      // 65535.
      atom_setlong(av + i, (int16_t)v);
    } else if (selector == y.readint32) {
      atom_setlong(av + i, (int32_t)v);
    } else if (selector == y.readfloat32) {
      uint32_t bits = (uint32_t)v;
      float f;
      // Copying the bits reinterprets them as a float without breaking the aliasing rules, as a
      // pointer cast would.
      memcpy(&f, &bits, sizeof f);
      atom_setfloat(av + i, f);
    } else if (selector == y.readfloat64) {
      double d;
      memcpy(&d, &v, sizeof d);
      atom_setfloat(av + i, d);
    } else {
      atom_setlong(av + i, *p);
    }
  }
  *atoms = av;
  return (t_qor_int)n;
}

t_symbol *obfile_readstring(t_obfile *x, t_qor_int count) {
  std::vector<unsigned char> bytes = read_bytes(x, count);
  if (bytes.empty()) return nullptr;
  std::string text(bytes.begin(), bytes.end());
  // The symbol ends at the first zero byte, even when more bytes were read after it.
  return gensym(text.c_str());
}

t_symbol *obfile_readline(t_obfile *x, t_qor_int maximum) {
  if (!x || !x->o_fh) return nullptr;
  if (maximum <= 0) maximum = OBFILE_READLINE_DEFAULT;
  t_qor_size start = 0;
  // The start is kept because read_bytes reads a whole block ahead, usually past the end of the
  // line.
  if (sysfile_getpos(x->o_fh, &start)) return nullptr;
  std::vector<unsigned char> bytes = read_bytes(x, maximum);
  if (bytes.empty()) return nullptr;
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') end++;
  // Without a break in the block, the position stays after it and the next call goes on with the
  // rest of the line.
  if (end < bytes.size()) {
    size_t next = end + 1;
    // A carriage return and line feed together count as one break. With "ab\r\ncd" read from
    // position 100, end is 2, next is 4 and the file is set to 104.
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') next++;
    sysfile_setpos(x->o_fh, FM_FROMSTART, (t_qor_intptr)(start + next));
  }
  std::string line(bytes.begin(), bytes.begin() + (long)end);
  return gensym(line.c_str());
}

t_qor_int obfile_writeatoms(t_obfile *x, t_symbol *selector, t_qor_int ac, const t_atom *av) {
  if (!x || !x->o_fh || ac <= 0 || !av) return 0;
  const io_symbols &y = sym();
  if (selector == y.writestring || selector == y.writeline) {
    // Only the first atom is written as text; further ones are ignored.
    t_symbol *s = atom_getsym(av);
    const char *text = s ? s->s_name : "";
    t_qor_int written = write_bytes(x, (const unsigned char *)text, strlen(text));
    if (selector == y.writeline) {
      // Both "native" and "unix" end up with a line feed alone.
      const char *brk = x->o_linebreak == y.dos ? "\r\n" : x->o_linebreak == y.mac ? "\r" : "\n";
      write_bytes(x, (const unsigned char *)brk, strlen(brk));
    }
    // The answer counts the bytes of the text, without the line break.
    return written;
  }
  t_qor_int size = value_size(selector);
  bool big = big_endian(x);
  std::vector<unsigned char> bytes((size_t)ac * (size_t)size);
  for (t_qor_int i = 0; i < ac; i++) {
    unsigned char *p = bytes.data() + (size_t)i * (size_t)size;
    const t_atom *a = av + i;
    if (selector == y.writechars) {
      *p = a->a_type == A_SYM ? symchar2byte(a->a_w.w_sym) : 0;
    } else if (selector == y.writefloat32) {
      float f = (float)atom_getfloat(a);
      uint32_t bits;
      memcpy(&bits, &f, sizeof bits);
      encode(bits, p, 4, big);
    } else if (selector == y.writefloat64) {
      double d = atom_getfloat(a);
      uint64_t bits;
      memcpy(&bits, &d, sizeof bits);
      encode(bits, p, 8, big);
    } else {
      // Only the low bytes of the value are kept: 300 written as one byte is stored as 44.
      encode((uint64_t)(uint32_t)atom_getlong(a), p, (int)size, big);
    }
  }
  // Converts bytes back to whole values: if 10 of 12 bytes of 4-byte values were written, the
  // answer is 2.
  return write_bytes(x, bytes.data(), bytes.size()) / size;
}
