// The find bar a window frame shows above its canvas, and what else the frame
// asks of the tool windows, through hooks they fill at start-up (unfilled:
// no find bar, and an object in another patcher is not revealed).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

class FindBarComponent : public juce::Component {
 public:
  static constexpr int kHeight = 26;
  virtual void setSelectAllVisible(bool on) = 0;
  // Shows or hides it; when shown the whole search text is selected and its
  // field takes keyboard focus.
  virtual void activateFind(bool on) = 0;
  virtual void setFindText(const juce::String &text) = 0;
  virtual juce::String getFindText() const = 0;
  virtual void setFindFlags(t_qor_uint flags) = 0;
  virtual t_qor_uint getFindFlags() const = 0;
  virtual void setFindResult1Text(const juce::String &text) = 0;
  virtual void setFindResult2Text(const juce::String &text) = 0;
  virtual void setFindEnablement(bool on) = 0;
  virtual void setFindMaster(t_object *master) = 0;
};

typedef struct _qor_framehooks {
  FindBarComponent *(*findbar_new)(void);
  // Reveals the patcher holding the first object and highlights the objects.
  void *(*object_show)(t_qor_int count, t_object **objects, t_object *receiver);
} t_qor_framehooks;

// Copies the table (null: unfilled again); the table in use.
QOR_API void qor_setframehooks(const t_qor_framehooks *hooks);
QOR_API const t_qor_framehooks *qor_framehooks(void);
