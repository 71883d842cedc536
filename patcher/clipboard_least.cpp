// The least of the clipboard kinds: what the clipboard object holds (patcher
// dictionaries, plain or compressed, and older patcher text), and plain text
// there or on the desktop's clipboard. Pictures are not told apart yet.
#include "patcher/clipboard.h"

#include <cstdlib>
#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/packedtext.h"
#include "patcher/clipboard_object.h"

namespace {

bool desktop_has_text() {
  const char *display = std::getenv("DISPLAY");
  if (!display || !*display || !juce::MessageManager::getInstanceWithoutCreating()) return false;
  return juce::SystemClipboard::getTextFromClipboard().isNotEmpty();
}

}  // namespace

t_qor_int jclipboard_datatypes(void) {
  clipboard_initclass();
  const char *text = clipboard_gettext();
  t_qor_int kinds = (text && *text) || desktop_has_text() ? JCLIPBOARD_TEXT : 0;
  if (!text || !*text) return kinds;
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  if (!clip) return kinds;
  if (object_method(clip, gensym("hasdatatype"), (void *)4)) kinds |= JCLIPBOARD_PATCHER_DICTIONARY;
  if (object_method(clip, gensym("hasdatatype"), (void *)2)) kinds |= JCLIPBOARD_PATCHER_MESSAGES;
  object_free(clip);
  if (compression_istextcompressedjson(text, strlen(text))) kinds |= JCLIPBOARD_PATCHER_COMPRESSED;
  return kinds;
}
