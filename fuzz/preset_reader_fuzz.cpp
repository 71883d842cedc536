// Fuzz target of the preset box's reader: any bytes read as a JSON document,
// its "preset_data" merged into a preset box among pack objects, the box ids
// resolved, every slot recalled and the presets saved again. Slots stay
// within 1 to 2048 and everything frees cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "app/startup/patcher_api_init.h"
#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/jsonreader.h"
#include "fuzz_check.h"
#include "internals/preset.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"

namespace {

t_dictionary *parse(const char *text, size_t size) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  const t_qor_err err = jsonreader_parse_len(r, text, (t_qor_int)size, &result);
  object_free(r);
  t_object *o = err ? nullptr : (t_object *)atom_getobj(&result);
  if (o && object_classname(o) != gensym("dictionary")) {
    object_free(o);
    return nullptr;
  }
  return (t_dictionary *)o;
}

t_jpatcher *s_patcher = nullptr;
t_symbol *s_preset_id = nullptr;

// Packs p1 to p3 and a preset box whose id the input cannot name, so that a
// recall never sends the box itself a file message.
t_jpatcher *make_patcher() {
  std::random_device rd;
  char id[64];
  snprintf(id, sizeof id, "pre-%08x%08x", rd(), rd());
  s_preset_id = gensym(id);
  std::string json = "{\"patcher\":{\"boxes\":[";
  for (int i = 1; i <= 3; i++)
    json += "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"p" + std::to_string(i) +
            "\",\"text\":\"pack 0 0\",\"patching_rect\":[10,10,60,22]}},";
  json += std::string("{\"box\":{\"qorclass\":\"preset\",\"id\":\"") + id + "\",\"patching_rect\":[0,0,100,40]}}]}}";
  t_dictionary *d = parse(json.c_str(), json.size());
  t_atom a;
  atom_setobj(&a, d);
  t_jpatcher *p = (t_jpatcher *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  object_free(d);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  startup_fillhooks();
  obex_kernel_startup();
  jpatcher_api_init();
  s_patcher = make_patcher();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  t_jpreset *x = (t_jpreset *)jpatcher_getboxfromid(&s_patcher->p_ob, s_preset_id);
  fuzz_check(x != nullptr);
  t_dictionary *d = parse((const char *)data, size);
  if (!d) return 0;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, gensym("preset_data"), &ac, &av) == 0) jpreset_readdata(x, ac, av);
  jpreset_loadbang(x);
  const t_qor_int slots = linklist_getsize(x->p_slots);
  fuzz_check(slots <= PRESET_MAXSLOT);
  for (t_qor_int n = 1; n <= slots; n++) jpreset_execute(x, n);
  t_dictionary *saved = dictionary_new();
  jpreset_jsave(x, saved);
  object_free(saved);
  object_free(d);
  jpreset_clear(x, -1);
  return 0;
}
