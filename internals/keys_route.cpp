// Key presses of patcher views into the key objects, and the plug-in
// edition hooks.
#include "core/objects/outlet.h"
#include "internals/keys_route.h"

#include "core/runtime/qor_startup.h"
#include "core/objects/symbol.h"
#include "core/runtime/tick.h"
#include "internals/keys.h"

namespace {

// The listener is a plain function whose address is kept in a symbol's s_thing, hence the cast
// from an object pointer in route_key.
typedef void (*t_keylistener)(t_qor_int character, t_qor_int keycode, t_qor_int modifiers, t_qor_int code);

bool any_outlet(void *const *outlets) {
  for (int i = 0; i < 4; ++i)
    if (outlets[i]) return true;
  return false;
}

// The listener, if bound, runs first and does not affect the result: 1 means only that at least
// one shared source exists, 0 that no key object has been made yet.
t_qor_int route_key(const char *listener, void **outlets, t_qor_int character, t_qor_int keycode,
                      t_qor_int modifiers, t_qor_int code) {
  if (t_object *fn = gensym(listener)->s_thing) ((t_keylistener)(void *)fn)(character, keycode, modifiers, code);
  if (!any_outlet(outlets)) return 0;
  qor_dounicodekey(outlets, character, keycode, modifiers, code);
  return 1;
}

}  // namespace

// Each toolkit bit is mapped on its own and bits outside the table are dropped: 0x5 gives 0x100 |
// 0x1000 = 0x1100.
t_qor_int qor_classicmodifiers(t_qor_int modifiers) {
  static const struct {
    t_qor_int from, to;
  } kBits[] = {{0x1, 0x100}, {0x2, 0x200}, {0x100, 0x400}, {0x8, 0x800}, {0x4, 0x1000}};
  t_qor_int classic = 0;
  for (const auto &b : kBits)
    if (modifiers & b.from) classic |= b.to;
  return classic;
}

void qor_dounicodekey(void **outlets, t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                      t_qor_int code) {
  // A modifier mask with bit 0x200 set silences all four outlets.
  if (!outlets || (modifiers & 0x200)) return;
  // Right to left: code, modifiers, key code, character.
  if (outlets[3]) outlet_int(outlets[3], code);
  if (outlets[2]) outlet_int(outlets[2], qor_classicmodifiers(modifiers));
  // A key code of -1 and a character of 0 stand for no value and are not sent, while the code and
  // modifiers still go out.
  if (outlets[1] && keycode != -1) outlet_int(outlets[1], keycode);
  if (outlets[0] && character != 0) outlet_int(outlets[0], character);
}

t_qor_int qor_unicodekeydown(t_qor_int character, t_qor_int keycode, t_qor_int modifiers, t_qor_int code) {
  return route_key("##keylistener##", g_key_outlets, character, keycode, modifiers, code);
}

t_qor_int qor_unicodekeyup(t_qor_int character, t_qor_int keycode, t_qor_int modifiers, t_qor_int code) {
  return route_key("##keyuplistener##", g_keyup_outlets, character, keycode, modifiers, code);
}

// Splits a packed code into two bytes: 0xff41 sends 0xff to codeout, then 0x41 to keyout.
// Modifiers go first and are passed on unconverted, unlike in qor_dounicodekey.
t_qor_int qor_dokey(void *keyout, void *codeout, void *modout, t_qor_int code, t_qor_int modifiers) {
  if (modout) outlet_int(modout, modifiers);
  if (codeout) outlet_int(codeout, (code >> 8) & 0xff);
  if (keyout) outlet_int(keyout, code & 0xff);
  return (keyout || codeout || modout) ? 1 : 0;
}

void plug_init(void) {}
void plug_free(void) {}
void vonk_init(void) {}
void _terminate_(void) {}
void vonk_idle(void) { qor_tick(); }

// Only the low byte of the key is kept and the key code byte is fixed at 0xff, so key 0x141
// becomes 0xff41. The fourth source gets nothing.
t_qor_int plug_dokey(t_qor_int key, t_qor_int ignored, t_qor_int modifiers) {
  return qor_dokey(g_key_outlets[0], g_key_outlets[1], g_key_outlets[2], (key & 0xff) | 0xff00, modifiers);
}
