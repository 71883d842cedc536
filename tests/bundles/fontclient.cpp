// A bundle whose window class becomes a font-panel client: fontclient_setup
// defines "fontclientwin" with the client attributes and commands.
#include "QorAPI.h"

namespace {

struct t_fontclientwin {
  t_object ob;
};

t_class *s_class = nullptr;

void *fontclientwin_new(void) { return object_alloc(s_class); }

}  // namespace

#define EXPORT QOR_EXTERN_C __attribute__((visibility("default")))

EXPORT void fontclient_setup(void) {
  s_class = class_new("fontclientwin", QOR_METHOD(fontclientwin_new), nullptr, sizeof(t_fontclientwin), nullptr, 0);
  fontpanel_clientwindow_initclass(s_class);
  class_register(gensym("nobox"), s_class);
}
