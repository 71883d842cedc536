// The component that shows a bpatcher box in one view of the enclosing
// patcher: it holds the inner view, whose editing surface is its child,
// scrolled by the box's offset, zoomed with the view and framed in module
// mode. The box model calls the C functions below through the hook table of
// patcher/bpatcher_hooks.h.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/patcherview_services.h"

QOR_BEGIN_C

struct _jbpatcher;

// A new component for the box in `parentview`; the view becomes its owner.
QOR_API void *bpatchercomponent_new(struct _jbpatcher *x, t_object *parentview);
// The component, when c is one; else null.
QOR_API void *bpatchercomponent_cast(void *c);
QOR_API void bpatchercomponent_attach(void *c, t_object *patcher);
QOR_API void bpatchercomponent_resize(void *c);
QOR_API void bpatchercomponent_updateoffset(void *c);
QOR_API void bpatchercomponent_zoomto(void *c, double zoom);
QOR_API t_object *bpatchercomponent_parentview(void *c);
QOR_API t_object *bpatchercomponent_innerview(void *c);
// The inner view's scroll bars follow the box's settings.
QOR_API void jbpatcher_updatecomponentscrollbars(void *c);
// The holder's "vis" and "invis": the inner view's surface into the host
// component, filling it, or out of its parent.
QOR_API void bpatchercomponent_showsurface(void *host, t_object *innerview);
QOR_API void bpatchercomponent_hidesurface(t_object *innerview);

QOR_END_C

#ifdef __cplusplus
#include <juce_gui_basics/juce_gui_basics.h>

namespace qor_view {

class BPatcherComponent : public juce::Component {
 public:
  BPatcherComponent(struct _jbpatcher *bpatcher, t_object *parentView);
  ~BPatcherComponent() override;

  bool hitTest(int x, int y) override;
  void paint(juce::Graphics &) override {}
  void paintOverChildren(juce::Graphics &g) override;
  void resized() override;

  void updateOffset();
  void zoomTo(double zoom);
  void attachToPatcher(t_object *patcher);
  void drawModuleContent(juce::Graphics &g);
  void drawExpander(juce::Graphics &g, bool expanded, bool highlighted);
  void drawDeleter(juce::Graphics &g, bool highlighted);

  struct _jbpatcher *getBPatcher() const { return bpatcher; }
  t_object *getInnerView() const { return innerView; }
  t_object *getParentView() const { return parentView; }
  // The enclosing view's zoom factor (1 without a view).
  double zoom() const;

 private:
  // Module mode's mouse on the box component around this one, whose own
  // mouse handling does not reach the box object.
  struct _jbpatcher *bpatcher;
  t_object *innerView = nullptr;
  t_object *parentView;
};

}  // namespace qor_view
#endif
