// Fuzz target of the clipboard's text paths over a clipboard of its own: the
// input is another program's clipboard text. Every type test, the count, the
// copy text, JSON and old-text reading must stay within their answers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/binbuf.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "fuzz_check.h"
#include "tests/fake_clipboard.h"
#include "toolwindows/clipboard_object.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  clipboard_initclass();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The layer hands the class only well-formed text (another program's other
  // bytes arrive as Latin-1), so the class is fed such text.
  if (!systemclip_isutf8((const char *)data, size)) return 0;
  clipboard_settext(std::string((const char *)data, size).c_str());
  t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"));
  fuzz_check(clip != nullptr);
  auto call = [clip](const char *m, void *a = nullptr, void *b = nullptr) {
    return (intptr_t)object_method(clip, gensym(m), a, b);
  };
  const intptr_t length = call("getdatasize", (void *)1);
  bool any = false;
  for (intptr_t type : {16, 4, 2, 1}) {
    const intptr_t has = call("hasdatatype", (void *)type);
    fuzz_check(has == 0 || has == 1);
    fuzz_check(has == call("hasdatatype", (void *)type));
    any |= type != 1 && has;
    if (type == 1) fuzz_check(has == (length > 0));
  }
  fuzz_check(!any || length > 0);
  t_handle h = sysmem_newhandle(0);
  if (call("getdata", h, (void *)1) == 0) fuzz_check((intptr_t)strlen(*h) <= length);
  const intptr_t count = call("objectcount");
  fuzz_check(count >= 0 && count <= 2);
  if (call("getcopytext", h) == 0) fuzz_check(strlen(*h) <= (size_t)length);
  sysmem_freehandle(h);
  t_dictionary *d = nullptr;
  if (call("todictionary", &d) == 0) fuzz_check(d != nullptr);
  if (d) object_free(d);
  for (short wrap : {0, 1}) {
    t_binbuf *b = binbuf_new();
    short flag = wrap;
    call("tobinbuf", b, &flag);
    fuzz_check(flag == 0 || flag == 1 || (length == 0 && flag == wrap));
    object_free(b);
  }
  object_free(clip);
  return 0;
}
