// What a data view asks of each of its views. The view component of a patcher
// view implements it; a view factory installed by that component makes one
// per patcher view, and without a factory the data view has no views.
#pragma once

#include <vector>

#include "core/objects/qor_types.h"
#include "toolwindows/jdataview.h"

namespace juce {
class Component;
}

class DataViewInterface {
 public:
  virtual ~DataViewInterface() = default;

  // Every change of the model, on the caller's thread, in view order.
  virtual void handleNotification(t_jdataview *dv, t_symbol *msg, void *data) = 0;
  virtual void patchervis(t_object *patcherview) = 0;
  virtual void patcherinvis(t_object *patcherview) = 0;
  virtual t_object *getPatcherView() = 0;
  // The component placed as the box's content in the patcher view.
  virtual juce::Component *getComponent() = 0;
  // The data view is gone: the view forgets it and asks it nothing more.
  virtual void dataviewFreed() = 0;
  virtual void deferredInitHack() {}

  virtual void deselect() {}
  virtual void selectAll() {}
  // The selected rows, each range translated within its own section.
  virtual void getSelection(std::vector<void *> &rows) { rows.clear(); }
  virtual int selectedRowCount() { return 0; }
  virtual void getRowsForSection(t_jdataview_section *, std::vector<void *> &rows) { rows.clear(); }
  // The column id at position n of the header (hidden ones counted unless
  // onlyVisible); 0 when none.
  virtual int getColumnIdOfIndex(int, bool) { return 0; }
  virtual void appendColumnInfo(struct dictionary *) {}
  virtual int getSortColumn() { return 0; }
  virtual void scrollToSectionHeader(t_jdataview_section *) {}
  virtual void selectRowInSection(t_jdataview_section *, int, bool, bool) {}
  virtual void scrollToEnsureSectionRowIsOnscreen(t_jdataview_section *, int) {}
  virtual void scrollToEnsureColumnIsOnscreen(int) {}
  // False when the view has no viewport.
  virtual bool setScrollBarsShown(bool, bool) { return false; }
  virtual void setScrollRange(bool, double, double) {}
  // False without a scroll bar.
  virtual bool getScrollValues(bool, double *, double *, double *, double *) { return false; }
  virtual void cellCut() {}
  virtual void cellCopy() {}
  virtual void cellPaste() {}
  virtual void cellClear() {}
  virtual t_qor_int enableCellTextMenu(bool) { return 0; }
};

// Makes the view of a data view for one patcher view (the data view owns
// the pointer only while the view is in its list).
typedef DataViewInterface *(*t_dataview_factory)(t_jdataview *dv);
void jdataview_setviewfactory(t_dataview_factory factory);

// The font panel's "set" (and "show" when show is nonzero) for a client's
// font targets; unset, nothing is shown.
typedef void (*t_jdataview_fontpanel_fn)(t_qor_int count, t_atom *targets, t_object *fontview, t_qor_int show);
void jdataview_setfontpanelcall(t_jdataview_fontpanel_fn fn);
