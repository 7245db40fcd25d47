// Errors carried as values for the plain-C++ layer of Foundation.
//
// A Result<T> holds either a T or an Error whose message is meant for a person:
// it names the file or input and what is wrong with it. Nothing in this layer
// throws; callers test ok() and read value() or error().
//
//   fdn::Result<fdn::Value> r = fdn::readPlistFile(path);
//   if (!r) { report(r.error().message); return; }
//   use(*r);
//
// Thread-safety: a Result is a plain value; share it like any other value.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fdn {

struct Error {
  std::string message;  ///< Complete sentence for a person: what failed and where.
};

inline Error makeError(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; only valid when ok().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  /// The error; only valid when !ok().
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

/// Success or an Error, for operations that produce nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace fdn
