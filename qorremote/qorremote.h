// Remote objects: the message format, its writer and reader, proxies of
// objects in another process (`remoteobject`) and the ten client calls.
// Every call opens a fresh connection, sends one request, reads one response
// and closes the connection.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Flag bit 0 of a request: not served while the peer's main thread waits
// inside a client call of its own.
#define QORREMOTE_FLAG_NOREENTRY 1

// A proxy: the server URL and the object's id there (0 until answered).
typedef struct _remoteobject {
  t_object ob;
  t_symbol *url;
  t_qor_int id;
} t_remoteobject;

// Client calls. The forms without flags send flags 0. A failed call answers
// -1 (or null).
QOR_API t_remoteobject *remote_object_new_typed(t_symbol *url, t_symbol *name_space, t_symbol *classname,
                                                t_qor_int argc, t_atom *argv, t_qor_int contentlength,
                                                const char *content);
QOR_API t_remoteobject *remote_object_new_typed_flags(t_symbol *url, t_symbol *name_space, t_symbol *classname,
                                                      t_qor_int argc, t_atom *argv, t_qor_int flags,
                                                      t_qor_int contentlength, const char *content);
QOR_API t_remoteobject *remote_object_get(t_symbol *url, t_symbol *name, t_qor_int contentlength,
                                          const char *content);
QOR_API t_remoteobject *remote_object_get_flags(t_symbol *url, t_symbol *name, t_qor_int flags,
                                                t_qor_int contentlength, const char *content);
QOR_API t_qor_err remote_object_method_typed(t_remoteobject *x, t_symbol *method, t_qor_int argc, t_atom *argv,
                                             t_atom *rv, t_qor_int contentlength, const char *content);
QOR_API t_qor_err remote_object_method_typed_flags(t_remoteobject *x, t_symbol *method, t_qor_int argc,
                                                   t_atom *argv, t_atom *rv, t_qor_int flags,
                                                   t_qor_int contentlength, const char *content);
QOR_API t_qor_err remote_object_attr_setvalueof(t_remoteobject *x, t_symbol *attribute, t_qor_int argc,
                                                t_atom *argv, t_qor_int contentlength, const char *content);
QOR_API t_qor_err remote_object_attr_setvalueof_flags(t_remoteobject *x, t_symbol *attribute, t_qor_int argc,
                                                      t_atom *argv, t_qor_int flags, t_qor_int contentlength,
                                                      const char *content);
QOR_API t_qor_err remote_object_attr_getvalueof(t_remoteobject *x, t_symbol *attribute, t_qor_int *argc,
                                                t_atom **argv, t_qor_int contentlength, const char *content);
QOR_API t_qor_err remote_object_attr_getvalueof_flags(t_remoteobject *x, t_symbol *attribute, t_qor_int *argc,
                                                      t_atom **argv, t_qor_int flags, t_qor_int contentlength,
                                                      const char *content);

// One message through the connection's "write": 0, or -1 on a short write.
QOR_API t_qor_err qorremote_sendmessage(t_object *connection, t_symbol *selector, t_qor_int argc, t_atom *argv,
                                        t_qor_int flags, t_qor_int contentlength, const char *content);
// One message through the connection's "readline" and "read". Every out
// place but the selector may be null; the caller frees the atoms and the
// content with sysmem_freeptr. 0, -1, or the connection's "readline" error.
// On the main thread the read runs on a thread of its own while the main
// thread serves the server's requests.
QOR_API t_qor_err qorremote_readmessage(t_object *connection, t_symbol **selector, t_qor_int *argc, t_atom **argv,
                                        t_qor_int *flags, t_qor_int *contentlength, char **content);

// Makes the classes qorserver, qorservercontext, serverobject, remoteobject,
// tcpconnection, namedpipeconnection and qorremote_clientcontext, once.
QOR_API void qorremote_init(void);

// Debug traces to standard output (the receiver's "debugipc").
QOR_API extern char g_qorremote_debug;

// Settings, as preferences hold them. Classes that peers may create and
// find, and whose objects a client rebuilds from content (default
// "dictionary", "atomarray", "string", and "remoteqorpathsync" so that two
// running processes keep their search lists alike); count 0 allows none.
QOR_API void qorremote_setallowedclasses(t_qor_int count, t_symbol *const *classnames);
QOR_API t_qor_int qorremote_classallowed(t_symbol *classname);
// Nonzero: a TCP server listens on every address, not only 127.0.0.1.
QOR_API void qorremote_setanyaddress(t_qor_int on);
QOR_API t_qor_int qorremote_getanyaddress(void);
// The largest content of a message, 16 MiB by default.
QOR_API void qorremote_setcontentlimit(t_qor_int bytes);
QOR_API t_qor_int qorremote_getcontentlimit(void);
// Time a server gives a peer for the header (5 s) and for the content (30 s).
QOR_API void qorremote_settimeouts(t_qor_int header_ms, t_qor_int content_ms);
QOR_API t_qor_int qorremote_getheadertimeout(void);
QOR_API t_qor_int qorremote_getcontenttimeout(void);

// Defines the settings above as preferences of the `qor` class:
// "remote_allowedclasses" (symbols), "remote_anyaddress" (on/off) and
// "remote_contentlimit" (bytes). Called once while that class is built.
QOR_API void qorremote_definepreferences(void);

// Fixed limits: the header line, and the connections a server serves at once.
#define QORREMOTE_HEADER_LIMIT 65536
#define QORREMOTE_CONNECTION_LIMIT 32
// Accepted connections wait without a thread until their header line is
// whole, at most this many (a newer one closes the oldest), and that line
// must come within this many milliseconds (or the header time-out when shorter).
#define QORREMOTE_UNAUTHENTICATED_LIMIT 128
#define QORREMOTE_FIRSTLINE_MS 1000

QOR_END_C
