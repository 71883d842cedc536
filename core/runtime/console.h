// Console output: printf-style lines into the console, tagged with a kind
// and the reporting object; cpost writes to standard output only.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Kinds of console line.
enum { POST_KIND_POST = 0, POST_KIND_ERROR = 1, POST_KIND_WARNING = 2, POST_KIND_BUG = 3 };

// Every formatting function formats into a buffer of this size; longer
// output is cut to one byte less.
#define POST_LINE_SIZE 2048
// Flags passed with every line of the post family.
#define POST_FLAGS_LINE 7

#define QOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

QOR_API void post(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void error(const char *fmt, ...) QOR_KERNEL_SYMBOL("qor_error") QOR_PRINTF(1, 2);
QOR_API void warn(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void bug(const char *fmt, ...) QOR_PRINTF(1, 2);
QOR_API void cpost(const char *fmt, ...) QOR_PRINTF(1, 2);

QOR_API void object_post(void *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_error(void *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_warn(void *x, const char *fmt, ...) QOR_PRINTF(2, 3);
QOR_API void object_bug(void *x, const char *fmt, ...) QOR_PRINTF(2, 3);
// Shown in the message bar of the object's patcher; an ordinary error
// without a patcher.
QOR_API void object_error_obtrusive(void *x, const char *fmt, ...) QOR_PRINTF(2, 3);

QOR_API void poststring(const char *s);
QOR_API void postlong(t_qor_int value);
QOR_API void postfloat(double value);
QOR_API void postatom(const t_atom *a);
QOR_API void postatoms(long argc, const t_atom *argv);  // one line per atom
QOR_API void xsetpost(void);                            // an empty line

QOR_API t_qor_int errorcount_get(void);
QOR_API void errorcount_set(t_qor_int value);

QOR_API void post_displayrecent(void);
QOR_API void post_shownew(void);
QOR_API void post_show(void);
QOR_API void post_mayshow(void);
QOR_API void post_init(void);
QOR_API void cpost_init(void);

// When nonzero, every console line is also written to standard output.
QOR_API extern char g_qor_mirrortoconsole;

// The function cpost writes with (the system's write).
typedef long (*t_cpost_write)(int fd, const void *buf, size_t count);
QOR_API extern t_cpost_write cpost_write;

QOR_END_C
