// Connections over named pipes of our own: a pair of FIFOs (0600) in the
// private runtime folder, "<name>.in" from client to server and
// "<name>.out" back. The kernel makes none itself.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"
#include "qorremote/stream.h"

QOR_BEGIN_C

struct qorremote_listenstate;

typedef struct _namedpipeconnection {
  t_object ob;
  t_qorstream *pipe;       // the open pipe pair (owned), or null
  t_systhread listenthread;
  t_qor_int stop;
  t_object *server;
  t_symbol *name;          // the pipe made while listening
  unsigned char peeked;    // the listener's first byte of a request...
  unsigned char haspeeked; // ...handed out before anything else
  char *prefix;            // put before every pipe name (empty)
  int cancelfd;            // the listener's: ends every wait of it and its connections
  struct qorremote_listenstate *threads;
} t_namedpipeconnection;

QOR_END_C
