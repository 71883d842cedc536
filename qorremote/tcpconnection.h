// Connections over TCP and local (Unix-domain) sockets, as client and as
// listener. Local sockets live in the private runtime folder by name (0600),
// and a peer of another user is closed on either side. TCP listens on
// 127.0.0.1 unless any address is allowed; a listener writes its token file
// and refuses requests without its token. A listener's connections, over TCP
// or a local socket, wait without a thread until their header line is whole
// (QORREMOTE_UNAUTHENTICATED_LIMIT).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/systhread.h"
#include "qorremote/runtimedir.h"
#include "qorremote/stream.h"

QOR_BEGIN_C

struct qorremote_listenstate;
struct qorremote_unauthset;

typedef struct _tcpconnection {
  t_object ob;
  t_qorstream *socket;     // the connected stream (owned), or null
  t_systhread listenthread;
  t_qor_int stop;
  t_object *server;        // receives "handleconnection" for each accepted connection
  int listenfd;            // the listening socket, or -1
  int cancelfd;            // the listener's: ends every wait of it and its connections
  long port;               // the TCP port listened on (its token file), or 0
  char *socketpath;        // the local socket listened on, or null
  char token[QORREMOTE_TOKEN_CHARS + 1];  // sent (client) or required (listener, accepted)
  t_qor_int needtoken;   // accepted over TCP: requests must carry the token
  struct qorremote_listenstate *threads;  // connection threads of a listener
  struct qorremote_unauthset *unauth;     // a listener's connections whose header line is not whole
} t_tcpconnection;

// A connection around a connected socket descriptor (it then owns it); for
// accepted connections the listener passes itself, else null.
QOR_API t_tcpconnection *tcpconnection_newwithsocket(int fd, t_object *server, t_tcpconnection *listener);
// Connections being served by a listener.
QOR_API t_qor_int tcpconnection_activecount(t_tcpconnection *listener);
// Whether the peer of a connected local socket runs as our effective user.
QOR_API t_qor_int qorremote_peerisus(int fd);

QOR_END_C
