// What the clipboard holds, asked of a "clipboard" object made for the purpose.
#include "patcher/clipboard.h"

#include <stdint.h>

#include <initializer_list>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/patcher_hooks.h"

t_qor_int jclipboard_datatypes(void) {
  // The class has to be registered before object_new can look it up by name.
  patcherhook_clipboard_initclass();
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (!clip) return 0;
  t_qor_int kinds = 0;
  // The kinds are single bits, so the answers combine with OR: plain text (1) and a patcher
  // dictionary (4) together give 5.
  for (t_qor_int type : {JCLIPBOARD_TEXT, JCLIPBOARD_PATCHER_MESSAGES, JCLIPBOARD_PATCHER_DICTIONARY,
                         JCLIPBOARD_PICTURE, JCLIPBOARD_ATTRIBUTES})
    if (object_method(clip, gensym("hasdatatype"), (void *)(intptr_t)type)) kinds |= type;
  object_free(clip);
  return kinds;
}
