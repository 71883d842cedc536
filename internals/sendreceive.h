// The send, receive and value box classes, built on the named bus.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "internals/through.h"

QOR_BEGIN_C

struct hashtab;
struct _scheduler;

typedef struct _send {
  t_object s_ob;
  struct hashtab *s_obex;
  t_through *s_bus;
  struct _scheduler *s_sched;  // the scheduler of the object's patcher
  t_object *s_handler;         // the patcher's plug-in device, or null
} t_send;

typedef struct _receive {
  t_object r_ob;               // one outlet
  struct hashtab *r_obex;
  t_through *r_bus;            // or null
  struct _scheduler *r_sched;
  char r_noname;               // made without a name
} t_receive;

typedef struct _value {
  t_object v_ob;               // one outlet
  struct hashtab *v_obex;
  t_through *v_bus;
} t_value;

QOR_API void send_initclass(void);
QOR_API void receive_initclass(void);
QOR_API void value_initclass(void);

QOR_END_C
