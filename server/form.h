#pragma once
// URL-encoded form bodies and the checks every field goes through. The first failing check gives
// the one-line reason that is answered to the client.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

/// The fields of a form body in their order.
struct Form {
    std::vector<std::pair<std::string, std::string>> fields;
    /// The first field of that name, if any.
    const std::string* Find(const std::string& name) const;
};

/// Fields a form body may have (the protocol's have at most eight).
inline constexpr size_t kMaxFormFields = 32;

/// Decodes an application/x-www-form-urlencoded body; nothing (and `error`) on a bad escape or
/// more than kMaxFormFields fields.
std::optional<Form> ParseForm(const std::string& body, std::string* error);

/// True when `text` is valid UTF-8 without control characters; `codePoints` gets its length.
bool IsCleanUtf8(const std::string& text, size_t* codePoints);
/// True when every character is an ASCII letter or digit.
bool IsAlphanumeric(const std::string& text);
/// Reads a plain decimal number (digits, an optional leading '-'); nothing for anything else.
std::optional<int64_t> ParseInteger(const std::string& text);

/// Reads fields with checks; after the first failure every read gives an empty value and
/// `error()` names the field and the rule.
class FormReader {
  public:
    explicit FormReader(const Form& form) : form_(form) {}

    /// A text of at most `maxCodePoints` characters (clean UTF-8), possibly empty.
    std::string Text(const std::string& name, size_t maxCodePoints);
    /// 1 to `maxLength` ASCII letters and digits.
    std::string Id(const std::string& name, size_t maxLength);
    /// 1 to `maxLength` visible ASCII characters.
    std::string Secret(const std::string& name, size_t maxLength);
    /// A decimal integer within [min, max].
    int64_t Integer(const std::string& name, int64_t min, int64_t max);
    /// The raw field, or nothing when it is absent (no failure).
    const std::string* Optional(const std::string& name) const { return form_.Find(name); }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void Fail(const std::string& reason) {
        if (error_.empty()) error_ = reason;
    }

  private:
    const std::string* Need(const std::string& name);
    const Form& form_;
    std::string error_;
};

}  // namespace server
