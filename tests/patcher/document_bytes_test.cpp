// The bytes of a written document stay the same: a generated patcher of
// 5,000 boxes and 10,000 cords, read from its text and written again from
// its model, gives the text whose length and MD5 digest are committed below
// (made by the writer before its faster paths).
#include "patcher_read_fixture.h"

#include <string>

#include "../core/json_fixture.h"
#include "core/objects/dictionary.h"
#include "patcher/patcher_write.h"

using namespace doc_test;

namespace {

constexpr int kBoxes = 5000;

// Box i feeds box i+1 (outlet 0 to inlet 0) and box i+2 (outlet 1 to inlet
// 1). The entries carry texts that need escapes, the one-character strings
// the writer spells as escapes, dollar texts, floats and negative numbers.
std::string generated_document() {
  static const char *const texts[] = {"plain", "tab\\there", "quote\\\"d", "back\\\\slash", ";", ",", "$",
                                      "$1", "$name", "caf\\u00e9", "line\\nfeed", "slash/ok"};
  std::vector<std::string> boxes, lines;
  for (int i = 0; i < kBoxes; i++) {
    const std::string id = "obj-" + std::to_string(i + 1);
    std::string extra = "\"test_inlets\":1,\"test_outlets\":2,\"test_text\":\"" +
                        std::string(texts[i % (sizeof texts / sizeof texts[0])]) + "\",\"test_add\":" +
                        std::to_string(i % 7 - 3) + ",\"scale\":" + std::to_string(i % 9) + "." +
                        std::to_string(i % 4) + "5";
    std::string entry = "{\"box\":{\"qorclass\":\"doc_node\",\"id\":\"" + id + "\",\"patching_rect\":[" +
                        std::to_string((i % 50) * 24) + ".5," + std::to_string((i / 50) * 30) +
                        ",20.25,20]," + extra + "}}";
    boxes.push_back(entry);
  }
  for (int a = 1; a <= kBoxes; a++) {
    lines.push_back("{\"patchline\":{\"source\":[\"obj-" + std::to_string(a) + "\",0],\"destination\":[\"obj-" +
                    std::to_string(a % kBoxes + 1) + "\",0]}}");
    lines.push_back("{\"patchline\":{\"source\":[\"obj-" + std::to_string(a) + "\",1],\"destination\":[\"obj-" +
                    std::to_string((a + 1) % kBoxes + 1) + "\",0],\"hidden\":1}}");
  }
  std::string s = "{\"patcher\":{\"fileversion\":1,\"rect\":[10.0,20.0,1200.0,800.0],\"boxes\":[";
  for (size_t i = 0; i < boxes.size(); i++) s += (i ? "," : "") + boxes[i];
  s += "],\"lines\":[";
  for (size_t i = 0; i < lines.size(); i++) s += (i ? "," : "") + lines[i];
  return s + "]}}";
}

std::string written_text(t_jpatcher *p) {
  t_dictionary *d = dictionary_new();
  jpatcher_appendtodictionary(p, d);
  std::string text = json_test::written_json(d);
  object_free(d);
  return text;
}

TEST_F(DocTest, GeneratedFiveThousandBoxDocumentIsWrittenByteForByte) {
  t_jpatcher *p = patcher_from_json(generated_document());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(cords(p), 2 * kBoxes);
  const std::string text = written_text(p);
  EXPECT_EQ(text.size(), 2673363u);
  EXPECT_EQ(json_test::md5_text(text), "43fe7534333386c52850dcafd69c8266");
  object_free(p);
  console_capture::console_lines();
}

}  // namespace
