// Inside the remote-object code: traces, the protocol symbols and the class
// set-up of each file.
#pragma once

#include "core/objects/qor_types.h"
#include "core/runtime/console.h"

// A trace line "QOR (sec.usec): text" to standard output while debugging is on.
void qorremote_trace(const char *fmt, ...) QOR_PRINTF(1, 2);

// Class set-up, called once by qorremote_init.
void tcpconnection_initclass(void);
void namedpipeconnection_initclass(void);
void remoteobject_initclass(void);
void remoteclientcontext_initclass(void);
void qorserver_initclass(void);
void qorservercontext_initclass(void);
void serverobject_initclass(void);

struct qorremote_symbols {
  t_symbol *nobox, *tcpconnection;
  t_symbol *connect, *disconnect, *write, *read, *readline, *waitforclientdisconnect;
  t_symbol *startlistening, *stoplistening, *handleconnection, *gettoken, *checktoken;
  t_symbol *object_new_typed, *object_get, *object_free, *object_method_typed, *object_attr_setvalueof,
      *object_attr_getvalueof;
  t_symbol *object_new_typed_response, *object_get_response, *object_free_response,
      *object_method_typed_response, *object_attr_setvalueof_response, *object_attr_getvalueof_response;
  t_symbol *serializeblob, *deserializeblob;
};
// Valid once qorremote_init has run.
extern qorremote_symbols g_qorremote_sym;
