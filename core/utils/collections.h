// Small generic helpers over lists and maps.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace brendolax::utils {

// `f` applied to every element, in order.
template <class T, class F>
auto Map(std::span<const T> list, F&& f) {
  std::vector<std::invoke_result_t<F&, const T&>> out;
  out.reserve(list.size());
  for (const T& v : list) out.push_back(std::invoke(f, v));
  return out;
}
template <class T, class F>
auto Map(const std::vector<T>& list, F&& f) {
  return Map(std::span<const T>(list), std::forward<F>(f));
}

// `f` (returning a Result) applied to every element, stopping at the first failure.
template <class T, class F>
auto MapError(std::span<const T> list, F&& f)
    -> base::Result<std::vector<typename std::invoke_result_t<F&, const T&>::value_type>> {
  std::vector<typename std::invoke_result_t<F&, const T&>::value_type> out;
  out.reserve(list.size());
  for (const T& v : list) out.push_back(BX_TRY(std::invoke(f, v)));
  return out;
}
template <class T, class F>
auto MapError(const std::vector<T>& list, F&& f) {
  return MapError(std::span<const T>(list), std::forward<F>(f));
}

// A map of the same keys with `f` applied to every value.
template <template <class...> class M, class K, class V, class... Rest, class F>
auto MapMap(const M<K, V, Rest...>& map, F&& f) {
  M<K, std::invoke_result_t<F&, const V&>> out;
  for (const auto& [k, v] : map) out.emplace(k, std::invoke(f, v));
  return out;
}

// The values of a map, in its iteration order.
template <class M>
auto MapToSlice(const M& map) {
  std::vector<typename M::mapped_type> out;
  out.reserve(map.size());
  for (const auto& [k, v] : map) out.push_back(v);
  return out;
}

// At most `size` elements of `list` from `start`; empty when `start` is at or past the end.
template <class T>
std::span<const T> SliceWindow(std::span<const T> list, size_t start, size_t size) {
  if (start >= list.size()) return {};
  return list.subspan(start, std::min(size, list.size() - start));
}
template <class T>
std::span<const T> SliceWindow(const std::vector<T>& list, size_t start, size_t size) {
  return SliceWindow(std::span<const T>(list), start, size);
}

// The last text, or nullptr for none.
inline const std::string* Last(std::span<const std::string> list) {
  return list.empty() ? nullptr : &list.back();
}

// Closes every value of a map of closable readers (objects or pointers with Close());
// what Close reports is of no further use once everything is closed.
template <class M>
void CloseAllMap(M& map) {
  for (auto& [k, v] : map) {
    if constexpr (requires { v->Close(); }) {
      if (v) (void)v->Close();
    } else {
      (void)v.Close();
    }
  }
}

}  // namespace brendolax::utils
