// Request contexts and id records, inside the server.
#pragma once

#include "qorremote/qorserver.h"

// A context owning the request's atoms, content and connection.
t_qorservercontext *qorservercontext_new(t_qorserver *server, t_object *connection, t_symbol *selector,
                                         t_qor_int argc, t_atom *argv, t_qor_int flags,
                                         t_qor_int contentlength, char *content);
// Whether the selector is one of the six requests.
bool qorservercontext_isrequest(t_symbol *selector);
