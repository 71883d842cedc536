// The component that shows a bpatcher box in one view of the enclosing
// patcher: it holds the inner view, whose editing surface is its child,
// scrolled by the box's offset, zoomed with the view and framed in module
// mode. The C functions the box model calls are declared in
// graphics/patcherview_services.h.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/patcherview_services.h"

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
