#pragma once
// Splits a class attribute's "more" text, "key value;key value;...", into its
// items. Items without a space (no value) are passed over.

#include <functional>
#include <string>

void attr_more_each(const char *more, const std::function<void(const std::string &key, const std::string &value)> &fn);
