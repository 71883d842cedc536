// The file object: class, attributes, creation, opening and the messages.
#include "core/objects/method_cast_private.h"
#include "core/runtime/obfile.h"

#include <stddef.h>
#include <string.h>

#include <mutex>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/files/path.h"
#include "core/objects/symbol.h"

namespace {

using qor_method::as_method;

// Interned symbols, so modes and message names can be compared by pointer. A member called plain
// unix would clash with a macro that some compilers predefine.
struct obfile_symbols {
  t_symbol *read, *write, *readwrite, *native, *big, *little, *dos, *mac, *unix_, *nobox, *atomarray;
  t_symbol *readstring, *readline;
};

const obfile_symbols &sym() {
  static const obfile_symbols s = {gensym("read"),   gensym("write"),     gensym("readwrite"),
                                   gensym("native"), gensym("big"),       gensym("little"),
                                   gensym("dos"),    gensym("mac"),       gensym("unix"),
                                   gensym("nobox"),  gensym("atomarray"), gensym("readstring"),
                                   gensym("readline")};
  return s;
}

// Two flags, because byte2symchar needs the byte table without creating the class.
std::once_flag s_class_once, s_bytes_once;
t_symbol *s_bytesyms[256];
t_class *s_class = nullptr;

// A null or unlisted symbol gives the fallback, so a setter called without a symbol restores the
// default.
t_symbol *one_of(t_symbol *s, t_symbol *fallback, std::initializer_list<t_symbol *> allowed) {
  for (t_symbol *a : allowed)
    if (s == a) return s;
  return fallback;
}

t_symbol *normal_access(t_symbol *s) { return one_of(s, sym().read, {sym().write, sym().readwrite}); }
t_symbol *normal_byteorder(t_symbol *s) { return one_of(s, sym().native, {sym().big, sym().little}); }
t_symbol *normal_linebreak(t_symbol *s) { return one_of(s, sym().native, {sym().dos, sym().mac, sym().unix_}); }

// Looks at the first atom alone; a number there counts as no argument.
t_symbol *symbol_arg(t_qor_int ac, const t_atom *av) {
  return ac > 0 && av && av->a_type == A_SYM ? av->a_w.w_sym : nullptr;
}

// One atom for a getter, in the caller's array or a new one.
t_atom *result_atom(t_qor_int *ac, t_atom **av) {
  char allocated = 0;
  if (atom_alloc(ac, av, &allocated)) return nullptr;
  *ac = 1;
  return *av;
}

// Reverses sym2type for a four-character code. Padding spaces stay in the name.
t_symbol *type_symbol(t_qor_uint type) {
  char text[5] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type, 0};
  return gensym(text);
}

// ---- Attribute accessors ---------------------------------------------------

t_qor_err get_foldername(t_obfile *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_atom *a = result_atom(ac, av);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  char full[QOR_PATH_CHARS];
  std::string folder;
  if (x->o_path && x->o_filename && *x->o_filename->s_name &&
      !path_topotentialname(x->o_path, x->o_filename->s_name, full, 0) && !path_nameconform(full, full, QOR_PATH_STYLE_NATIVE, QOR_PATH_TYPE_PATH)) {
    folder = full;
    // Cuts at the last slash but keeps that of the root: "/a/b" gives "/a", while "/b", with its
    // slash at 0, gives "/".
    folder.erase(folder.rfind('/') ? folder.rfind('/') : 1);
  }
  atom_setsym(a, gensym(folder.c_str()));
  return QOR_ERR_NONE;
}

// Answers -1 without an open file or when the query fails, so that 0 remains a real position.
t_qor_err get_position(t_obfile *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_atom *a = result_atom(ac, av);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  t_qor_size pos = 0;
  atom_setlong(a, x->o_fh && !sysfile_getpos(x->o_fh, &pos) ? (t_qor_int)pos : -1);
  return QOR_ERR_NONE;
}

// Without an open file the new position is dropped, and no error is reported.
t_qor_err set_position(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->o_fh && ac > 0 && av) sysfile_setpos(x->o_fh, FM_FROMSTART, atom_getlong(av));
  return QOR_ERR_NONE;
}

t_qor_err get_eof(t_obfile *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_atom *a = result_atom(ac, av);
  if (!a) return QOR_ERR_OUT_OF_MEM;
  t_qor_size eof = 0;
  atom_setlong(a, x->o_fh && !sysfile_geteof(x->o_fh, &eof) ? (t_qor_int)eof : -1);
  return QOR_ERR_NONE;
}

// A negative length is ignored like a missing file, without an error.
t_qor_err set_eof(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  if (x->o_fh && ac > 0 && av && atom_getlong(av) >= 0) sysfile_seteof(x->o_fh, (t_qor_size)atom_getlong(av));
  return QOR_ERR_NONE;
}

// A new name is looked up again when the file is next opened.
t_qor_err set_filename(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  t_symbol *s = symbol_arg(ac, av);
  x->o_filename = s ? s : gensym("");
  // Until that open succeeds, foldername comes out blank, as it needs a path.
  x->o_path = 0;
  return QOR_ERR_NONE;
}

// An open handle keeps the permission it was opened with; the new mode counts from the next
// obfile_open.
t_qor_err set_access(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  x->o_access = normal_access(symbol_arg(ac, av));
  return QOR_ERR_NONE;
}

t_qor_err set_byteorder(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  x->o_byteorder = normal_byteorder(symbol_arg(ac, av));
  return QOR_ERR_NONE;
}

t_qor_err set_linebreak(t_obfile *x, t_object *, t_qor_int ac, t_atom *av) {
  x->o_linebreak = normal_linebreak(symbol_arg(ac, av));
  return QOR_ERR_NONE;
}

// ---- Messages ----------------------------------------------------------------

t_qor_err msg_open(t_obfile *x, t_symbol *, t_qor_int, t_atom *) { return obfile_open(x); }

void msg_close(t_obfile *x) { obfile_close(x); }

// Serves all the read messages and tells them apart by s. The two text forms answer a symbol, the
// others an atomarray object. rv is left alone when nothing was read or the array could not be
// made.
t_qor_err msg_read(t_obfile *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  t_qor_int count = ac > 0 && av ? atom_getlong(av) : 0;
  if (s == sym().readstring || s == sym().readline) {
    // readline replaces a missing count with its default, whereas readstring is given 0.
    t_symbol *text = s == sym().readline ? obfile_readline(x, ac > 0 && av ? count : OBFILE_READLINE_DEFAULT)
                                         : obfile_readstring(x, count);
    if (text) atom_setsym(rv, text);
    return QOR_ERR_NONE;
  }
  t_atom *atoms = nullptr;
  t_qor_int n = obfile_readatoms(x, s, count, &atoms);
  if (n) {
    void *array = object_new(sym().nobox, sym().atomarray, (intptr_t)n, atoms);
    if (array) atom_setobj(rv, array);
  }
  sysmem_freeptr(atoms);
  return QOR_ERR_NONE;
}

t_qor_err msg_write(t_obfile *x, t_symbol *s, t_qor_int ac, t_atom *av, t_atom *rv) {
  atom_setlong(rv, obfile_writeatoms(x, s, ac, av));
  return QOR_ERR_NONE;
}

void add_attr(t_class *c, t_object *attr) {
  if (attr) class_addattr(c, attr);
}

void make_byte_symbols() {
  for (int i = 0; i < 256; i++) {
    char text[2] = {(char)i, 0};
    s_bytesyms[i] = gensym(text);
  }
}

// Runs once under s_class_once. If class_new fails, s_class stays null for good, because call_once
// does not repeat a call that returned, and obfile_new then answers null each time.
void make_class() {
  t_class *c = class_new("obfile", as_method(obfile_new), as_method(obfile_free), (t_qor_int)sizeof(t_obfile),
                         nullptr, A_GIMME, 0);
  if (!c) return;
  class_obexoffset_set(c, offsetof(t_obfile, o_obex));
  t_symbol *ps_symbol_type = gensym("symbol"), *ps_long_type = gensym("long");
  // Attributes backed by a field pass its offset and need a setter only where the value is
  // normalised or the path must be dropped. foldername, position and eof have no field, so their
  // getters work the value out.
  add_attr(c, attr_offset_new("filename", ps_symbol_type, 0, nullptr, as_method(set_filename),
                              offsetof(t_obfile, o_filename)));
  add_attr(c, attr_offset_new("foldername", ps_symbol_type, QOR_ATTR_NOSET, as_method(get_foldername), nullptr,
                              0));
  add_attr(c, attr_offset_new("position", ps_long_type, 0, as_method(get_position), as_method(set_position), 0));
  add_attr(c, attr_offset_new("eof", ps_long_type, 0, as_method(get_eof), as_method(set_eof), 0));
  // Cannot be set from outside, because obfile_open and obfile_close keep it in step with o_fh.
  add_attr(c, attr_offset_new("isopen", ps_long_type, QOR_ATTR_NOSET, nullptr, nullptr,
                              offsetof(t_obfile, o_isopen)));
  add_attr(c, attr_offset_new("access", ps_symbol_type, 0, nullptr, as_method(set_access),
                              offsetof(t_obfile, o_access)));
  add_attr(c, attr_offset_new("byteorder", ps_symbol_type, 0, nullptr, as_method(set_byteorder),
                              offsetof(t_obfile, o_byteorder)));
  add_attr(c, attr_offset_new("linebreak", ps_symbol_type, 0, nullptr, as_method(set_linebreak),
                              offsetof(t_obfile, o_linebreak)));
  add_attr(c, attr_offset_new("filetype", ps_symbol_type, 0, nullptr, nullptr, offsetof(t_obfile, o_filetype)));
  add_attr(c, attr_offset_array_new("typelist", ps_symbol_type, OBFILE_MAXTYPES, 0, nullptr, nullptr,
                                    offsetof(t_obfile, o_numtypes), offsetof(t_obfile, o_typelist)));

  class_addmethod(c, as_method(msg_open), "open", A_GIMME, 0);
  class_addmethod(c, as_method(msg_close), "close", 0);
  for (const char *name : {"readbytes", "readchars", "readstring", "readline", "readint16", "readint32",
                           "readfloat32", "readfloat64"})
    class_addmethod(c, as_method(msg_read), name, A_GIMMERET, 0);
  for (const char *name : {"writebytes", "writechars", "writestring", "writeline", "writeint16", "writeint32",
                           "writefloat32", "writefloat64"})
    class_addmethod(c, as_method(msg_write), name, A_GIMMERET, 0);
  class_register(sym().nobox, c);
  s_class = c;
}

// Splits a name at its last "/", ":" or "\" into folder and file.
void split_name(const std::string &name, std::string &folder, std::string &file) {
  size_t at = name.find_last_of("/:\\");
  if (at == std::string::npos) {
    folder.clear();
    file = name;
    return;
  }
  // "a/b.txt" splits into "a" and "b.txt". A separator at 0 is itself the folder, so "/b" gives
  // "/" and "b", and the root is not mistaken for a missing folder.
  folder = at ? name.substr(0, at) : name.substr(0, 1);
  file = name.substr(at + 1);
}

}  // namespace

void obfile_init(void) {
  std::call_once(s_bytes_once, make_byte_symbols);
  std::call_once(s_class_once, make_class);
}

t_symbol *byte2symchar(unsigned char byte) {
  std::call_once(s_bytes_once, make_byte_symbols);
  return s_bytesyms[byte];
}

unsigned char symchar2byte(t_symbol *s) { return s ? (unsigned char)s->s_name[0] : 0; }

// Takes the first four characters and pads with spaces: "ab" becomes 0x61622020.
t_qor_uint sym2type(t_symbol *s) {
  if (!s || !*s->s_name) return 0x54455854u;  // 'TEXT'
  t_qor_uint type = 0;
  const char *p = s->s_name;
  for (int i = 0; i < 4; i++) {
    unsigned char c = *p ? (unsigned char)*p++ : ' ';
    type = type << 8 | c;
  }
  return type;
}

// types needs room for OBFILE_MAXTYPES entries. Capping the count here keeps a larger stored
// o_numtypes from running past either array.
t_qor_int obfile_typelistconvert(t_obfile *x, t_qor_uint *types) {
  if (!x || !types) return 0;
  t_qor_int n = x->o_numtypes < OBFILE_MAXTYPES ? x->o_numtypes : OBFILE_MAXTYPES;
  for (t_qor_int i = 0; i < n; i++) types[i] = sym2type(x->o_typelist[i]);
  return n;
}

// Takes a name, an access mode and file types, then attributes: "a.txt write TEXT @byteorder big"
// has 3 plain arguments. The object is returned even if its file could not be opened; isopen tells
// which.
void *obfile_new(t_symbol *s, t_qor_int ac, t_atom *av) {
  obfile_init();
  if (!s_class) return nullptr;
  auto *x = static_cast<t_obfile *>(object_alloc(s_class));
  if (!x) return nullptr;
  t_symbol *empty = gensym("");
  // attr_args_offset is given a short, so the count is capped at 32767 before the cast.
  t_qor_int plain = attr_args_offset((short)(ac < 32767 ? ac : 32767), av);
  t_symbol *name = symbol_arg(plain, av);
  x->o_filename = name ? name : empty;
  x->o_path = 0;
  x->o_access = normal_access(plain > 1 ? symbol_arg(1, av + 1) : nullptr);
  x->o_numtypes = 0;
  // Other atoms are skipped, and symbols beyond OBFILE_MAXTYPES are dropped. The first type kept
  // also becomes the file type.
  for (t_qor_int i = 2; i < plain && x->o_numtypes < OBFILE_MAXTYPES; i++)
    if (av[i].a_type == A_SYM) x->o_typelist[x->o_numtypes++] = av[i].a_w.w_sym;
  x->o_filetype = x->o_numtypes ? x->o_typelist[0] : empty;
  x->o_byteorder = sym().native;
  x->o_linebreak = sym().native;
  x->o_isopen = 0;
  x->o_fh = nullptr;
  // Attributes must follow the defaults, which would otherwise overwrite them, and precede the
  // open, which depends on access, filetype and typelist.
  if (ac > plain) attr_args_process(x, (short)(ac - plain), av + plain);
  obfile_open(x);
  return x;
}

void obfile_free(t_obfile *x) { obfile_close(x); }

// Clearing the handle lets close, free and a new open follow each other in any order: a second
// call finds nothing to close.
void obfile_close(t_obfile *x) {
  if (!x) return;
  if (x->o_fh) sysfile_close(x->o_fh);
  x->o_fh = nullptr;
  x->o_isopen = 0;
}

// Locates and opens the file, or creates it when a writing mode finds none. The old handle is
// closed first, even if the new open then fails. Name, path and type change only on success, so a
// failed open leaves the object closed but ready to retry with the same settings. A blank name
// just closes and reports no error.
t_qor_err obfile_open(t_obfile *x) {
  if (!x) return QOR_ERR_INVALID_PTR;
  obfile_close(x);
  if (!x->o_filename || !*x->o_filename->s_name) return QOR_ERR_NONE;
  char name[QOR_FILENAME_CHARS > QOR_PATH_CHARS ? QOR_FILENAME_CHARS : QOR_PATH_CHARS];
  snprintf(name, sizeof name, "%s", x->o_filename->s_name);
  short path = x->o_path;
  t_qor_uint type = 0;
  short lookup = 0;
  // A path kept from an earlier open skips the search. lookup then stays 0, so the file counts as
  // found, and one that has vanished is not created anew.
  if (!path) {
    t_qor_uint types[OBFILE_MAXTYPES];
    t_qor_int n = obfile_typelistconvert(x, types);
    lookup = locatefile_extended(name, &path, &type, types, (short)n);
  }
  bool found = !lookup;
  t_filehandle fh = nullptr;
  t_qor_err err;
  if (x->o_access == sym().read) {
    // Reading never creates a file, so the lookup error goes back to the caller.
    if (!found) return lookup;
    err = path_opensysfile(name, path, &fh, QOR_PERM_READ);
  } else if (!found) {
    std::string folder, file;
    split_name(name, folder, file);
    path = 0;
    char rest[QOR_FILENAME_CHARS];
    // The folder must resolve already, since only the file itself is created.
    if (!folder.empty() && path_frompathname(folder.c_str(), &path, rest, sizeof rest)) return QOR_ERR_GENERIC;
    // path now stands for the folder, so name keeps just the last part.
    snprintf(name, sizeof name, "%s", file.c_str());
    err = path_createsysfile(name, path, (t_qor_int)sym2type(x->o_filetype), &fh);
  } else {
    err = path_opensysfile(name, path, &fh, x->o_access == sym().write ? QOR_PERM_WRITE : QOR_PERM_READWRITE);
  }
  // A missing handle counts as a failure even when no error came with it.
  if (err || !fh) return err ? err : QOR_ERR_GENERIC;
  x->o_fh = fh;
  x->o_isopen = 1;
  // type is still 0 for a file reached by its kept path, and the earlier file type then stays.
  if (type) x->o_filetype = type_symbol(type);
  // Keeping the located name and path lets a later open go straight to the same file and gives
  // foldername its path.
  x->o_filename = gensym(name);
  x->o_path = path;
  return QOR_ERR_NONE;
}
