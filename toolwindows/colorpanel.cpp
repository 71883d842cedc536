// The colour panel object and its proxies.
#include "toolwindows/colorpanel.h"
#include "toolwindows/colorpopup.h"

#include <juce_events/juce_events.h>

#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/inputstate.h"
#include "ui/colour_font_panels.h"

void colorselector_initclass(void);

namespace {

struct t_colorpanel;

// Tells the panel's clients "colormouseup" once the button is released after
// a change in the panel.
class ColorPanelMouseTrackTimer : public juce::Timer {
 public:
  explicit ColorPanelMouseTrackTimer(t_object *panel) : panel(panel) {}
  void timerCallback() override { colorpanel_mousetrack_tick(panel); }
  t_object *panel;
  // Limits each start to one "colormouseup". The tick clears it while the timer itself keeps
  // running until stop_timer.
  bool armed = false;
};

struct t_colorpanel {
  t_object ob;
  // The object now holding the panel, or null when none does.
  t_object *client;
  t_jrgba colour;
  char shown;
  char timerrunning;
  ColorPanelMouseTrackTimer *timer;
};

struct t_colorproxy {
  t_object ob;
  t_colorproxy_callback callback;
  void *userdata;
  // 1: the next colour begins an edit; 2: an edit is open; 3: the last edit has ended. The first
  // two are also passed to the callback as the begin and change types.
  int32_t state;
};

t_class *s_panel_class, *s_proxy_class;
t_colorpanel *s_panel;

t_symbol *sym(const char *s) { return gensym(s); }

void stop_timer(t_colorpanel *x) {
  if (x->timer) {
    x->timer->stopTimer();
    x->timer->armed = false;
  }
  x->timerrunning = 0;
}

void take_from(t_colorpanel *x, t_object *client) {
  stop_timer(x);
  if (!client || x->client != client) return;
  // The notice must go out before the detach, since the attachment is what carries it to the
  // client. The client may react by calling back in here, as the colour popup does when it frees
  // itself.
  object_notify(x, sym("paneldetaching"), nullptr);
  object_detach_byptr(client, x);
  x->client = nullptr;
}

void colorpanel_colorchanged(t_colorpanel *x, double *rgba) {
  if (!rgba) return;
  x->colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
  object_notify(x, sym("colorchanged"), rgba);
}

void colorpanel_panelclosing(t_colorpanel *x) {
  // Lets a repeated close, or one before the panel was ever shown, pass without effect.
  if (!x->shown) return;
  cocoa_utils_colorpanel_init(nullptr);
  take_from(x, x->client);
  x->shown = 0;
}

void colorpanel_notify(t_colorpanel *x, t_symbol *, t_symbol *msg, void *, void *) {
  if (msg == sym("free")) colorpanel_panelclosing(x);
}

void colorpanel_free(t_colorpanel *x) {
  stop_timer(x);
  delete x->timer;
}

// Turns panel notices into edits. In a drag, the first colour calls back with 1 and moves the
// state to 2, later colours call back with 2, and "colormouseup" sends the end and sets 3. The
// next colour finds 3, goes back to 1 and begins a new edit.
void colorproxy_notify(t_colorproxy *x, t_symbol *, t_symbol *msg, void *, void *data) {
  if (msg == sym("panelattaching")) {
    x->state = 1;
  } else if (msg == sym("colorchanged")) {
    const double *c = (const double *)data;
    if (!c) return;
    if (x->state > 2) x->state = 1;
    const t_jrgba colour = {c[0], c[1], c[2], c[3]};
    if (x->callback) x->callback(x->userdata, x->state, &colour);
    if (x->state == 1) {
      // The button is watched from the first colour of a gesture; its release is what ends the
      // edit.
      colorpanel_startmousetracktimer(colorpanel_get());
      x->state = 2;
    }
  } else if (msg == sym("colormouseup")) {
    if (x->state == 1 || x->state == 2) {
      x->state = 3;
      if (x->callback) x->callback(x->userdata, QOR_COLORPROXY_END, nullptr);
    }
  } else if (msg == sym("paneldetaching")) {
    // Losing the panel in mid-gesture closes the open edit first, so the callback sees its end
    // before the detached call.
    if (x->state == 2) {
      x->state = 3;
      if (x->callback) x->callback(x->userdata, QOR_COLORPROXY_END, nullptr);
    }
    // Kept as the last step, because the callback may free the object behind userdata.
    if (x->callback) x->callback(x->userdata, QOR_COLORPROXY_DETACHED, nullptr);
  }
}

// Gives the panel back if this proxy holds it. That still sends the detached call, so userdata
// must be valid until the proxy is freed.
void colorproxy_free(t_colorproxy *x) { colorpanel_enable(&x->ob, nullptr); }

void colorproxy_enable_method(t_colorproxy *x, const t_jrgba *colour) { colorpanel_enable(&x->ob, colour); }

}  // namespace

void colorpanel_initclass(void) {
  // Other set-up functions and constructors call this freely; the class pointer makes every call
  // after the first return at once.
  if (s_panel_class) return;
  s_panel_class = class_new("colorpanel", nullptr, QOR_METHOD(colorpanel_free), sizeof(t_colorpanel), nullptr, 0);
  class_addmethod(s_panel_class, QOR_METHOD(colorpanel_colorchanged), "colorchanged", A_CANT, 0);
  class_addmethod(s_panel_class, QOR_METHOD(colorpanel_panelclosing), "panelclosing", A_CANT, 0);
  class_addmethod(s_panel_class, QOR_METHOD(colorpanel_notify), "notify", A_CANT, 0);
  class_register(sym("nobox"), s_panel_class);
  s_proxy_class = class_new("colorproxy", nullptr, QOR_METHOD(colorproxy_free), sizeof(t_colorproxy), nullptr, 0);
  class_addmethod(s_proxy_class, QOR_METHOD(colorproxy_notify), "notify", A_CANT, 0);
  class_addmethod(s_proxy_class, QOR_METHOD(colorproxy_enable_method), "enable", A_CANT, 0);
  class_register(sym("nobox"), s_proxy_class);
  colorpopup_initclass();
  colorselector_initclass();
  s_panel = (t_colorpanel *)object_alloc(s_panel_class);
  object_register_unique(sym("nobox"), sym("colorpanel"), s_panel);
}

t_object *colorpanel_get(void) { return s_panel ? &s_panel->ob : nullptr; }
t_object *colorpanel_getclient(void) { return s_panel ? s_panel->client : nullptr; }

void colorpanel_enable(t_object *client, const t_jrgba *colour) {
  t_colorpanel *x = s_panel;
  if (!x || !client) return;
  if (!colour) {
    take_from(x, client);
    return;
  }
  // A change of client tells the old one "paneldetaching" before the new one hears
  // "panelattaching". A client that already has the panel only gets its colour updated, without
  // either notice.
  if (x->client != client) {
    if (x->client) take_from(x, x->client);
    x->client = client;
    // Attached before the notice below, or the new client would not hear it.
    object_attach_byptr(client, x);
    object_notify(x, sym("panelattaching"), nullptr);
  }
  x->colour = *colour;
  cocoa_utils_colorpanel_init(&x->ob);
  cocoa_utils_colorpanel_show(colour, 1);
  x->shown = 1;
}

void colorpanel_client_setcolor(t_object *client, const t_jrgba *colour) {
  t_colorpanel *x = s_panel;
  if (!x || !client || !colour || x->client != client) return;
  x->colour = *colour;
  cocoa_utils_colorpanel_setcolor(colour);
}

void colorpanel_startmousetracktimer(t_object *panel) {
  auto *x = (t_colorpanel *)panel;
  if (!x) return;
  if (!x->timer) x->timer = new ColorPanelMouseTrackTimer(panel);
  x->timer->armed = true;
  // JUCE timers need a message manager. Without one the tracking is only armed, and
  // colorpanel_mousetrack_tick can still be called directly.
  if (juce::MessageManager::getInstanceWithoutCreating()) x->timer->startTimer(100);
  x->timerrunning = 1;
}

void colorpanel_mousetrack_tick(t_object *panel) {
  auto *x = (t_colorpanel *)panel;
  // While the left button is down the tick does nothing and leaves the tracking armed for the next
  // one.
  if (!x || !x->timer || !x->timer->armed || IsLeftMouseButtonDown()) return;
  x->timer->armed = false;
  object_notify(x, sym("colormouseup"), nullptr);
}

t_object *colorproxy_new(t_colorproxy_callback callback, void *userdata) {
  colorpanel_initclass();
  auto *x = (t_colorproxy *)object_alloc(s_proxy_class);
  if (!x) return nullptr;
  x->callback = callback;
  x->userdata = userdata;
  x->state = 1;
  return &x->ob;
}

void colorproxy_enable(t_object *proxy, const t_jrgba *colour) { colorpanel_enable(proxy, colour); }
void colorproxy_setcolor(t_object *proxy, const t_jrgba *colour) { colorpanel_client_setcolor(proxy, colour); }

// Gives 0 for null or an object of another class, a value no proxy state uses.
t_qor_int colorproxy_getstate(t_object *proxy) {
  return proxy && object_class(proxy) == s_proxy_class ? ((t_colorproxy *)proxy)->state : 0;
}
