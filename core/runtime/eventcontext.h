// Event contexts: per thread, a stack of records saying what kind of event is
// being handled, with a variant and the object it is for.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

enum e_eventcontext_class {
  EVENTCONTEXT_CLASS_UNKNOWN = 0,
  EVENTCONTEXT_CLASS_STARTUP = 1,
  EVENTCONTEXT_CLASS_UI = 2,
  EVENTCONTEXT_CLASS_QUEUE = 3,
  EVENTCONTEXT_CLASS_SCHEDULER = 4,
  EVENTCONTEXT_CLASS_SYSQUEUE = 5,
  EVENTCONTEXT_CLASS_AUDIO = 6,
  EVENTCONTEXT_CLASS_MIDI = 7
};

enum e_eventcontext_variant {
  EVENTCONTEXT_VARIANT_NONE = 0,
  EVENTCONTEXT_VARIANT_COMMAND = 0x100,
  EVENTCONTEXT_VARIANT_MOUSE = 0x200,
  EVENTCONTEXT_VARIANT_MOUSE_DOWN = 0x201,
  EVENTCONTEXT_VARIANT_MOUSE_UP = 0x202,
  EVENTCONTEXT_VARIANT_MOUSE_DRAG = 0x203,
  EVENTCONTEXT_VARIANT_KEYBOARD = 0x300,
  EVENTCONTEXT_VARIANT_ENTERTEXT = 0x301
};

typedef struct _eventcontext {
  t_qor_int ec_class;
  t_qor_int ec_variant;
  t_qor_int ec_value;
  t_object *ec_object;
  struct _eventcontext *ec_prev;
} t_eventcontext;

QOR_API void eventcontext_init(void);
// Pushes a new context on the calling thread's stack and answers it.
QOR_API t_eventcontext *eventcontext_begin(t_qor_int cls, t_qor_int variant, t_qor_int value, void *object);
// Pops and frees the top context.
QOR_API void eventcontext_end(void);
// The calling thread's top context, or null.
QOR_API t_eventcontext *eventcontext_get(void);
// Makes the context the top without linking it; answers the previous top.
QOR_API t_eventcontext *eventcontext_set(t_eventcontext *context);
// A record made / freed without touching the stack.
QOR_API t_eventcontext *eventcontext_new(t_qor_int cls, t_qor_int variant, t_qor_int value, void *object);
QOR_API void eventcontext_free(t_eventcontext *context);

// Names used when a context is reported ("class_ui", "variant_mouse_down"...).
QOR_API const char *eventcontext_classname(t_qor_int cls);
QOR_API const char *eventcontext_variantname(t_qor_int variant);

QOR_END_C
