#pragma once

// What a cache above the engine keeps at one catalog version: a bounded set of answers by key,
// all forgotten where the engine answers another version (the engine's cache rules, in its
// design). A header of its own because the translator's kept translations and the dictionary's
// kept ZV.FINDIT misses keep alike, and both sit above this layer.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/qbx/interface/qbx.h"

template <class Value>
class KeptAtVersion {
 public:
  explicit KeptAtVersion(size_t atMost) : atMost_(atMost) {}

  // Whether what is kept may be answered and kept to at `now`: everything kept at another
  // version is forgotten first. A version not read (empty) answers false and forgets nothing,
  // since nothing tells that the catalog moved.
  bool at(const std::vector<int64_t>& now) {
    if (now.empty()) return false;
    if (qbx::sameCatalogVersion(now, version_)) return true;
    kept_.clear();
    order_.clear();
    version_.clear();
    version_ = now;  // may throw: the caller's allocation guard keeps nothing then
    return true;
  }
  // Whether something was kept at a version other than `now`: one that `at` forgets.
  bool movedFrom(const std::vector<int64_t>& now) const {
    return !version_.empty() && !now.empty() && !qbx::sameCatalogVersion(now, version_);
  }
  // The value kept under `key` at the version `at` accepted last; null where none.
  const Value* find(const std::string& key) const {
    auto found = kept_.find(key);
    return found == kept_.end() ? nullptr : &found->second;
  }
  // Keeps `value` under `key` at the version `at` accepted last, the oldest forgotten past the
  // bound; a key kept already keeps its value.
  void keep(const std::string& key, Value value) {
    if (version_.empty() || kept_.count(key)) return;
    if (kept_.size() >= atMost_) {
      kept_.erase(order_.front());
      order_.pop_front();
    }
    // The map first and the order after it, taken back where the order cannot grow: a key in
    // the order that the map lacks would let the map grow past the bound.
    const auto kept = kept_.emplace(key, std::move(value)).first;
    try {
      order_.push_back(key);
    } catch (const std::bad_alloc&) {
      kept_.erase(kept);
      throw;
    }
  }
  size_t size() const { return kept_.size(); }

 private:
  size_t atMost_;
  std::vector<int64_t> version_;
  std::unordered_map<std::string, Value> kept_;
  std::deque<std::string> order_;  // oldest first
};
