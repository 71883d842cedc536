// A file as an object (class "obfile" in "nobox"): found by name on the
// search path or created, configured through attributes (byte order, line
// break, access, types) and driven by messages that answer in their return
// atom, for scripting hosts.
#pragma once

#include "core/runtime/filehandle.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define OBFILE_MAXTYPES 128
#define OBFILE_READLINE_DEFAULT 512

typedef struct obfile {
  t_object o_ob;
  void *o_obex;
  t_symbol *o_filename;        // the empty symbol when none
  short o_path;                // 0 until the file is found or made
  t_qor_int o_numtypes;
  t_symbol *o_typelist[OBFILE_MAXTYPES];
  t_symbol *o_filetype;        // four characters, or the empty symbol
  t_symbol *o_byteorder;       // "native", "big" or "little"
  t_symbol *o_linebreak;       // "native", "dos", "mac" or "unix"
  t_symbol *o_access;          // "read", "write" or "readwrite"
  t_qor_int o_isopen;
  t_filehandle o_fh;           // null when closed
} t_obfile;

// Start-up: the 256 one-byte symbols and the class. Later calls do nothing.
QOR_API void obfile_init(void);
// The symbol of the one-byte text of a byte (byte 0: the empty symbol), and
// the first byte of a symbol's name (0 for null).
QOR_API t_symbol *byte2symchar(unsigned char byte);
QOR_API unsigned char symchar2byte(t_symbol *s);
// A four-character code from a symbol's first four characters, padded with
// spaces, the first most significant; the empty symbol (and null) give 'TEXT'.
QOR_API t_qor_uint sym2type(t_symbol *s);
// The type list as codes into types (room for OBFILE_MAXTYPES); the count.
QOR_API t_qor_int obfile_typelistconvert(t_obfile *x, t_qor_uint *types);

// Arguments: file name, access (default "read"), then file types, the first
// of which becomes the file type; attribute groups may follow. Opens the file.
QOR_API void *obfile_new(t_symbol *s, t_qor_int ac, t_atom *av);
QOR_API void obfile_free(t_obfile *x);

// (Re)opens the file from the attributes: 0, or the open or look-up error.
QOR_API t_qor_err obfile_open(t_obfile *x);
QOR_API void obfile_close(t_obfile *x);

// The atoms a read message gives ("readbytes", "readchars", "readint16",
// "readint32", "readfloat32", "readfloat64") for count values, in a new array
// (sysmem_freeptr); the number of atoms, 0 when nothing was read (*atoms null).
QOR_API t_qor_int obfile_readatoms(t_obfile *x, t_symbol *selector, t_qor_int count, t_atom **atoms);
// "readstring" and "readline": the symbol read, or null when nothing was read.
QOR_API t_symbol *obfile_readstring(t_obfile *x, t_qor_int count);
QOR_API t_symbol *obfile_readline(t_obfile *x, t_qor_int maximum);
// The write messages: the count they answer.
QOR_API t_qor_int obfile_writeatoms(t_obfile *x, t_symbol *selector, t_qor_int ac, const t_atom *av);

QOR_END_C
