// The holder of a patcher view shown inside a host application's native
// window as one of its devices: one component, a child window of the native
// window, showing the part of the view's component that the host shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

class PirlDeviceComponent;

QOR_BEGIN_C

typedef struct _pirlwind {
  t_object p_ob;
  void *p_obex;
  PirlDeviceComponent *devicecomponent;  // owned
  t_object *assoc;                       // the patcher view
  t_qor_int devicerects[8];  // origin x, y in the host; device width, height; shown part's offset x, y, width, height
  t_object *windowhandle;    // the host's native window
} t_pirlwind;

QOR_API void pirlwind_initclass(void);
// A holder for the view in the first atom (an object atom); null otherwise.
QOR_API void *pirlwind_new(t_symbol *s, long argc, t_atom *argv);
QOR_API void pirlwind_free(t_pirlwind *x);

QOR_END_C

class PirlDeviceComponent : public juce::Component {
 public:
  PirlDeviceComponent(t_pirlwind *owner, t_object *view);
  ~PirlDeviceComponent() override;
  // Shows the view's outermost component inside, as a child window of the
  // native window.
  void makeVisible(void *nativeWindow);
  void makeInvisible();
  // The component is a window onto the shown part of the device; the view's
  // component, as large as the whole device, lies behind it.
  void updateDeviceRects();
  juce::Colour getOwnerBackgroundColor() const;
  void paint(juce::Graphics &g) override;
  void focusOfChildComponentChanged(FocusChangeType cause) override;
  juce::Component *getChild() const { return child; }

 private:
  t_pirlwind *pirlwind;
  t_object *view;
  juce::Component *child = nullptr;
};
