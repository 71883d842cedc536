/*
 * Turns fixed English label lists into translated symbols and converts between a label and its
 * code, which is its position in the list. init fills the symbol tables that s_labels points into,
 * so it has to run first: until then label gives null and code gives the fallback.
 */
#include "parameter/param_hub_winlabels.h"

#include "core/objects/symbol.h"
#include "core/runtime/translate.h"

namespace param_winlabels {
namespace {

const char *const kType[] = {"Float", "Int (0-255)", "Enum", "Blob", "File"};
const char *const kModmode[] = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
const char *const kVisibility[] = {"Automated and Stored", "Stored Only", "Hidden"};
const char *const kUnitstyle[] = {"Integer",           "Floating-point",    "Milliseconds",        "Frequency (Hertz)",
                                  "Loudness (Decibels)", "Percent",         "Stereo Pan",          "Semitones",
                                  "Midi Note Names",     "Custom",          "Native (Type-based)"};

t_symbol *s_type[5], *s_modmode[5], *s_visibility[3], *s_unitstyle[11];
// Indexed by Kind, so the rows must keep that order. Each holds a table, its length and its
// fallback: 10, the native style, for units and 0 elsewhere.
Labels s_labels[KINDS] = {{s_type, 5, 0}, {s_modmode, 5, 0}, {s_visibility, 3, 0}, {s_unitstyle, 11, 10}};

template <int N>
void translate(t_symbol *(&out)[N], const char *const (&texts)[N]) {
  for (int i = 0; i < N; i++) out[i] = gensym(str_tr(texts[i]));
}

}  // namespace

void init() {
  if (s_type[0]) return;
  translate(s_type, kType);
  translate(s_modmode, kModmode);
  translate(s_visibility, kVisibility);
  translate(s_unitstyle, kUnitstyle);
}

const Labels &of(Kind kind) { return s_labels[kind]; }

t_symbol *label(Kind kind, t_qor_int code) {
  const Labels &l = s_labels[kind];
  return code >= 0 && code < l.count ? l.items[code] : nullptr;
}

t_qor_int code(Kind kind, t_symbol *label) {
  const Labels &l = s_labels[kind];
  for (int i = 0; label && i < l.count; i++)
    if (l.items[i] == label) return i;
  return l.fallback;
}

}  // namespace param_winlabels
