/*
 * Shows a plug-in's editor in one of two ways, fixed at construction: inside this window, or in
 * the editor's own window while this one listens to it. Activation of either window ends in
 * windowBecomingActive. A close by the user ends in closeFromWindow, which tells the wrapper and
 * deletes this object.
 */
#include "pluginhost/plugin_window.h"

#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

PluginWindow::PluginWindow(juce::Component *editor, t_object *wrapper, const juce::String &title)
    : juce::DocumentWindow(title, juce::Colours::lightblue,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      wrapper_(wrapper),
      editor_(editor),
      separate_(plugin_editor_separatewindow(editor)) {
  if (separate_) {
    auto *own = static_cast<PluginEditor *>(editor);
    own->setWindowListener(this);
    own->bringSeparateNativeWindowToFront(0, 0);
    return;
  }
  setUsingNativeTitleBar(true);
  setSize(400, 300);
  setContentOwned(editor, true);
  setTopLeftPosition(100, 100);
  setVisible(true);
  setBroughtToFrontOnMouseClick(true);
}

PluginWindow::~PluginWindow() {
  if (separate_) {
    if (auto *own = dynamic_cast<PluginEditor *>(editor_)) own->setWindowListener(nullptr);
    delete editor_;
  } else {
    clearContentComponent();
  }
}

void PluginWindow::activeWindowStatusChanged() {
  juce::DocumentWindow::activeWindowStatusChanged();
  if (isActiveWindow()) windowBecomingActive();
}

void PluginWindow::windowBecomingActive() {
  auto *q = (t_object *)gensym("qor")->s_thing;
  if (!q) return;
  object_attr_setobj(q, gensym("activewindow"), wrapper_);
  object_attr_setobj(q, gensym("activenonfloatingwindow"), wrapper_);
}

void PluginWindow::closeFromWindow() {
  // The wrapper is told first, since wrapper_ is gone after the delete; callers must return
  // without touching a member.
  object_method(wrapper_, gensym("notifyclose"));
  delete this;
}

void PluginWindow::closeButtonPressed() { closeFromWindow(); }

void PluginWindow::windowClosing() { closeFromWindow(); }

void PluginWindow::closeEditorWindow() {
  if (separate_) {
    // Detached first, so a windowClosing raised during the delete cannot reach closeFromWindow and
    // delete this window too.
    if (auto *own = dynamic_cast<PluginEditor *>(editor_)) own->setWindowListener(nullptr);
    delete editor_;
    // With null here the destructor's cast and delete do nothing.
    editor_ = nullptr;
  } else {
    setVisible(false);
  }
}

void PluginWindow::bringEditorWindowToFront(int x, int y) {
  if (separate_) {
    if (editor_) static_cast<PluginEditor *>(editor_)->bringSeparateNativeWindowToFront(x, y);
    return;
  }
  toFront(true);
  // Position 0, 0 leaves the window where it is; 0, 50 moves it.
  if (x || y) setTopLeftPosition(x, y);
}
