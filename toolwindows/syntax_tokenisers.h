// The JavaScript, expression-language and Lua tokenisers of the code editor.
// Token types, the same for all three: 0 error, 1 comment, 2 keyword,
// 3 identifier, 4 integer, 5 float, 6 string, 7 operator, 8 bracket,
// 9 punctuation, 10 core function, 11 user function.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace qor_syntax {

enum TokenType {
  tokenType_error = 0,
  tokenType_comment,
  tokenType_keyword,
  tokenType_identifier,
  tokenType_integer,
  tokenType_float,
  tokenType_string,
  tokenType_operator,
  tokenType_bracket,
  tokenType_punctuation,
  tokenType_coreFunction,
  tokenType_userFunction,
  tokenTypeCount
};

struct Words;  // one syntax's keywords and registered function names

}  // namespace qor_syntax

// The rules shared by the three tokenisers: identifiers, numbers, strings.
class QorSyntaxTokeniser : public juce::CodeTokeniser {
 public:
  juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
  juce::Colour getDefaultColour(int type) const;
  juce::StringArray getTokenTypes() const;

 protected:
  QorSyntaxTokeniser(qor_syntax::Words &words, const char *keywordName, const char *coreName, const char *userName);
  int readIdentifier(juce::CodeDocument::Iterator &source) const;
  qor_syntax::Words &words;

 private:
  const char *const names[3];
};

class JSCodeTokeniser : public QorSyntaxTokeniser {
 public:
  JSCodeTokeniser();
  int readNextToken(juce::CodeDocument::Iterator &source) override;
  static void addFunctionName(const juce::String &name, long kind);
  static bool isReservedKeyword(const juce::String &text);
};

class ExprCodeTokeniser : public QorSyntaxTokeniser {
 public:
  ExprCodeTokeniser();
  int readNextToken(juce::CodeDocument::Iterator &source) override;
  static void addFunctionName(const juce::String &name, long kind);
  static bool isReservedKeyword(const juce::String &text);
};

class LuaCodeTokeniser : public QorSyntaxTokeniser {
 public:
  LuaCodeTokeniser();
  int readNextToken(juce::CodeDocument::Iterator &source) override;
  static void addFunctionName(const juce::String &name, long kind);
  static bool isReservedKeyword(const juce::String &text);
};
