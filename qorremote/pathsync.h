// Keeps the search lists of two processes alike: a peer makes a
// "remoteqorpathsync" here through the remote-object server, naming its own
// counterpart; root folders added to or removed from our search list are
// announced to it, and its announcements change our list.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _remoteqorpathsync {
  t_object ob;
  t_symbol *localobjid;     // bound to this object, so the peer can find it
  t_symbol *remoteobjid;    // the peer's counterpart
  t_object *remoteobject;   // its proxy, made on first use
  char busy;                // set while a change from the peer is applied
} t_remoteqorpathsync;

// Registers the class in "nobox" (from path_init).
QOR_API void pathsync_initclass(void);
// The newest synchroniser, or null.
QOR_API t_remoteqorpathsync *pathsync_get(void);
// Called by the search list for a root folder joining or leaving it.
QOR_API void pathsync_notifyadded(short path, short recursive);
QOR_API void pathsync_notifyremoved(short path);

QOR_END_C
