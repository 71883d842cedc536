// A data view stand-in that holds a selection, for the projects tool windows'
// viewer boxes tested without a screen.
#pragma once

#include <vector>

#include "toolwindows/dataview_interface.h"
#include "toolwindows/jdataview.h"

namespace projects_test {

class SelectionView : public DataViewInterface {
 public:
  std::vector<void *> selection;
  void handleNotification(t_jdataview *, t_symbol *, void *) override {}
  void patchervis(t_object *) override {}
  void patcherinvis(t_object *) override {}
  t_object *getPatcherView() override { return nullptr; }
  juce::Component *getComponent() override { return nullptr; }
  void dataviewFreed() override {}
  void deselect() override { selection.clear(); }
  void getSelection(std::vector<void *> &rows) override { rows = selection; }
  int selectedRowCount() override { return (int)selection.size(); }
};

// Shows the viewer box's data view in the stand-in.
inline void show_in(t_jdataview *dv, t_object *viewer, SelectionView *view) {
  static SelectionView *next = nullptr;
  next = view;
  jdataview_setviewfactory([](t_jdataview *) -> DataViewInterface * { return next; });
  jdataview_patchervis(dv, nullptr, viewer);
  jdataview_setviewfactory(nullptr);
}

}  // namespace projects_test
