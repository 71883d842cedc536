// The clue window: one floating, locked patcher with a headline and a text
// comment box, showing the clue texts that patcher/clue.h remembers. Clients
// attach to the instance and hear "attr_modified" for "headline", then
// "text", after each change.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/clue.h"

QOR_BEGIN_C

typedef struct _jclue {
  t_object c_ob;
  t_object *patcher;      // the window's patcher (owned)
  t_object *textbox;
  t_object *headlinebox;
  t_object *view;         // the view listened to, or null
  int32_t embedded;       // 1 after the first showing
  char listening;         // 1 once attached to view
  char isusertext;        // 1 while a user text is shown
} t_jclue;

// Registers "jclue" in "nobox", fills the clue hooks, reads the clue file
// and defines the clue window's preferences.
QOR_API void jclue_initclass(void);

QOR_END_C
