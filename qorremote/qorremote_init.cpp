// Class set-up of the remote-object code, traces and settings symbols.
#include <stdarg.h>
#include <stdio.h>
#include <sys/time.h>

#include <mutex>

#include "core/objects/symbol.h"
#include "qorremote/qorremote.h"
#include "qorremote/qorremote_private.h"

// Prepares what the rest of the remote-object code shares: a table of interned symbols, the
// registered classes and a trace switch. qorremote_init fills the table and then sets up the
// classes, once per process, so an entry point can call it each time and read g_qorremote_sym
// afterwards. Tracing needs none of that set-up and looks only at the debug flag.
char g_qorremote_debug = 0;
qorremote_symbols g_qorremote_sym;

namespace {

// gensym gives one pointer per name, so symbols can be compared by address. A field added to
// qorremote_symbols stays null until it gets a line here.
void make_symbols() {
  qorremote_symbols &s = g_qorremote_sym;
  s.nobox = gensym("nobox");
  s.tcpconnection = gensym("tcpconnection");
  s.connect = gensym("connect");
  s.disconnect = gensym("disconnect");
  s.write = gensym("write");
  s.read = gensym("read");
  s.readline = gensym("readline");
  s.waitforclientdisconnect = gensym("waitforclientdisconnect");
  s.startlistening = gensym("startlistening");
  s.stoplistening = gensym("stoplistening");
  s.handleconnection = gensym("handleconnection");
  s.gettoken = gensym("gettoken");
  s.checktoken = gensym("checktoken");
  s.object_new_typed = gensym("object_new_typed");
  s.object_get = gensym("object_get");
  s.object_free = gensym("object_free");
  s.object_method_typed = gensym("object_method_typed");
  s.object_attr_setvalueof = gensym("object_attr_setvalueof");
  s.object_attr_getvalueof = gensym("object_attr_getvalueof");
  s.object_new_typed_response = gensym("object_new_typed_response");
  s.object_get_response = gensym("object_get_response");
  s.object_free_response = gensym("object_free_response");
  s.object_method_typed_response = gensym("object_method_typed_response");
  s.object_attr_setvalueof_response = gensym("object_attr_setvalueof_response");
  s.object_attr_getvalueof_response = gensym("object_attr_getvalueof_response");
  s.serializeblob = gensym("serializeblob");
  s.deserializeblob = gensym("deserializeblob");
}

}  // namespace

void qorremote_init(void) {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it to end, so none sees a half-filled
  // table. A set-up function must not call qorremote_init itself, as call_once would wait on
  // itself.
  std::call_once(once, [] {
    make_symbols();
    qorserver_initclass();
    qorservercontext_initclass();
    serverobject_initclass();
    remoteobject_initclass();
    remoteclientcontext_initclass();
    tcpconnection_initclass();
    namedpipeconnection_initclass();
  });
}

void qorremote_trace(const char *fmt, ...) {
  if (!__atomic_load_n(&g_qorremote_debug, __ATOMIC_RELAXED)) return;
  char text[2048];
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The microseconds are padded with blanks, not zeros: 12 s and 345 us give "12.   345". The
  // message text starts at offset n and is cut at the end of the buffer.
  int n = snprintf(text, sizeof text, "QOR (%d.%6d): ", (int)tv.tv_sec, (int)tv.tv_usec);
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text + n, sizeof text - (size_t)n, fmt, ap);
  va_end(ap);
  // The finished text is passed as an argument, since a percent sign in traced message data would
  // otherwise be taken as a format.
  cpost("%s", text);
}
