// The bytes of written JSON stay the same: each example document read with
// the JSON reader and written again with the JSON writer gives the text
// whose length and MD5 digest are committed below (made by the reader and
// writer before their faster paths).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/runtime/jsonreader.h"
#include "core/json_fixture.h"
#include "kernel_fixture.h"

namespace {

struct WrittenExample {
  const char *file;
  size_t length;
  const char *md5;
};

const WrittenExample kExamples[] = {
    {"headless/abstraction.qorpat", 1570, "c8e4d329342ab61ea26ecf7e444fe1b4"},
    {"headless/adder.qorpat", 874, "0c54eb5d73e00913f6b945651c2a31fe"},
    {"headless/arguments.qorpat", 1267, "9af0cee5efedeca8bff96e0bea661db9"},
    {"headless/arith.qorpat", 1876, "c5987639f1201459a0477c47bc0c1c71"},
    {"headless/menubar.qorpat", 3850, "3ffd6a9e0c9ac9dbf8d28d3ff2c8c26a"},
    {"headless/routing.qorpat", 3827, "446363f597900d3f3401980a5c2f0958"},
    {"headless/showargs.qorpat", 2665, "0c31be3db4e01ff7adf8d13e8005dbb2"},
    {"headless/subpatcher.qorpat", 2653, "d6f4b7238af2e39e92a50767b80868b6"},
    {"menubar.qorpat", 3519, "f41003205fe50b50985ac630427c7d4f"},
    {"window.qorpat", 1476, "9105efe3fb74aa6b3519779fac5288b7"},
};

std::string example(const char *name) {
  std::ifstream in(std::string(QOR_JSON_FIXTURE_DIR) + "/../../../examples/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example read into a dictionary and written again.
std::string rewritten(const std::string &text) {
  t_jsonreader *r = jsonreader_new();
  t_atom result;
  atom_setobj(&result, nullptr);
  const t_qor_err err = jsonreader_parse_len(r, text.c_str(), (t_qor_int)text.size(), &result);
  object_free(r);
  auto *d = (t_dictionary *)atom_getobj(&result);
  if (err || !d) return "";
  std::string out = json_test::written_json(d);
  object_free(d);
  return out;
}

class JsonBytes : public ::testing::TestWithParam<WrittenExample> {};

TEST_P(JsonBytes, ExampleReadAndWrittenAgainKeepsItsBytes) {
  const std::string text = example(GetParam().file);
  ASSERT_FALSE(text.empty()) << GetParam().file;
  const std::string out = rewritten(text);
  EXPECT_EQ(out.size(), GetParam().length);
  EXPECT_EQ(json_test::md5_text(out), GetParam().md5);
}

INSTANTIATE_TEST_SUITE_P(Examples, JsonBytes, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<WrittenExample> &info) {
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

}  // namespace
