// Fuzz target of the markup layout engine: any text, with the elements the
// tool windows define, lays out into a markup component or fails to parse,
// never a crash; every link covers tokens that exist (or none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/startup_hooks.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/markup.h"
#include "docs/markup_layout.h"
#include "fuzz_check.h"

namespace {

// Filled once at start-up and handed to the parser for each input, so it has to outlive every
// layout.
t_hashtab *s_elements = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  if (obex_kernel_startup() != QOR_ERR_NONE) std::abort();
  // JUCE has to be up before an input constructs its component, and the layout class registered
  // before object_new asks for it by name.
  juce::initialiseJuce_GUI();
  layout_initclass();
  s_elements = hashtab_new(0);
  const t_jrgba red{1, 0, 0, 1};
  hashtab_store(s_elements, gensym("o"), element_new(gensym("o"), gensym("object %s"), 1, 0, 0, 1, nullptr));
  hashtab_store(s_elements, gensym("m"), element_new(gensym("m"), gensym("message %s"), 0, 0, 1, 0, nullptr));
  hashtab_store(s_elements, gensym("r"), element_new(gensym("r"), gensym("%% %s"), 1, 1, 0, 0, &red));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text((const char *)data, size);
  MarkupComponent pane(nullptr, true);
  pane.setSize(200, 100);
  // Declared after the pane it fills and freed before it, so the layout never holds a component
  // that is gone.
  auto *layout = (t_object *)object_new(gensym("nobox"), gensym("layout"));
  fuzz_check(layout != nullptr);
  const t_jrgba black{0, 0, 0, 1}, blue{0, 0, 1, 1};
  object_method(layout, gensym("setcomponent"), &pane);
  object_method(layout, gensym("setinitialfont"), gensym("Arial"), (void *)(intptr_t)11, &black);
  object_method(layout, gensym("setlinkstyle"), (void *)(intptr_t)0, (void *)(intptr_t)1, &blue);
  object_method(layout, gensym("initparsing"), (void *)text.c_str(), s_elements);
  // Zero means the parse failed: the layout must then name a line, counted from 1, and a message.
  // Both are asked for while it still exists, and the links are checked after a failure too.
  if (!object_method(layout, gensym("parse"))) {
    fuzz_check(layout_geterrorline((t_layout *)layout) >= 1);
    fuzz_check(layout_geterrorstring((t_layout *)layout) != nullptr);
  }
  object_free(layout);
  HypertextComponent *h = pane.getLayout();
  const int tokens = h->getTokenLayout().getTokenCount();
  for (int i = 0; i < h->getNumLinks(); ++i) {
    const HypertextComponent::Link &l = h->getLink(i);
    // Both ends are inclusive, so an empty link has lastToken one below firstToken: with no tokens
    // at all, 0 and -1 pass. A link from 2 to 4 needs at least 5 tokens.
    fuzz_check(l.firstToken >= 0 && l.lastToken >= l.firstToken - 1 && l.lastToken < tokens);
    // Counted in UTF-8 bytes, not characters, and strictly below the limit, which leaves room for
    // a terminating zero.
    fuzz_check(l.actionText.getNumBytesAsUTF8() < QOR_LAYOUT_TEXT_BYTES);
  }
  return 0;
}
