// Error values of the media engine.
//
// Every operation that can fail returns a Result<T> (or Status, a Result without a
// value). An Error names the kind of failure, so a caller can react to it (an
// existing output file is not the same as a damaged source), and carries a message
// fit for a log line that names the file and what was wrong with it.
//
//   av::Result<av::MediaInfo> info = av::MediaProbe::open(path);
//   if (!info) log(info.error().message);
//
// Thread-safety: plain values; copy them freely between threads.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace av {

enum class ErrorCode {
  /// The request itself is malformed (no tracks, a negative duration, ...).
  InvalidArgument,
  /// A source file does not exist or cannot be opened for reading.
  FileNotFound,
  /// A source file exists but holds no media that the engine can read.
  NotMedia,
  /// A source file is cut short or damaged: its container promises more than it holds.
  Truncated,
  /// A source track uses a codec that the MPEG-4 container cannot carry.
  UnsupportedCodec,
  /// A segment names a track index that its source does not have.
  NoSuchTrack,
  /// Something already exists at the output path; the engine never overwrites.
  OutputExists,
  /// Writing the output failed (disk full, no permission, ...).
  WriteFailed,
  /// The caller cancelled the export.
  Cancelled,
  /// The memory the media libraries asked for was not to be had.
  OutOfMemory,
  /// The media engine itself could not be loaded (a broken installation).
  EngineUnavailable,
};

/// A short, stable name for a code ("truncated", "output exists", ...).
const char* errorCodeName(ErrorCode code);

struct Error {
  /// What kind of failure this is.
  ErrorCode code;
  /// A human-readable account naming the file and the cause.
  std::string message;
};

/// Either a value or the Error that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}            // NOLINT: implicit on purpose
  Result(Error error) : error_(std::move(error)) {}        // NOLINT: implicit on purpose

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  /// The value; only valid when ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }

  /// The error; only valid when !ok().
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_{ErrorCode::InvalidArgument, {}};
};

/// The outcome of an operation that has no value to give back.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}        // NOLINT: implicit on purpose

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  /// The error; only valid when !ok().
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace av
