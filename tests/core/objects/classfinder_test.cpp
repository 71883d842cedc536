// The class finder's categories.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/objects/classfinder.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"

namespace {

// Copies the symbol names into strings, then frees the array, so a caller must not read the array
// afterwards. A null array is accepted only with a count of 0 or less, since the loop would index
// it otherwise.
std::vector<std::string> names(t_qor_int count, t_symbol **array) {
  std::vector<std::string> out;
  for (t_qor_int i = 0; i < count; i++) out.push_back(array[i]->s_name);
  if (array) sysmem_freeptr(array);
  return out;
}

TEST(ClassFinder, CategoriesAndClassesInOrderIgnoringCase) {
  // Starts at -1 so that the 0 expected below must have been written by the call.
  t_qor_int count = -1;
  t_symbol **array = nullptr;
  finder_getclasses(gensym("cfmissing"), &count, &array);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array, nullptr);

  // Added out of order on purpose: cfbeta precedes CFAlpha and zeta precedes Alpha, so insertion
  // order would fail the checks below.
  finder_symaddclass(nullptr, gensym("cfbeta"), gensym("zeta"));
  finder_symaddclass(nullptr, gensym("CFAlpha"), gensym("Mu"));
  finder_symaddclass(nullptr, gensym("cfgamma"), gensym("mu"));
  finder_symaddclass(nullptr, gensym("cfbeta"), gensym("Alpha"));
  finder_symaddclass(nullptr, gensym("cfbeta"), gensym("zeta"));  // once only

  finder_getcategories(&count, &array);
  std::vector<std::string> cats = names(count, array), ours;
  // Keeps only names starting with cf or CF, so categories registered elsewhere cannot affect the
  // comparison.
  for (const std::string &c : cats)
    if (c.rfind("cf", 0) == 0 || c.rfind("CF", 0) == 0) ours.push_back(c);
  EXPECT_EQ(ours, (std::vector<std::string>{"CFAlpha", "cfbeta", "cfgamma"}));

  finder_getclasses(gensym("cfbeta"), &count, &array);
  EXPECT_EQ(names(count, array), (std::vector<std::string>{"Alpha", "zeta"}));

  EXPECT_EQ(finder_getcategories_forclassname(gensym("zeta"), &count, &array), QOR_ERR_NONE);
  EXPECT_EQ(names(count, array), (std::vector<std::string>{"cfbeta"}));
  // An unknown class is not an error: the call succeeds with a count of 0.
  EXPECT_EQ(finder_getcategories_forclassname(gensym("cfnoclass"), &count, &array), QOR_ERR_NONE);
  EXPECT_EQ(count, 0);
  // zeta was found above, so the error here comes from the null output pointer.
  EXPECT_EQ(finder_getcategories_forclassname(gensym("zeta"), nullptr, &array), QOR_ERR_GENERIC);
  EXPECT_EQ(finder_getcategories_forclassname(gensym("zeta"), &count, nullptr), QOR_ERR_GENERIC);

  console_capture::console_texts();
  finder_test();
  std::vector<std::string> lines = console_capture::console_texts();
  auto at = std::find(lines.begin(), lines.end(), "cat: cfbeta");
  // ASSERT leaves the test on failure, before the iterator is dereferenced.
  ASSERT_NE(at, lines.end());
  ASSERT_LE(at + 3, lines.end());
  EXPECT_EQ(*(at + 1), " Alpha");
  EXPECT_EQ(*(at + 2), " zeta");
}

}  // namespace
