// Errors as values: an Error is a message with an optional cause, and Result<T> is
// either a value or an Error.
//
// An Error's message is its whole text, causes included ("failed to open x: no such
// file"), so printing it never needs the chain. The chain is kept for callers that ask
// whether a failure came from a known cause (`Is`, by identity of a sentinel) or carries
// a typed detail (`As<T>`, by type).
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace brendolax::base {

class Error {
 public:
  // A leaf failure with this text.
  explicit Error(std::string message);

  // A failure whose text already includes the cause's text, keeping the cause attached.
  static Error Wrap(std::string message, Error cause);

  // A leaf failure carrying a typed detail that `As<T>` finds anywhere in a chain.
  template <class T>
  static Error WithDetail(std::string message, T detail) {
    Error e(std::move(message));
    e.node_->detail = std::make_shared<const T>(std::move(detail));
    e.node_->detail_type = &typeid(T);
    return e;
  }
  // As Wrap, the failure also carrying a typed detail.
  template <class T>
  static Error WrapWithDetail(std::string message, Error cause, T detail) {
    Error e = Wrap(std::move(message), std::move(cause));
    e.node_->detail = std::make_shared<const T>(std::move(detail));
    e.node_->detail_type = &typeid(T);
    return e;
  }

  const std::string& Message() const { return node_->message; }

  // The wrapped cause, or nullptr for a leaf.
  const Error* Cause() const { return node_->cause ? &*node_->cause : nullptr; }

  // True when this error or one of its causes is `target` (the same original object,
  // as with sentinels defined once and returned by copy).
  bool Is(const Error& target) const;

  // The first detail of type T in the chain, or nullptr.
  template <class T>
  const T* As() const {
    for (const Error* e = this; e; e = e->Cause()) {
      if (e->node_->detail_type && *e->node_->detail_type == typeid(T)) {
        return static_cast<const T*>(e->node_->detail.get());
      }
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> cause;
    std::shared_ptr<const void> detail;
    const std::type_info* detail_type = nullptr;
  };
  std::shared_ptr<Node> node_;
};

// A value or a failure. Every function that can fail returns one.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result(Error e) : Base(std::unexpect, std::move(e)) {}  // NOLINT: implicit on purpose
  Result(Base b) : Base(std::move(b)) {}                  // NOLINT
};

template <>
class [[nodiscard]] Result<void> : public std::expected<void, Error> {
  using Base = std::expected<void, Error>;

 public:
  using Base::Base;
  Result() = default;
  Result(Error e) : Base(std::unexpect, std::move(e)) {}  // NOLINT
  Result(Base b) : Base(std::move(b)) {}                  // NOLINT
};

// Success of a Result<void>.
inline Result<> Ok() { return {}; }

}  // namespace brendolax::base

// Evaluates a Result expression; on failure returns its error from the enclosing
// function, otherwise yields its value (nothing for Result<void>).
#define BX_TRY(expr)                                               \
  ({                                                               \
    auto&& bx_try_result_ = (expr);                                \
    if (!bx_try_result_) return std::move(bx_try_result_).error(); \
    std::move(bx_try_result_).value();                             \
  })
