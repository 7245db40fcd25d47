/*
 * Parses the text form of a strings table by recursive descent over one string view. The run loop
 * calls entry() until the text or the braces end; entry() reads a key, an optional text and the
 * ';', with trivia skipped between them. The methods share a position, a line number and one error
 * slot: a method that fails fills the slot and returns false or nullopt, and its callers pass that
 * up to run(), which returns the error and drops the partial table.
 */
#include "StringsTextParser.h"

#include <cstdio>
#include <optional>
#include <string>

#include "Utf.h"

namespace fdn {
namespace {

// '/' and ':' are word characters, so an unquoted a//b is one word. A comment is recognised only
// where skipTrivia() runs, between tokens.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '-' || c == '/' || c == ':' || c == '.';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A space or a control or non-ASCII byte would be unreadable in a message, so it is shown by
// number: a space gives "byte 0x20".
std::string shown(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  Result<StringsTable> run() {
    StringsTable table;
    if (!skipTrivia()) return *error_;
    bool braced = peek() == '{';
    if (braced) {
      advance();
      if (!skipTrivia()) return *error_;
    }
    // Here pos_ is always at the end or on a character that is neither white space nor part of a
    // comment, since skipTrivia() ran before the loop and ends each entry. Empty text gives an
    // empty table.
    for (;;) {
      if (atEnd()) {
        if (braced) return fail(line_, "missing '}' at the end of the table");
        return table;
      }
      // Without an opening brace a '}' falls through to entry(), which rejects it as a key.
      if (braced && peek() == '}') {
        advance();
        if (!skipTrivia()) return *error_;
        if (!atEnd()) return fail(line_, "unexpected " + shown(peek()) + " after the closing '}'");
        return table;
      }
      if (!entry(table)) return *error_;
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  // Past the end this gives '\0', which matches no token. A NUL decoded from UTF-16 looks the
  // same, so atEnd() decides where the difference matters.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  // All movement goes through here, one byte at a time, to keep line_ in step with pos_. It must
  // not be called at the end of the text.
  void advance() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  // Returns false so that a parsing method can record the error and fail in one statement.
  bool setError(std::size_t line, const std::string& what) {
    error_ = makeError(std::string(source_) + ":" + std::to_string(line) + ": " + what);
    return false;
  }
  Error fail(std::size_t line, const std::string& what) {
    setError(line, what);
    return *error_;
  }

  /// Skips white space and comments; false (with the error set) on an
  /// unterminated block comment.
  bool skipTrivia() {
    while (!atEnd()) {
      if (isSpace(peek())) {
        advance();
      } else if (peek() == '/' && peek(1) == '/') {
        while (!atEnd() && peek() != '\n') advance();
      } else if (peek() == '/' && peek(1) == '*') {
        std::size_t start = line_;
        advance();
        advance();
        while (!atEnd() && !(peek() == '*' && peek(1) == '/')) advance();
        if (atEnd()) return setError(start, "unterminated comment");
        advance();
        advance();
      } else {
        break;
      }
    }
    return true;
  }

  bool entry(StringsTable& table) {
    std::optional<std::string> key = token("a key");
    if (!key) return false;
    // Remembered before trivia is skipped: if '=' or ';' is missing, the error names the line
    // where the key ends, not that of whatever comes next.
    std::size_t keyLine = line_;
    if (!skipTrivia()) return false;
    if (peek() == ';') {
      advance();
      table.set(*key, *key);
      return skipTrivia();
    }
    if (peek() != '=')
      return setError(keyLine, "expected '=' or ';' after the key \"" + *key + "\"");
    advance();
    if (!skipTrivia()) return false;
    std::optional<std::string> value = token("a text after '='");
    if (!value) return false;
    std::size_t valueLine = line_;
    if (!skipTrivia()) return false;
    if (peek() != ';') return setError(valueLine, "missing ';' after the entry for \"" + *key + "\"");
    advance();
    // The entry is stored only once its ';' has been seen.
    table.set(std::move(*key), std::move(*value));
    return skipTrivia();
  }

  /// A quoted or unquoted string; `expected` names it in the error.
  std::optional<std::string> token(const std::string& expected) {
    if (peek() == '"') return quoted();
    if (!atEnd() && isWordChar(peek())) {
      std::size_t start = pos_;
      while (!atEnd() && isWordChar(peek())) advance();
      return std::string(text_.substr(start, pos_ - start));
    }
    if (atEnd()) setError(line_, "expected " + expected + ", found the end of the file");
    else setError(line_, "expected " + expected + ", found " + shown(peek()));
    return std::nullopt;
  }

  std::optional<std::string> quoted() {
    // A missing closing quote is noticed only at the end of the text, so the error names the line
    // where the string opened.
    std::size_t start = line_;
    advance();
    std::string out;
    for (;;) {
      if (atEnd()) {
        setError(start, "unterminated string");
        return std::nullopt;
      }
      char c = peek();
      if (c == '"') {
        advance();
        return out;
      }
      if (c != '\\') {
        // Bytes are copied unchanged, raw line breaks included. Every byte of a multi-byte UTF-8
        // character is 0x80 or above, so none can pass for a quote or backslash.
        out += c;
        advance();
        continue;
      }
      advance();
      if (atEnd()) {
        setError(start, "unterminated string");
        return std::nullopt;
      }
      if (!escape(out)) return std::nullopt;
    }
  }

  /// One escape after the backslash, appended to out.
  bool escape(std::string& out) {
    char c = peek();
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'U':
      // The Unicode and octal readers consume their own characters and return directly; the
      // one-character escapes share the advance() below.
      case 'u': return unicodeEscape(out);
      default:
        if (c >= '0' && c <= '7') return octalEscape(out);
        out += c;  // \" \\ \' and any other character stand for themselves
        break;
    }
    advance();
    return true;
  }

  // Reads one to three digits, the first already checked by escape(). The value is a code point,
  // not a raw byte: \101 gives 'A', and \351 is 233, U+00E9, written as two bytes. The mask cuts
  // \777 (511) to 255.
  bool octalEscape(std::string& out) {
    unsigned value = 0;
    for (int i = 0; i < 3 && peek() >= '0' && peek() <= '7'; ++i) {
      value = value * 8 + static_cast<unsigned>(peek() - '0');
      advance();
    }
    appendUtf8(out, static_cast<char32_t>(value & 0xFF));
    return true;
  }

  /// \Uhhhh (1..4 hex digits); the backslash is consumed, pos_ is at the U.
  std::optional<unsigned> hexUnit() {
    advance();
    unsigned value = 0;
    int digits = 0;
    // Stops at the first non-hex character or after four digits, so \U00e9a is U+00E9 followed by
    // 'a'.
    for (; digits < 4 && hexValue(peek()) >= 0; ++digits) {
      value = value * 16 + static_cast<unsigned>(hexValue(peek()));
      advance();
    }
    if (digits == 0) {
      setError(line_, "\\U must be followed by hex digits");
      return std::nullopt;
    }
    return value;
  }

  bool unicodeEscape(std::string& out) {
    std::size_t line = line_;
    std::optional<unsigned> unit = hexUnit();
    if (!unit) return false;
    char32_t cp = *unit;
    // A surrogate half must never reach appendUtf8(), so a low half that comes first is refused
    // here and a high half must be followed at once by a low one.
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return setError(line, "unpaired surrogate in \\U escape");
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      if (!(peek() == '\\' && (peek(1) == 'U' || peek(1) == 'u')))
        return setError(line, "unpaired surrogate in \\U escape");
      advance();
      std::optional<unsigned> low = hexUnit();
      if (!low) return false;
      if (*low < 0xDC00 || *low > 0xDFFF) return setError(line, "unpaired surrogate in \\U escape");
      // Each half carries ten bits: D83D gives 3D, shifted to F400, and DE00 gives 200, so the
      // pair makes 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((static_cast<char32_t>(*unit) - 0xD800) << 10) + (*low - 0xDC00);
    }
    appendUtf8(out, cp);
    return true;
  }

  // Both views borrow the caller's memory, which must outlive the parser; the table and the error
  // hold their own copies.
  std::string_view text_;
  std::string_view source_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  // Set whenever a parsing method reports failure; run() dereferences it on that promise.
  std::optional<Error> error_;
};

}  // namespace

Result<StringsTable> parseStringsText(std::string_view utf8, std::string_view sourceName) {
  return Parser(utf8, sourceName).run();
}

}  // namespace fdn
