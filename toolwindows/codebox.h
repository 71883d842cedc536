// The code box: a box holding a syntax-coloured code editor, one per view
// that shows it, with a title band and a compile button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "patcher/jbox.h"
#include "toolwindows/jedtexteditor.h"

struct t_codebox;

class CodeBoxComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
 public:
  explicit CodeBoxComponent(t_codebox *box);
  ~CodeBoxComponent() override;

  void mouseMove(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void resized() override;
  void evaluate() override;

  void zoomTo(double z);
  static void loadCompileIcon();

  JedTextEditor &getTextEditor() { return *textEditor; }
  void setMargin(int m) { margin = m; }
  // The box goes before its views free this component.
  void forgetBox() {
    codeBox = nullptr;
    textEditor->forgetOwner();
  }
  double getZoom() const { return zoom; }
  bool isHovered() const { return hover; }
  // The compile button's zone in this component's pixels.
  juce::Rectangle<float> compileButtonZone() const;

 private:
  bool insideButton(juce::Point<int> p) const { return compileButtonZone().contains(p.toFloat()); }
  void sendCompile();

  t_codebox *codeBox;
  std::unique_ptr<JedTextEditor> textEditor;
  int margin = 4;
  bool frameShown = true;
  double zoom = 1.0;
  float baseFontHeight = 0;
  bool hover = false;
  bool pressed = false;
};

struct t_codebox {
  t_jbox cb_box;
  t_symbol *cb_syntax;
  t_qor_int cb_margin;
  char cb_dirty;
  std::vector<CodeBoxComponent *> *cb_components;  // one per view; the views own them
  char *cb_code;
  t_object *cb_target;
  std::vector<struct dictionary *> *cb_errors;  // owned copies, in the order reported
};

// Refreshes the stored text from the component, or the first one when null.
void codebox_updatecode(t_codebox *x, CodeBoxComponent *from = nullptr);
