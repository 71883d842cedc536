// Modal dialogs: the one-line text prompt, the file and folder panels, and
// the box text editor.
#include <stdarg.h>
#include <string.h>

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate_string.h"
#include "patcher/accessors.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/jdialog.h"
#include "toolwindows/modaleditor.h"
#include "ui/native_panels.h"

namespace {

// The entered text, kept for the program's life: a pointer handed out shows
// the next text entered, as long as that fits; a longer one goes to a larger
// buffer and the earlier ones stay readable (they are never freed).
const char *keep_entered(const juce::String &entered) {
  static std::vector<std::unique_ptr<char[]>> s_buffers;
  static size_t s_capacity = 0;
  const size_t size = entered.getNumBytesAsUTF8() + 1;
  // The size includes the terminating zero. The new capacity is the largest of 256, double the old
  // one and the need: a first text of 10 bytes gets 256, a later one of 300 gets 512, and then one
  // of 2000 gets exactly 2000.
  if (size > s_capacity) {
    s_capacity = juce::jmax<size_t>(256, s_capacity * 2, size);
    s_buffers.push_back(std::make_unique<char[]>(s_capacity));
  }
  // Only the newest buffer is written, and s_capacity is its size.
  memcpy(s_buffers.back().get(), entered.toRawUTF8(), size);
  return s_buffers.back().get();
}

}  // namespace

t_qor_int jdialog_showtext(const char *prompt, const char *initial, t_qor_int, char **text) {
  // Cleared first, so the caller reads null after a cancel or an early return.
  if (text) *text = nullptr;
  // Without a message manager or a display no dialog can be shown, and the answer is 0, the same
  // as for Cancel.
  if (!juce::MessageManager::getInstanceWithoutCreating() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    return 0;
  auto *w = new juce::AlertWindow("", juce::String::fromUTF8(prompt ? prompt : ""), juce::MessageBoxIconType::NoIcon);
  w->setWantsKeyboardFocus(false);
  w->addButton(String_tr("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
  w->addButton(String_tr("OK"), 1, juce::KeyPress(juce::KeyPress::returnKey));
  w->addTextEditor("dialtext", juce::String::fromUTF8(initial ? initial : ""));
  // Stays 0 where modal loops are not permitted, which callers see as a cancel.
  t_qor_int result = 0;
#if JUCE_MODAL_LOOPS_PERMITTED
  result = w->runModalLoop();
#endif
  if (result == 1) {
    // Copies the text before the window is deleted, so the pointer handed out outlives the window.
    // The buffer stays owned by keep_entered, and the caller must not free it.
    const char *kept = keep_entered(w->getTextEditorContents("dialtext"));
    if (text) *text = (char *)kept;
  }
  delete w;
  return result;
}

short jdialog_savefile(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count, short folder) {
  return cocoa_utils_savedialog(nullptr, name, path, type, types, count, folder, name);
}

short jdialog_choosefolder(short *path, short folder) {
  // The panel call needs places for a name and a type, but only *path goes back to the caller. The
  // closing 1, where jdialog_getfile passes 0, makes it a folder choice.
  char name[2048] = "";
  t_qor_uint type = 0, types[1] = {0};
  return cocoa_utils_openfiledialog("", folder, name, path, &type, types, 0, 1);
}

short jdialog_getfile(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count, short folder,
                      t_symbol *, const char *prompt) {
  return cocoa_utils_openfiledialog(prompt ? prompt : "", folder, name, path, type, types, count, 0);
}

namespace {

// Asks the view for its own component first and goes on to the box only when there is one. Both
// pointers start null, so a message that sets nothing gives null.
juce::Component *box_component(t_object *box, t_object *view) {
  if (!view) view = jpatcher_get_firstview(jbox_get_patcher(box));
  if (!view) return nullptr;
  juce::Component *surface = nullptr;
  object_method(view, gensym("patchercomponent"), &surface);
  if (!surface) return nullptr;
  juce::Component *component = nullptr;
  object_method(view, gensym("boxcomponent"), box, &component);
  return component;
}

}  // namespace

t_qor_int jdialog_boxeditorwindow(t_object *box, t_object *view, const char *label, const char *initial,
                                  t_qor_int returncommits, char **text) {
  juce::Component *reference = box ? box_component(box, view) : nullptr;
  if (!reference) return -1;
  auto *w = new qor_tool::ModalEditorWindow(reference, juce::String::fromUTF8(initial ? initial : ""),
                                            juce::String::fromUTF8(label ? label : ""), (returncommits & 1) != 0);
  int result = 0;
#if JUCE_MODAL_LOOPS_PERMITTED
  result = w->runModalLoop();
#endif
  // On a cancel *text is left as the caller had it, unlike in jdialog_showtext.
  if (result == 1 && text) {
    juce::String edited;
    w->getEditorText(edited);
    // Counts bytes, not characters: a lone "é" gives 2, so 3 bytes are allocated with the
    // terminator.
    const size_t n = edited.getNumBytesAsUTF8();
    *text = (char *)sysmem_newptr((t_qor_size)(n + 1));
    if (*text) memcpy(*text, edited.toRawUTF8(), n + 1);
  }
  delete w;
  return result == 1 ? 0 : -1;
}
