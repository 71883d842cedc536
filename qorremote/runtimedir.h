// The private runtime folder of remote connections, names of local sockets
// and pipes in it, and the token files of TCP servers.
#pragma once

#include <stddef.h>

#include "core/objects/qor_types.h"

// "/tmp/com.karvo93.<euid>", where peers look for local sockets: made 0700
// when missing and checked on every call (qorremote_privatefolder). 0, or -1
// when it cannot be made or is not private.
t_qor_err qorremote_runtimedir(char *dir, size_t size);
// Makes a missing folder with mode 0700; refuses, with a message, one that
// is not ours, not 0700 or a symbolic link. 0 or -1.
t_qor_err qorremote_privatefolder(const char *dir);
// Tests put the runtime folder into a folder of their own ("/tmp" again with null).
void qorremote_setruntimebase(const char *base);
// The path of a local socket or pipe: the folder, "/" and the name. The name
// must be nonempty, without "/" and neither "." nor "..". 0 or -1.
t_qor_err qorremote_runtimepath(const char *name, char *path, size_t size);

// Token text: 128 random bits as 32 lowercase hex digits.
#define QORREMOTE_TOKEN_CHARS 32
// Writes a new token to "remote-<port>.token" (0600). 0 or -1.
t_qor_err qorremote_token_write(long port, char *token, size_t size);
// Reads the token of a port; the file must be ours, 0600 and no link. 0 or -1.
t_qor_err qorremote_token_read(long port, char *token, size_t size);
void qorremote_token_remove(long port);
// Whether two token texts are equal, compared in constant time.
bool qorremote_token_equal(const char *given, const char *expected);
