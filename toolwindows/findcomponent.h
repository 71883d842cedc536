// The find bar of a patcher window: search text, flags, two result lines,
// select-all and done buttons.
#pragma once

#include "ui/findbar.h"

// Least form: holds the text, flags and result lines and shows them plainly;
// sends its find master none of its messages yet.
class FindComponent : public FindBarComponent {
 public:
  explicit FindComponent(bool withSelectAll);
  void setSelectAllVisible(bool on) override;
  void activateFind(bool on) override;
  void setFindText(const juce::String &text) override { field.setText(text, false); }
  juce::String getFindText() const override { return field.getText(); }
  void setFindFlags(t_qor_uint f) override { flags = f; }
  t_qor_uint getFindFlags() const override { return flags; }
  void setResultText(int line, const juce::String &text) override;
  void setEnablement(bool on) override { field.setEnabled(on); }
  void setFindMaster(t_object *m) override { master = m; }
  void resized() override;
  void paint(juce::Graphics &g) override;

  // The frame's maker of find bars (with select-all).
  static FindBarComponent *make();

 private:
  juce::TextEditor field;
  juce::TextButton selectAll{"Select All"};
  juce::Label results[2];
  t_qor_uint flags = 0xffff;
  t_object *master = nullptr;
};
