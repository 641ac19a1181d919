#pragma once
// A map that enumerates its entries in the order in which their keys were first inserted,
// with hashed lookup. The model dictionary needs this: the catalogue's stable sort by sort
// order relies on models that tie keeping the order of their first rows in the size table,
// which neither a key-sorted nor a plain hashed map gives.
//
// Entries live in a deque, so references and pointers to entries stay valid while entries are
// added (never across Clear()). The index maps keys to positions, not addresses, so the map
// copies and moves like a value. There is no erase: the dictionary is never shrunk, and an
// erase would have to renumber the index.
//
// Lookups with a key-like type (std::string_view for std::string keys) need a transparent hash
// and equality, as for std::unordered_map; TransparentStringHash with std::equal_to<> is one.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tvar {

struct TransparentStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class InsertionOrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using iterator = typename std::deque<value_type>::iterator;
  using const_iterator = typename std::deque<value_type>::const_iterator;

  size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear() {
    entries_.clear();
    index_.clear();
  }

  // In insertion order.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  // The entry at position i of the insertion order.
  value_type& AtPosition(size_t i) { return entries_.at(i); }
  const value_type& AtPosition(size_t i) const { return entries_.at(i); }

  template <class Q>
  V* Find(const Q& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  template <class Q>
  const V* Find(const Q& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  template <class Q>
  bool Contains(const Q& key) const {
    return index_.find(key) != index_.end();
  }
  // Position of the key in the insertion order, or Size() when absent.
  template <class Q>
  size_t PositionOf(const Q& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.size() : it->second;
  }

  // The value under key; a new key is appended at the end with a value made from args.
  // Returns the value and whether it was inserted. An existing key keeps its position and
  // value.
  template <class... A>
  std::pair<V*, bool> TryEmplace(K key, A&&... args) {
    if (auto it = index_.find(key); it != index_.end())
      return {&entries_[it->second].second, false};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<A>(args)...));
    index_.emplace(std::move(key), entries_.size() - 1);
    return {&entries_.back().second, true};
  }
  V& operator[](K key) { return *TryEmplace(std::move(key)).first; }

 private:
  std::deque<value_type> entries_;
  std::unordered_map<K, size_t, Hash, KeyEqual> index_;
};

}  // namespace tvar
