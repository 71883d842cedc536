// The component of one box in one view: margin, cached background and frame
// layers, ports, markers, heat tint, selection fill, file drops and caption.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics/jgraphics_types.h"
#include "patcher/jbox.h"
#include "patcherview/selection.h"
#include "patcherview/dragrecipient.h"

namespace qor_view {

class TextfieldComponent;
class BoxComponentMouseListener;

class BoxComponent : public SelectableComponent,
                     public juce::TooltipClient,
                     public qor_tool::DragRecipient,
                     public juce::FileDragAndDropTarget {
 public:
  static const juce::Identifier PROP_BOXCOMPONENT;
  BoxComponent(PatcherComponent &surface, t_object *box);
  // The box's hint in a locked view, unless its hints are off.
  juce::String getTooltip() override;
  // Milliseconds the box asks for before its tip shows; 0 for the window's default.
  int getDelayBeforeTipAppears();
  ~BoxComponent() override;

  static double getMargin() { return 3; }
  // The pixel margin f = 3 x zoom rounded (ties to even).
  static int pixelMargin(double zoom);
  t_object *getObject() override { return box; }
  t_symbol *getType() override;
  void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
  void paint(juce::Graphics &g, const juce::AffineTransform &t) override;
  void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) override;
  void resized() override;
  // Buffered to an image when the box asks for it ("useimagebuffer") and its
  // pixels are few enough for one image.
  void updateImageBuffer();

  void invalidateFrame();
  void invalidateBG();
  void invalidateAllLayers();
  t_object *getLayer(t_symbol *name, bool create);
  long removeLayer(t_symbol *name);
  long invalidateLayer(t_symbol *name);
  void repaintCanvasInset(double inset);
  void setHeatColour(const juce::Colour &c);
  juce::Colour getHeatColour() const { return heat; }
  void showCaption(const char *text, int x, int y, int width, int height);
  static void hideCaption();
  static juce::Component *currentCaption();

  void notify_rect() { updateComponentBounds(); }
  void notify_presentation_rect();
  void notify_presentation();
  void notify_locked(bool locked);
  void notify_canhilite(bool locked);
  // The text notices reach the in-box text component; a shown annotation
  // follows the text.
  void notify_textmargins();
  void notify_editonclick();
  void notify_textsettings();
  void notify_textchanged();

  // In-box text editing.
  PatcherComponent &getSurface() const { return surface; }
  TextfieldComponent *getTextComponent() const { return text; }
  bool canSelect() override { return !isEditing(); }
  long beginEdit(const juce::KeyPress *key);
  void endEdit();
  // An edit ended by Return or Tab: Return selects the box the edit leaves.
  void endEditByKey(bool byReturn);
  bool isEditing() const;
  bool canUndoTextEditing() const;
  bool canRedoTextEditing() const;
  bool canCutOrCopyTextEditing() const;
  bool canSelectAllTextEditing() const;
  void menu_undo();
  void menu_redo();
  void menu_cut();
  void menu_copy();
  void menu_paste();
  void menu_clear();
  void menu_selectall();
  void setTextHighlightedRegion(int start, int length);
  void setTextCaretPosition(int position);
  void insertText(const char *utf8);
  // Refreshes the completion pop-up of the open editor; unlocked views only.
  void showAutocompletion();
  // The box's "keyfilter" may change or swallow the key (false).
  bool keyPressedFilter(juce::KeyPress &key);
  void textfieldComponentNotifyTextChanged(const char *utf8);
  void textfieldComponentNotifyTextChangedFromMenuCommand();
  void textfieldComponentMouseDownOnCharacter(int index, int character, const juce::String &word);

  // Mouse, key and focus events: the surface keeps what edits the patcher;
  // the rest goes to the box's object as messages inside an event context.
  // The message's result; the two doubles follow the modifiers.
  void *sendMouseMessage(const juce::MouseEvent &e, t_symbol *message, double a, double b);
  // On, hit tests skip the toolkit's own test (the tooltip search).
  static void setSpecialHitTestMode(bool on) { s_specialHitTestMode = on; }
  // Records the key as held and sends "key"; true when handled.
  bool sendKeyPressMessage(const juce::KeyPress &key);
  // Keys sent as "key" whose "keyup" is still to come, shared by all boxes.
  static const std::vector<juce::KeyPress> &heldKeys() { return s_current_box_keys_down; }
  // The child of the contained component that takes the gesture, or null.
  juce::Component *getInteractionChild() const { return interactionChild.getComponent(); }
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
  bool hitTest(int x, int y) override;
  juce::MouseCursor getMouseCursor() override;
  bool keyPressed(const juce::KeyPress &key) override;
  bool keyStateChanged(bool isKeyDown) override;
  void focusLost(FocusChangeType cause) override;
  void focusOfChildComponentChanged(FocusChangeType cause) override;

  // A component of the box object's own, placed inside the margin; owned.
  void setContainedComponent(juce::Component *c);
  juce::Component *getContainedComponent() const { return contained.get(); }
  // Made only for boxes that hear their screen moves or visibility.
  bool hasMovementWatcher() const { return watcher != nullptr; }
  void moved() override;
  // The box's annotation, else its class digest, in the clue window.
  void showAnnotation();
  void clearAnnotation();
  void showClassDigest();
  bool isAnnotationShown() const { return annotationShown; }
  void showInletMenu(long index, long flag);
  long help() { return 0; }
  // Hover keeps the surface's near state, then the box's object hears it.
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseMove(const juce::MouseEvent &e) override;

  // Item drops go to the box object with the view.
  t_object *getDragReceiver() override { return box; }
  t_object *getDragReference() override;
  void itemDropped(const juce::var &description, juce::Component *source, int x, int y) override;
  using qor_tool::DragRecipient::itemDropped;

  bool isInterestedInFileDrag(const juce::StringArray &files) override;
  void fileDragEnter(const juce::StringArray &files, int x, int y) override;
  void fileDragMove(const juce::StringArray &files, int x, int y) override;
  void fileDragExit(const juce::StringArray &files) override;
  void filesDropped(const juce::StringArray &files, int x, int y) override;
  bool fileDragHighlight() const { return dragHighlight; }
  int repaintsAsked = 0;  // heat-colour repaints

 private:
  void placeContained();
  void makeTextComponent();
  void dropTextComponent();
  void makeMovementWatcher();
  class MovementWatcher;
  void paintFrame(t_jgraphics *g, const t_jboxdrawparams &p, double w, double h);
  bool frameDrawnLast() const;
  bool fitsOneImage() const;
  PatcherComponent &surface;
  t_object *box;
  bool dragHighlight = false;
  juce::Colour heat = juce::Colour(0x00000000);
  std::unordered_map<t_symbol *, t_object *> layers;
  t_jboxdrawparams bgParams{}, frameParams{};
  bool bgKnown = false, frameKnown = false;
  t_jpath *selectionPath = nullptr;
  double selectionKey[4] = {0, 0, 0, 0};
  std::unique_ptr<juce::Component> contained;
  bool containedClicks = true, containedChildClicks = true;
  std::unique_ptr<juce::ComponentMovementWatcher> watcher;
  bool annotationShown = false;
  TextfieldComponent *text = nullptr;  // a child

  // Event routing.
  bool mayTakeKeysAndFocus() const;
  bool wantsUnlockedInteraction(const juce::MouseEvent &e, t_qor_int &hit, t_qor_int &index);
  bool pressInteractionChild(const juce::MouseEvent &e, bool bringToFront);
  void sendKeyUp(const juce::KeyPress &key);
  void dragDelta(const juce::MouseEvent &e);
  void focusGainedRoad(FocusChangeType cause);
  void focusGoneRoad();
  juce::Component::SafePointer<juce::Component> interactionChild;
  juce::MouseCursor savedCursor;
  bool focusSent = false, mouseDownSent = false;
  std::unique_ptr<BoxComponentMouseListener> mouseListener;
  static juce::Point<double> s_lastorigin;  // screen pixels
  static bool s_specialHitTestMode;
  static std::vector<juce::KeyPress> s_current_box_keys_down;
};

}  // namespace qor_view
