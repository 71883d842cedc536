// A table from pointers (null among them) to values: open addressing in one
// block, no node per entry. Removal shifts the following entries back, so
// there are no tombstones. A value's address holds until the next change of
// the table. Not thread-safe: the owner locks around it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

template <class K, class V>
class ptr_table {
 public:
  V *find(K key) {
    if (!used_) return nullptr;
    for (size_t i = home(key);; i = next(i)) {
      slot &s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }

  // The value of key, made empty when missing (fresh then set).
  V &get(K key, bool *fresh = nullptr) {
    if ((used_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    for (size_t i = home(key);; i = next(i)) {
      slot &s = slots_[i];
      if (s.used && s.key != key) continue;
      if (fresh) *fresh = !s.used;
      if (!s.used) {
        s.used = true;
        s.key = key;
        used_++;
      }
      return s.value;
    }
  }

  bool erase(K key) {
    if (!used_) return false;
    size_t i = home(key);
    for (;; i = next(i)) {
      if (!slots_[i].used) return false;
      if (slots_[i].key == key) break;
    }
    // Entries after the hole that may not stay past it move into it.
    for (size_t j = next(i); slots_[j].used; j = next(j)) {
      const size_t h = home(slots_[j].key);
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i].key = slots_[j].key;
      slots_[i].value = std::move(slots_[j].value);
      i = j;
    }
    slots_[i].used = false;
    slots_[i].value = V();
    used_--;
    return true;
  }

  void reserve(size_t n) {
    size_t size = 16;
    while (size < n * 2) size *= 2;
    if (size > slots_.size()) rehash(size);
  }

  size_t size() const { return used_; }

 private:
  struct slot {
    K key{};
    bool used = false;
    V value{};
  };

  size_t mask() const { return slots_.size() - 1; }
  size_t next(size_t i) const { return (i + 1) & mask(); }
  // Addresses share their low bits; mixing spreads them.
  size_t home(K key) const {
    uint64_t v = (uint64_t)(uintptr_t)key;
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return (size_t)v & mask();
  }
  void rehash(size_t size) {
    std::vector<slot> old(size);
    old.swap(slots_);
    for (slot &s : old)
      if (s.used) {
        size_t i = home(s.key);
        while (slots_[i].used) i = next(i);
        slots_[i].used = true;
        slots_[i].key = s.key;
        slots_[i].value = std::move(s.value);
      }
  }

  std::vector<slot> slots_;
  size_t used_ = 0;
};
