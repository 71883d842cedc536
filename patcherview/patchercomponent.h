// The editing surface of one view: viewport, content, a 65536-pixel world
// with six layers, one component per box and per cord, the selection sets,
// bounds updates through one queue element, grid and background painting.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"
#include "patcherview/layer_painter.h"
#include "patcherview/overlays.h"
#include "patcherview/selection.h"
#include "patcherview/zoom.h"
#include "patcherview/dragrecipient.h"

struct _jpatcher;
struct _pvselinfo;
struct _qelem;
class CircleMenuComponent;

namespace qor_view {

class BoxComponent;
class BoxSizingComponent;
class PatchlineComponent;
class PatcherComponent;
class PatchlineHandleComponent;

// A key press with whether it repeats automatically and the platform's own
// key code (the toolkit's code where there is no platform layer).
struct SurfaceKeyPress {
  juce::KeyPress key;
  bool repeat = false;
  int platformCode = 0;
  static SurfaceKeyPress from(const juce::KeyPress &key, bool repeat);
};
class PatchlineDeleterComponent;
class InletOutletHiliter;
class BoxScalingComponent;

class PatcherLayerComponent : public juce::Component {
 public:
  explicit PatcherLayerComponent(PatcherComponent *o) : owner(o) { setInterceptsMouseClicks(false, true); }
  ~PatcherLayerComponent() override { deleteAllChildren(); }
  void childrenChanged() override { childBounds.childrenChanged(); }
  void childBoundsChanged(juce::Component *child) override {
    if (child) childBounds.childMoved(*child);
  }
  PatcherComponent *owner;
  LayerChildBounds childBounds;  // what the content's painter looks up
};

class PatcherWorldComponent : public juce::Component {
 public:
  ~PatcherWorldComponent() override { deleteAllChildren(); }
};

class PatcherContentComponent : public juce::Component {
 public:
  explicit PatcherContentComponent(PatcherComponent *o);
  ~PatcherContentComponent() override { deleteAllChildren(); }  // the world and its layers
  void paint(juce::Graphics &g) override;
  void paintOverChildren(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  bool keyPressed(const juce::KeyPress &key) override;
  bool keyStateChanged(bool isKeyDown) override;
  std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
  // Marks the component opaque only while paint covers it with opaque
  // colour, so the components behind it skip that area and their walks stop
  // here instead of visiting every box and cord.
  void updateOpacity();
  // Builds or reuses the grid tile for the current zoom, spacing and colour.
  void makeGridBrushImageCurrent();
  // The visible area's grid from tiles anchored at (ax, ay); over a plain
  // background the opaque tiles are copied and paint the background too.
  void fillGrid(juce::Graphics &g, const juce::Rectangle<int> &visible, int ax, int ay, bool plainBackground);

  PatcherComponent *owner;
  std::unique_ptr<juce::Image> gridImage, gridOpaqueImage;
  double gridStepX = 0, gridStepY = 0, gridDriftX = 0, gridDriftY = 0;
  juce::Colour gridColour = juce::Colours::white;
  bool gridLines = false;
  int gridBuilds = 0;  // tiles made so far

 private:
  double tileSx = -1, tileSy = -1;
};

// Tab and shift-tab in a locked view go to the box a box names in its
// "nextfocus" or "prevfocus"; otherwise focus goes back to the surface.
class PatcherKeyboardFocusTraverser : public juce::KeyboardFocusTraverser {
 public:
  explicit PatcherKeyboardFocusTraverser(PatcherComponent *o) : owner(o) {}
  juce::Component *getDefaultComponent(juce::Component *) override { return nullptr; }
  juce::Component *getNextComponent(juce::Component *current) override;
  juce::Component *getPreviousComponent(juce::Component *current) override;

 private:
  juce::Component *named(juce::Component *current, bool next) const;
  PatcherComponent *owner;
};

class PatcherComponent : public juce::Component,
                         public qor_tool::DragRecipient,
                         public juce::DragAndDropContainer,
                         public juce::FileDragAndDropTarget {
 public:
  PatcherComponent(t_object *patcher, t_object *view);
  ~PatcherComponent() override;

  void initBoundsAndVisibility();
  t_object *getPatcher() const { return patcher; }
  t_object *getView() const { return view; }
  PatcherViewport *getViewport() const { return viewport.get(); }
  ZoomController &getZoomController() { return *zoomController; }
  double getZoomFactor() const { return zoomController->getZoomFactor(); }
  PatcherContentComponent *getContent() const { return content; }
  PatcherWorldComponent *getWorld() const { return world; }
  bool getLocked() const;
  bool getPresentation() const;
  juce::Colour getCurrentBackgroundColour() const;
  juce::Colour getBoxSelectionColour() const;
  juce::Colour getAssistanceTextColor() const { return s_assistance_textcolor; }
  juce::Colour getAssistanceBackgroundColor() const { return s_assistance_bgcolor; }
  bool getLockedLineEdit() const;
  void setPresentation(bool on);
  void setLocked(bool) {}  // a view's locked state is fixed for its lifetime
  bool getConnectionsVisible() const { return connectionsVisible; }
  bool getForegroundVisible() const { return foregroundLayer->isVisible(); }
  bool getBackgroundVisible() const { return backgroundLayer->isVisible(); }
  void setForegroundVisible(bool visible);
  void setBackgroundVisible(bool visible);
  void setConnectionsVisible(bool visible);

  BoxComponent *boxComponentFromBox(t_object *box) const;
  PatchlineComponent *PatchlineComponentFromPatchline(t_object *cord) const;
  static t_object *patcherFromContentComponent(juce::Component *c);
  const std::vector<BoxComponent *> &getBoxComponents() const { return boxComponents; }
  const std::vector<PatchlineComponent *> &getLineComponents() const { return lineComponents; }

  juce::Image createPatcherSnapshot(const t_rect *rect);
  bool snapshotInProgress = false;

  // Coordinates and scrolling.
  void canvasToWorld(double cx, double cy, int &wx, int &wy) const { zoomController->canvasToWorld(cx, cy, wx, wy); }
  void worldToCanvas(int wx, int wy, double &cx, double &cy) const { zoomController->worldToCanvas(wx, wy, cx, cy); }
  void canvasToComponentPosition(juce::Component *c, double cx, double cy, int &x, int &y) const {
    zoomController->canvasToComponentPosition(c, cx, cy, x, y);
  }
  void componentPositionToCanvas(juce::Component *c, int x, int y, double &cx, double &cy) const {
    zoomController->componentPositionToCanvas(c, x, y, cx, cy);
  }
  // Screen positions go through the foreground layer.
  juce::Point<int> screenToWorld(int x, int y) const;
  juce::Point<int> worldToScreen(int x, int y) const;
  void screenToCanvas(int x, int y, double &cx, double &cy) const;
  void canvasToScreen(double cx, double cy, int &x, int &y) const;
  void getVisibleCenterPoint(double &cx, double &cy) const;
  void scrollViewportTo(const t_pt *point, bool animate);
  void scrollViewportToShow(const t_rect &rect, bool animate);
  long scrollSelectedObjectsIntoView(bool animate);
  void ZoomTo(double zoom);
  void doUpdateBounds();
  void scheduleBoundsUpdate();
  int boundsUpdates = 0;  // doUpdateBounds runs so far
  // While held, bounds updates are noted and run once on release.
  void holdBoundsUpdates(bool hold);
  bool editGestureActive = false;

  // Model notices.
  void boxnotify(t_symbol *notice, t_object *box);
  void linenotify(t_symbol *notice, t_object *cord);
  void boxnotify_newobject(t_object *box);
  void boxnotify_free(t_object *box);
  void boxnotify_zorder(t_object *box);
  void boxnotify_hidden(t_object *box);
  void boxnotify_presentation(t_object *box);
  void boxnotify_canhilite(t_object *box);
  void boxnotify_ignoreclick(t_object *box);
  void boxnotify_showcaption(t_object *box);
  void linenotify_newobject(t_object *cord);
  void linenotify_free(t_object *cord);
  void linenotify_hidden(t_object *cord);
  void patchernotify_bgcolor();
  void patchernotify_bglocked();
  void patcherviewnotify_activate(bool active);
  void patcherviewnotify_presentation() { updateVisibilityOfContent(true, true); }
  void patcherviewnotify_viewspan() { doUpdateBounds(); }
  void patcherviewnotify_useselected();
  void updateVisibilityOfContent(bool animate, bool updateBounds);

  // Selection.
  long boxselectcount() const { return boxSelection.getNumSelected(); }
  long lineselectcount() const { return lineSelection.getNumSelected(); }
  long getSelectedBoxes(long *count, t_atom **atoms, long leading, long trailing) {
    return boxSelection.getSelectedObjects(count, atoms, leading, trailing);
  }
  long getSelectedLines(long *count, t_atom **atoms) { return lineSelection.getSelectedObjects(count, atoms, 0, 0); }
  long setSelectedBoxes(long count, t_atom *atoms) { return boxSelection.setSelectedObjects(count, atoms); }
  long setSelectedLines(long count, t_atom *atoms) { return lineSelection.setSelectedObjects(count, atoms); }
  void selectWithin(bool boxes, bool cords, const juce::Rectangle<int> *rect, bool toggle);
  void notifySelectionChanged(t_symbol *type);
  void setCurrentUseBox(BoxComponent *box);
  BoxComponent *getCurrentUseBox() const { return currentUseBox; }
  SelectedComponentSet boxSelection, lineSelection;
  t_rect lastDuplicateSpan{};
  juce::Point<int> downPoint;  // the last press on the surface, in world coordinates

  // In-box text editing: the one box edited in this view.
  void setCurrentEditBox(BoxComponent *box);
  BoxComponent *getCurrentEditBox() const { return currentEditBox; }
  // Starts editing the box, its text replaced when text is given.
  void beginEditBox(t_object *box, const char *text);
  // Ends the edit; the box component it leaves behind (the box may have been
  // made again from its new text), or null.
  BoxComponent *endEditBox();
  void setEditBoxCaretPosition(int position);
  void setEditBoxHighlightedRegion(int start, int length);

  // Keys from the content component; true when the key was used.
  bool keyPressedFromContentComponent(const juce::KeyPress &key);
  bool keyPressedOnSurface(const SurfaceKeyPress &key);
  bool keyStateChangedFromContentComponent(bool isKeyDown);
  // The object's own method for message gets (view, key code, modifiers,
  // character); true when it answered nonzero.
  bool sendKeyMessageToObject(t_object *object, const SurfaceKeyPress &key, const char *message);
  // Presses reported down and not yet up, shared by all surfaces, oldest first.
  static std::vector<SurfaceKeyPress> s_current_keys_down;

  // The nearest box component at or above the focused component, when it is
  // one of this surface's; else null.
  BoxComponent *getFocusedChildBoxComponent() const;
  // The box objects of the current move or size, as fillObjectAtoms writes them.
  long getCurrentBoxes(long *count, t_atom **atoms) const;
  std::vector<BoxComponent *> currentBoxes;

  // What the mouse is over: hit 0 nothing, 1 box body, 2 inlet, 3 outlet,
  // 5 cord, 6 cord in a locked view; the box or cord component; the inlet,
  // outlet or segment number. A change tells the listeners the old hit was
  // left and the new one entered.
  void updateMouseNearParameters(int hit, juce::Component *component, long index);
  int getNearHit() const { return nearHit; }
  long getNearIndex() const { return nearIndex; }
  juce::Component *getNearComponent() const { return nearComponent; }
  BoxComponent *getMouseNearBox() const;
  PatchlineComponent *getMouseNearLine() const;
  // The cord under the event's point: selected cords first; none while the
  // cord layer is hidden.
  PatchlineComponent *getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment);
  // Events on empty canvas (the content forwards them unchanged).
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &) override {}
  // Forwarded box events; true when the event belongs to the box's object.
  // hit 0 asks the surface to hit-test the box; fromBox: the box component
  // itself pressed (not a sizing handle).
  bool mouseDown(const juce::MouseEvent &e, BoxComponent *box, int hit, long index, bool fromBox);
  bool mouseMove(const juce::MouseEvent &e, BoxComponent *box);
  bool mouseDrag(const juce::MouseEvent &e, BoxComponent *box);
  bool mouseUp(const juce::MouseEvent &e, BoxComponent *box);
  bool mouseEnter(const juce::MouseEvent &e, BoxComponent *box);
  bool mouseExit(const juce::MouseEvent &e, BoxComponent *box);
  bool mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *box);
  using juce::Component::mouseWheelMove;
  bool mouseWheelMove(const juce::MouseEvent &e, float dx, float dy, BoxComponent *box);
  bool getUnlockedInteraction() const;
  // Whether the event lies on the right (width) or bottom (height) edge of
  // the patcher's initial window rectangle; device: the edge is the device width.
  bool canSizeOpenRect(const juce::MouseEvent &e, bool &width, bool &height, bool &device);
  void handleDragAutoScroll(const juce::MouseEvent &e);
  void repaintDragRect();
  // Context menus have no entries in this edition.
  void lineContextualMenu(const juce::MouseEvent &) {}
  void boxContextualMenu(const juce::MouseEvent &) {}
  void genericContextualMenu(const juce::MouseEvent &) {}
  void lockedContextualMenu(const juce::MouseEvent &) {}

  // The press and its gesture.
  int downHit = 0, previousDownHit = 0;
  long downIndex = 0;
  juce::ModifierKeys downModifiers;
  juce::Component *clickedComponent = nullptr;
  juce::Point<int> lastPoint;
  bool buttonDown = false, lockedAtDown = false, selectionChangedDuringPress = false, editOnMouseUp = false,
       shiftAdded = false, optionDuplicated = false, transactionOpen = false, rubberBandActive = false;
  juce::Rectangle<int> rubberBand;  // world coordinates
  bool openRectWidthEdge = false, openRectHeightEdge = false, deviceWidthMode = false;
  t_rect savedOpenRect{};
  BoxSizingComponent *hoverSizingTool = nullptr;
  void deleteHoverSizingTool();

  // Moving and sizing boxes as one transaction on the patcher's controller.
  void beginMoveSelectedBoxes(bool fromMouse);
  void beginMoveBoxes(long count, t_atom *atoms, const char *verb, bool fromMouse);
  void moveBoxes(double dx, double dy);
  void endMoveBoxes();
  void beginSizeSelectedBoxes(bool fromMouse, long mode);
  void beginSizeBoxes(long count, t_atom *atoms, bool fromMouse, long mode);
  void sizeBoxes(double dx, double dy);
  void endSizeBoxes();
  void finishMoveOrSizeObjects();
  void removeBoxSizingTool(BoxSizingComponent *tool);
  bool moving = false, firstMoveStep = false, sizing = false;
  long sizingMode = 9;  // SizingMode; 9 while no resize runs

  // The object palette at a double-click on empty canvas.
  void showObjectPalette(const juce::MouseEvent &e);

  // Connecting: a pending cord whose loose end follows the mouse, and the end
  // handles that re-route a single selected cord.
  void startConnecting(t_object *box, long port, bool fromOutlet);
  void updatePendingLineEndpoint(juce::Point<int> point);
  void insertPendingLineEndpoint(juce::Point<int> point);
  void updateHighlightedInletOrOutlet(double x, double y);
  void finishPendingLine(const juce::MouseEvent &e);
  void abandonPendingLine();
  void handleDragConnection(const juce::MouseEvent &e);
  void createPatchlineHandleComponent(PatchlineComponent *cord);
  void updatePatchlineHandleComponents();
  void freePatchlineHandleComponents();
  void setPatchlineHandleComponent(PatchlineHandleComponent *handle);
  void releasePatchlineHandleComponentLine(PatchlineComponent *cord);
  void hiliteInletOrOutlet(t_object *box, long isOutlet, long port);
  std::vector<PatchlineHandleComponent *> getPatchlineHandleComponents() const;
  InletOutletHiliter *getInletOutletHiliter() const { return inletOutletHiliter; }
  // The pending cord's point that follows the mouse: -1 the last, 0 the first.
  long looseEndIndex() const;
  // The box and port at the pending cord's fixed end; null and -1 without one.
  void pendingFixedEnd(t_object *&box, long &port) const;
  t_object *pendingCord = nullptr;
  bool pendingFromOutlet = false, connectOnDrag = false, segmentedThisDrag = false, reconnecting = false;
  PatchlineHandleComponent *draggedHandle = nullptr;
  t_object *reconnectFromBox = nullptr;
  long reconnectFromPort = -1;

  // Presses on cords, segment drags and the locked view's cord deleter.
  void handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *cord, int segment);
  void handleDragPatchline(const juce::MouseEvent &e);
  void lockedLineEditMouseMove(const juce::MouseEvent &e);
  void makeDeleterDisappear(PatchlineDeleterComponent *deleter, PatchlineComponent *cord);
  PatchlineComponent *draggedCord = nullptr;
  long draggedSegment = 0;
  bool firstSegmentMove = false;

  // Scaling tools: at most one, on the editing overlay layer; a selection
  // change removes it.
  void toggleScalingTool(long type);
  void deleteScalingTool();
  void menu_scale();
  void menu_scalespace();
  void menu_clearsomespace();
  bool isScaleActive() const;
  bool isScaleSpaceActive() const;
  bool isClearSpaceActive() const;
  BoxScalingComponent *getScalingOverlay() const { return scalingOverlay; }
  // "presentation_rect" in presentation mode, else "patching_rect".
  t_symbol *rectAttribute() const;


  // Listeners, told last-registered first.
  void addPatcherComponentListener(PatcherComponentListener *l);
  void removePatcherComponentListener(PatcherComponentListener *l);
  const std::vector<PatcherComponentListener *> &getListeners() const { return listeners; }
  template <typename F>
  void forEachListener(F f) {
    for (size_t i = listeners.size(); i-- > 0;) f(listeners[i]);
  }

  // Overlays: an item drag under way, the disable screen, the palette target
  // and the tinges.
  bool setDragAndDropActive(bool active);
  void setDragActive(bool active) { setDragAndDropActive(active); }
  bool getDropTargetActive() const { return dropTargetActive; }
  // Item drops go to the patcher as "dragdrop" at the canvas point, the drag
  // holding the drop's screen point.
  t_object *getDragReceiver() override { return patcher; }
  t_object *getDragReference() override { return view; }
  void itemDropped(const juce::var &description, juce::Component *source, int x, int y) override;
  using qor_tool::DragRecipient::itemDropped;
  // Files dragged from outside: each callback becomes the view's message of
  // that name with the surface's pixel point and one symbol per path; every
  // drop ends with "dragexit".
  bool isInterestedInFileDrag(const juce::StringArray &files) override;
  void fileDragEnter(const juce::StringArray &files, int x, int y) override;
  void fileDragMove(const juce::StringArray &files, int x, int y) override;
  void fileDragExit(const juce::StringArray &files) override;
  void filesDropped(const juce::StringArray &files, int x, int y) override;
  // True when the view answered nonzero.
  bool sendPatcherviewFileDragMessage(const char *message, const juce::StringArray &files, int x, int y);
  void setPatcherDisabled(bool disabled);
  juce::Component *getDisableScreen() const { return disableScreen.get(); }
  void showTarget(int x, int y);
  void hideTarget();
  PaletteTargetComponent *getTarget() const { return target.getComponent(); }
  TingeComponent *tinge(const t_rect &rect, bool scroll, bool animate, bool hold);
  void fadeTinge(TingeComponent *t);
  TingeComponent *getCurrentTinge() const { return currentTinge; }
  void forgetTinge(TingeComponent *t) {
    if (currentTinge == t) currentTinge = nullptr;
  }
  void lookAndFeelChanged() override;
  // The round button and the circular menu over one box, at most one of each.
  void showInspectorButtonFor(BoxComponent *box);
  void showCircleMenuFor(BoxComponent *box);
  // The button always goes; the menu only when it agrees.
  void freeInspectorButtonIfSafe();
  void updateHoverTools(BoxComponent *box, int hit, const juce::ModifierKeys &mods, double cx, double cy);
  InspectorButtonComponent *getInspectorButton() const { return inspectorButton.getComponent(); }
  CircleMenuComponent *getCircleMenu() const;

  // Editing commands.
  void menu_cut();
  void menu_copy(bool compressed);
  void menu_paste(bool atMouse);
  void menu_clear();
  void menu_dup();
  void menu_undo();
  void menu_redo();
  void menu_pastereplace();
  // A picture on the clipboard as a new picture box, centred in the visible
  // area where it fits, else at its top left.
  void menu_pastepic();
  static t_rect pastePictureRect(const t_rect &visible, double width, double height);
  // A patcher file from the search path at the last press.
  void menu_pastefrom(const char *filename);
  void deleteSelection();
  long selectedBoxAtoms(t_atom **atoms);
  long selectedLineAtoms(t_atom **atoms);
  void menu_selectall();
  void menu_selectconnected();
  // The selection into a new subpatcher box, and selected subpatcher boxes
  // back into the patcher: one transaction each.
  void menu_encapsulate();
  void menu_deencapsulate();
  // 1 when the subpatcher box was replaced by its contents.
  long menu_dodeencapsulate(t_object *parent, t_object *box);
  // Fills every field of the summary from the selection.
  void menu_selectioninfo(_pvselinfo *info);

  // Arranging and appearance: most hand the selected boxes (or cords) to the
  // patcher's controller as one undoable step.
  void menu_align_specific(t_symbol *direction);
  void menu_lineup();
  void menu_lineupconnections();
  void menu_route();
  void menu_removesegments();
  void menu_distribute(t_symbol *direction);
  void menu_fixwidth();
  void menu_bringtofront() { bringSelectedToFront(); }
  void menu_bringforward() { bringSelectedForward(); }
  void menu_sendbackward() { sendSelectedBackward(); }
  void menu_sendtoback() { sendSelectedToBack(); }
  void bringSelectedToFront();
  void bringSelectedForward();
  void sendSelectedBackward();
  void sendSelectedToBack();
  // Not when every box of the patcher is selected; else whether one answers so.
  bool canAnySelectedMoveForward();
  bool canAnySelectedMoveBackward();
  void menu_hide() { hideOrShowSelectedObjects(true); }
  void menu_show() { hideOrShowSelectedObjects(false); }
  void hideOrShowSelectedObjects(bool hide);
  void menu_addtopresentation() { addOrRemoveToPresentation(true); }
  void menu_removefrompresentation() { addOrRemoveToPresentation(false); }
  void addOrRemoveToPresentation(bool add);
  void menu_lockbg();
  void menu_includebg();
  void menu_excludebg();
  void menu_showbg();
  void menu_showfg();
  void menu_hidebackground() { setBackgroundVisible(false); }
  void menu_showbackground() { setBackgroundVisible(true); }
  void menu_hideforeground() { setForegroundVisible(false); }
  void menu_showforeground() { setForegroundVisible(true); }
  void menu_ignoreclick() { setIgnoreClickOnSelectedObjects(true); }
  void menu_respondtoclick() { setIgnoreClickOnSelectedObjects(false); }
  void setIgnoreClickOnSelectedObjects(bool ignore);
  void menu_hideobjectconnections() { showObjectConnections(false); }
  void menu_showobjectconnections() { showObjectConnections(true); }
  void menu_setdefaults();
  void menu_font(long size, long face);
  void menu_showfontpanel();
  void menu_hidefontpanel();
  // Index 3 and up: palette entry index - 2; below: each class's default colour.
  void menu_wcolor(long index);
  void menu_colorpopup();

  // Cords, watchpoints, help and single objects.
  void menu_lineenable(bool enable);
  void menu_addwiretap(long mode);
  void menu_removewiretap() { menu_addwiretap(0); }
  // One step: mode 0 removes the cords' watchpoints, else sets flags = mode.
  void modifyWireTaps(long count, t_atom *cords, long mode);
  void menu_disablewiretap();
  void menu_removeallwiretaps();
  long wiretapcount() const;
  void menu_help();
  void menu_reference();
  void menu_queryselected();
  // The edited box's text up to its first blank; empty when none is edited.
  std::string editBoxClassName(size_t limit) const;
  void openHelpPopover(t_object *box, const char *helpname, t_symbol *name_space);
  void menu_dialog(bool named);
  void menu_prototype(t_symbol *name);
  void menu_saveprototype();
  void menu_listprototypes(t_object *menu, t_object *command);
  void menu_listboxcontextitems(t_object *menu, t_object *command);
  void listboxcontext(t_object *menu, t_object *command);
  // The focused box's object gets the message with the view; false without one.
  bool sendToFocusedBox(const char *message);

  // The press the mouse code keeps; a freed pressed box gets its release first.
  void setPressed(BoxComponent *c, juce::Point<int> at, juce::ModifierKeys mods);
  BoxComponent *getPressed() const { return pressed; }

  PatcherLayerComponent *backgroundLayer, *foregroundLayer, *cordLayer, *editingOverlayLayer, *cordOverlayLayer,
      *presentationOverlayLayer;

  void paint(juce::Graphics &g) override;
  void resized() override;
  void visibilityChanged() override;
  void parentHierarchyChanged() override { visibilityChanged(); }
  void freeCachedImages();

  static juce::Colour s_box_selectioncolor, s_box_activeselectioncolor, s_assistance_bgcolor, s_assistance_textcolor;
  static long s_boxfadetime, s_scrollanimatetime;

 private:
  void fadeOut(juce::Component *c);
  bool selectNextBox(t_qor_int direction);
  void nudgeSelection(t_qor_int direction, bool shift);
  bool typeIntoSelectedBox(const juce::KeyPress &key);
  bool runKeyCommand(const juce::KeyPress &key);
  void sendKeyCommand(const t_atom *command, double x, double y);
  void reportKeyDown(const SurfaceKeyPress &key);
  void freeConnectingState();
  InletOutletHiliter *inletOutletHiliter = nullptr;
  BoxScalingComponent *scalingOverlay = nullptr;
  t_object *patcher, *view;
  void showObjectConnections(bool show);
  bool connectionsVisible = true;
  std::unique_ptr<ZoomController> zoomController;
  std::unique_ptr<PatcherViewport> viewport;
  PatcherContentComponent *content;
  PatcherWorldComponent *world;
  std::unordered_map<t_object *, BoxComponent *> boxTable;
  std::unordered_map<t_object *, PatchlineComponent *> lineTable;
  std::vector<BoxComponent *> boxComponents;
  std::vector<PatchlineComponent *> lineComponents;
  BoxComponent *currentUseBox = nullptr;
  BoxComponent *currentEditBox = nullptr;
  int nearHit = 0;
  juce::Component *nearComponent = nullptr;
  long nearIndex = 0;
  BoxComponent *pressed = nullptr;
  juce::Point<int> pressAt;
  juce::ModifierKeys pressMods;
  _qelem *boundsQelem;
  std::vector<PatcherComponentListener *> listeners;
  bool boundsHeld = false, boundsPending = false;
  bool dropTargetActive = false;
  std::unique_ptr<juce::Component> disableScreen;
  juce::Component::SafePointer<PaletteTargetComponent> target;
  TingeComponent *currentTinge = nullptr;
  juce::Component::SafePointer<InspectorButtonComponent> inspectorButton;
  juce::Component::SafePointer<CircleMenuComponent> circleMenu;
};

// The six preferences every surface shares, defined once per process.
void define_preferences();

}  // namespace qor_view
