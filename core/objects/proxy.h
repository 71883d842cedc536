// Proxies: extra inlets that accept every message and forward it to the
// owner's ordinary methods, telling the owner (per thread, nesting) which
// inlet the message came through.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct inlet;

typedef struct proxy {
  t_object p_ob;
  t_qor_int *stuffloc;  // the owner's variable that holds the number during a
                          // message, or null
  t_object *owner;
  t_qor_int number;  // the inlet number, chosen by the owner
  method intfn;        // the owner's methods, looked up when the proxy is made
  method bangfn;
  method floatfn;
  method listfn;
  t_symbol *anythingmap;  // selector that takes every other message, or null
  struct inlet *inlet;    // the inlet whose target is this proxy
} t_proxy;

// Start-up: binds proxy_getinlet as the thing of "__proxy_getinlet__".
QOR_API void proxy_init(void);

// A proxy with a new untyped inlet at the head of the owner's inlet list
// (proxies are made from right to left), at its end, or for an existing inlet.
QOR_API void *proxy_new(void *owner, t_qor_int number, t_qor_int *stuffloc);
QOR_API void *proxy_append(void *owner, t_qor_int number, t_qor_int *stuffloc);
QOR_API void *proxy_new_forinlet(void *owner, t_qor_int number, t_qor_int *stuffloc, void *inlet);
QOR_API void proxy_setinletptr(void *proxy, void *inlet);
QOR_API void *proxy_getinletptr(void *proxy);
// Deletes the proxy's inlet (and the cords attached to it) and the proxy.
QOR_API void proxy_delete(void *proxy);

// The number of the proxy through which the message now handled on this
// thread arrived, when that proxy is one of the owner's inlets; else 0.
QOR_API t_qor_int proxy_getinlet(t_object *owner);

QOR_END_C
