// File types: four-character codes in 32-bit integers (first character most
// significant), the registry that maps file-name suffixes to them, and the
// data sniffers that recognise a type from the first bytes of a file or of a
// block of memory.
//
// Name arguments are file names; only the part after the last '/' is searched
// for suffixes. Out names (suffixes, bases) are buffers of QOR_PATH_CHARS
// bytes; a result that would not fit comes back empty.
#pragma once

#include "core/runtime/filehandle.h"
#include "core/files/path.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define FILETYPE_TEXT 0x54455854u        // 'TEXT'
#define FILETYPE_JSON 0x4A534F4Eu        // 'JSON'
#define FILETYPE_MIDI 0x4D696469u        // 'Midi'
#define FILETYPE_SEQTEXT 0x396E386Eu     // '9n8n'
#define FILETYPE_BINPATCHER 0x716F7262u  // 'qorb'
#define FILETYPE_COLLECTIVE 0x71764063u  // 'qv@c'
#define FILETYPE_APPLICATION 0x4150504Cu // 'APPL'
#define FILETYPE_EXTERNAL_BUNDLE 0x694C6158u    // 'iLaX'
#define FILETYPE_EXTERNAL_FRAGMENT 0x694C6146u  // 'iLaF'
#define FILETYPE_EXTERNAL_ANY 0x3F3F3F3Fu       // '????'

// Bytes read from a file for sniffing; no sniffer sees more.
#define FILEFORMAT_SNIFF_BYTES 256
// Results of fileformat_typetosuffix and fileformat_typetosuffix_description.
#define FILEFORMAT_MAX_SUFFIXES 64

// One registry row: a suffix with its type.
typedef struct _fileformat_entry {
  t_symbol *suffix;       // with its leading dot; compared without regard to case
  t_qor_uint type;
  t_qor_int nosub;      // 1: the suffix is kept when suffixes are stripped
  t_symbol *description;  // the empty symbol when none was given
  short ambiguous;        // 1: the suffix is registered with more than one type
} t_fileformat_entry;

// A sniffer: the open file (null for memory), the buffered bytes, a reserved
// zero, the bytes to examine, the file's length (0 for memory) and the
// pattern. Nonzero when the data is of the sniffer's type.
typedef long (*t_fileformat_sniffer)(t_filehandle fh, const unsigned char *data, long reserved, long count,
                                     t_qor_size length, const short *pattern);

// ---- The registry -------------------------------------------------------------

// Makes the registry and the sniffer list with the built-in rows and
// sniffers; nothing when the registry exists. Any registry function makes it
// on first use, until fileformat_shutdown.
QOR_API void fileformat_init(void);
// Adds a suffix and type (a symbol of up to four characters); an existing row
// of that suffix and type only gets the new description. kind: the empty
// symbol or null informs no file kind.
QOR_API void fileformat_add(t_symbol *suffix, t_symbol *type, t_qor_int nosub, t_symbol *description,
                            t_symbol *kind);
// Frees the registry; queries answer 0 or empty until fileformat_init.
QOR_API void fileformat_shutdown(void);
// Posts one line per row in registration order.
QOR_API void fileformat_printlist(void);

// The first row with the suffix (without regard to case), or null.
QOR_API t_fileformat_entry *fileformat_lookup(const char *suffix);

// ---- Suffixes and types -----------------------------------------------------

QOR_API void fileformat_suffix(const char *name, char *suffix);
QOR_API void fileformat_divide(const char *name, char *suffix, char *base);
QOR_API void fileformat_suffix2(const char *name, char *suffix);
// 1 with the type of the first row of the name's suffix (0 when none); 0
// without a registry or a suffix.
QOR_API short fileformat_type(const char *name, t_qor_uint *type);
QOR_API t_qor_uint fileformat_suffixtotype(const char *suffix);
QOR_API t_symbol *fileformat_suffixtodesc(const char *suffix);  // null when unregistered
QOR_API short fileformat_subok(const char *suffix);
// Every suffix (and description) of a type in registration order, at most
// FILEFORMAT_MAX_SUFFIXES of them.
QOR_API void fileformat_typetosuffix_description(t_qor_uint type, t_symbol **suffixes, t_symbol **descriptions,
                                                 long *count);
QOR_API void fileformat_typetosuffix(t_qor_uint type, t_symbol **suffixes, long *count);
QOR_API void fileformat_typetofirstsuffix(t_qor_uint type, t_symbol **suffix);
QOR_API short fileformat_suffixcouldmap(const char *name, t_qor_uint type);
QOR_API short fileformat_match(const char *name, const t_qor_uint *types, short count, char *base,
                               t_qor_uint *type);
QOR_API void fileformat_typesuffix(const char *name, char *suffix, const t_qor_uint *types, short count);
// Cut in place a suffix registered for one of the types; a suffix with
// nosub stays unless force is set. An empty type list strips nothing.
QOR_API void fileformat_stripsuffixnosub(char *name, const t_qor_uint *types, short count, short force);
QOR_API void fileformat_stripsuffix(char *name, const t_qor_uint *types, short count);
QOR_API int fileformat_strcmp(const char *a, const char *b, const t_qor_uint *types, short count);
QOR_API void fileformat_typetostring(t_qor_uint type, char *out);  // out: 5 bytes
QOR_API void fileformat_symtofiletype(t_symbol *s, t_qor_uint *type);
QOR_API void fileformat_filetypetosym(t_qor_uint type, t_symbol **s);

// ---- Sniffing -----------------------------------------------------------------

// Appends a sniffer unless the type has one. A pattern of count entries (-1
// matches any byte) is copied; null for sniffers that need none.
QOR_API void fileformat_installsniffer(t_qor_uint type, t_fileformat_sniffer fn, long count,
                                       const short *pattern);
// Receiver message "definesniffer" (type, one value per byte).
QOR_API t_qor_err fileformat_definesniffer(void *x, t_symbol *s, long argc, t_atom *argv);
QOR_API long fileformat_matchdatasniffer(t_filehandle fh, const unsigned char *data, long reserved, long count,
                                         t_qor_size length, const short *pattern);
QOR_API long fileformat_textsniffer(t_filehandle fh, const unsigned char *data, long reserved, long count,
                                    t_qor_size length, const short *pattern);
QOR_API long fileformat_qorbsniffer(t_filehandle fh, const unsigned char *data, long reserved, long count,
                                    t_qor_size length, const short *pattern);
// 1 with the type when a sniffer (of the listed types, in list order; any
// type when count is 0) matched the file or the first 256 bytes of the data.
QOR_API short fileformat_sniff(const char *name, short path, t_qor_uint *type, const t_qor_uint *types,
                               short count);
QOR_API short fileformat_sniffdata(const void *data, t_qor_size length, t_qor_uint *type,
                                   const t_qor_uint *types, short count);
// Sniffs an open file from its start; the handle stays open.
QOR_API short fileformat_sniffhandle(t_filehandle fh, t_qor_uint *type, const t_qor_uint *types, short count);
QOR_API short fileformat_sniffambiguous(const char *name, short path, const t_fileformat_entry *entry,
                                        t_qor_uint *type);

// ---- Typing files and packages ------------------------------------------------

QOR_API short fileformat_filetype(const char *name, short path, t_qor_uint *type, const t_qor_uint *types,
                                  short count, short sniff);
QOR_API short fileformat_filetype_foldertest(const char *name, short path, t_qor_uint *type,
                                             const t_qor_uint *types, short count, short sniff,
                                             short foldertest);
// Package flag of a reference; its extension (no dot, null when it has none)
// and its registered type when asked for.
QOR_API short fileformat_ispackage(const t_fileref *ref, t_symbol **extension, t_qor_uint *type);
// 1 for a package, with ".ext" in suffix (QOR_PATH_CHARS bytes) when given.
QOR_API short fileformat_ispkg(const char *name, short path, char *suffix, t_qor_uint *type);
QOR_API short fileformat_typeisfolder(t_qor_uint type);

QOR_END_C
