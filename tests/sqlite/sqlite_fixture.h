// Starts the kernel and loads the sqlite extension bundle once per program;
// helpers to make sqlite objects, run statements and read result sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qelem.h"
#include "extensions/sqlite/qorsqlite_query.h"
#include "kernel_fixture.h"

// Gets the process ready to make sqlite objects, then offers short wrappers round their messages.
// The queue class is set up first, then the bundle is loaded and its "main" called, and a failure
// at any of these checks stops the setup with its reason. After that, make builds an object, exec
// and bound run statements on it, and value and rows turn result sets into strings that tests can
// compare.
class SqliteBundleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sysqelem_initclass();
    t_qor_bundle *b = bundle_create(QOR_SQLITE_BUNDLE);
    ASSERT_NE(b, nullptr) << QOR_SQLITE_BUNDLE;
    char why[BUNDLE_ERROR_CHARS];
    ASSERT_EQ(bundle_loadexecutable(b, why, sizeof why), 0) << why;
    auto entry = (void (*)(void *))bundle_getfunction(b, "main");
    ASSERT_NE(entry, nullptr);
    entry(b);
  }
};

// Registers the setup during static initialisation, before the tests run. Being inline, the
// variable exists once per program however many sources include this header. GoogleTest owns the
// environment and deletes it.
inline ::testing::Environment *const sqlite_bundle_environment =
    ::testing::AddGlobalTestEnvironment(new SqliteBundleEnvironment);

namespace sqlitetest {

// A sqlite object made with attribute arguments, in the order given.
inline t_object *make(const std::vector<std::pair<std::string, std::string>> &attrs) {
  std::vector<t_atom> args;
  for (auto &[name, value] : attrs) {
    t_atom a;
    atom_setsym(&a, gensym(("@" + name).c_str()));
    args.push_back(a);
    char *end = nullptr;
    long n = strtol(value.c_str(), &end, 10);
    // Text that is a whole decimal number becomes an integer atom and the rest a symbol: "1" gives
    // the number 1, while "shared_mem" or "12ab" stops strtol early and stays text.
    if (!value.empty() && end && !*end) atom_setlong(&a, n);
    else atom_setsym(&a, gensym(value.c_str()));
    args.push_back(a);
  }
  return (t_object *)object_new_typed(gensym("nobox"), gensym("sqlite"), (t_qor_int)args.size(), args.data());
}

// Leave slot null when the rows are not wanted. A slot holding null receives a new set that the
// caller frees; one that holds a set has it refilled.
inline long exec(t_object *x, const std::string &sql, t_object **slot = nullptr) {
  return (long)(intptr_t)object_method(x, gensym("execstring"), sql.c_str(), slot);
}

inline long bound(t_object *x, t_qorsqlite_query *q) {
  return (long)(intptr_t)object_method(x, gensym("execbound"), q);
}

// Stores the pointer and not a copy, so the text must outlive the query that uses the value.
inline t_qorsqlite_value text(const char *s) {
  t_qorsqlite_value v{};
  v.type = QORSQLITE_TEXT;
  v.s = s;
  return v;
}

inline t_qorsqlite_value integer(int64_t i) {
  t_qorsqlite_value v{};
  v.type = QORSQLITE_INT;
  v.i = i;
  return v;
}

inline long numrecords(t_object *r) { return r ? (long)(intptr_t)object_method(r, gensym("numrecords")) : 0; }

// "<null>" means there is no such row or field; an SQL NULL reads as "0" instead.
inline std::string value(t_object *r, long row, long field) {
  const char *v = (const char *)object_method(r, gensym("valuebyindex"), (void *)(intptr_t)row, (void *)(intptr_t)field);
  return v ? v : "<null>";
}

// Every value of a query, rows joined with "|" and fields with ",".
inline std::string rows(t_object *x, const std::string &sql) {
  t_object *r = nullptr;
  exec(x, sql, &r);
  std::string out;
  long n = numrecords(r);
  long f = r ? (long)(intptr_t)object_method(r, gensym("numfields")) : 0;
  for (long i = 0; i < n; i++) {
    if (i) out += "|";
    for (long j = 0; j < f; j++) out += (j ? "," : "") + value(r, i, j);
  }
  if (r) object_free(r);
  return out;
}

}  // namespace sqlitetest
