/*
 * Turns a URL-encoded body into decoded name and value pairs, then reads single fields out of them
 * under length, character and range rules. ParseForm splits the body before it decodes, and
 * FormReader looks fields up by name and passes them through the text and number checks. The
 * reader keeps the first failure and later reads return empty values or 0, so a caller can read
 * several fields in a row and test ok() once, before using any of them.
 */
#include "server/form.h"

#include <charconv>

namespace server {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the half-open range [begin, end). Escapes are bounded by `end`, not by the string, so a
// cut-off "%4" fails instead of borrowing a digit from the next field. For example "%41" gives 4 *
// 16 + 1 = 65, 'A'.
bool Decode(const std::string& in, size_t begin, size_t end, std::string* out) {
    out->clear();
    out->reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        char c = in[i];
        if (c == '+') {
            out->push_back(' ');
        } else if (c == '%') {
            int hi = i + 1 < end ? HexValue(in[i + 1]) : -1;
            int lo = i + 2 < end ? HexValue(in[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out->push_back(c);
        }
    }
    return true;
}

}  // namespace

// The pointer refers into `fields`, so it lasts only while the form is alive and unchanged.
const std::string* Form::Find(const std::string& name) const {
    for (const auto& [k, v] : fields)
        if (k == name) return &v;
    return nullptr;
}

std::optional<Form> ParseForm(const std::string& body, std::string* error) {
    Form form;
    size_t pos = 0;
    while (pos <= body.size()) {
        // NOTE: every form of the protocol has a handful of fields; a body of a million "&a"
        // would otherwise cost tens of megabytes of field strings (and each lookup a scan).
        if (form.fields.size() == kMaxFormFields) {
            *error = "more than " + std::to_string(kMaxFormFields) + " fields in the form body";
            return std::nullopt;
        }
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) amp = body.size();
        // Empty pieces, as in "a=1&&b=2", are skipped and add no field.
        if (amp > pos) {
            size_t eq = body.find('=', pos);
            // The search can run on into a later field; clamping to `amp` makes the "a" of "a&b=1"
            // a name with an empty value.
            if (eq == std::string::npos || eq > amp) eq = amp;
            std::string key, value;
            // Decoding after the split keeps an escaped "%26" or "%3D" as data. Only the first '='
            // separates, so "a=b=c" has the value "b=c".
            if (!Decode(body, pos, eq, &key) || (eq < amp && !Decode(body, eq + 1, amp, &value))) {
                *error = "bad percent escape in form body";
                return std::nullopt;
            }
            form.fields.emplace_back(std::move(key), std::move(value));
        }
        pos = amp + 1;
    }
    return form;
}

// Reads each lead byte for the sequence length, then adds six bits per continuation byte: C3 A9
// gives (3 << 6) | 0x29 = 0xE9. Control characters include tab, line breaks and U+0080 to U+009F.
// `codePoints` is written only on success.
bool IsCleanUtf8(const std::string& text, size_t* codePoints) {
    size_t count = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end never
        // reads past the text.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0))
            return false;
        i += len;
        ++count;
    }
    if (codePoints != nullptr) *codePoints = count;
    return true;
}

bool IsAlphanumeric(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

std::optional<int64_t> ParseInteger(const std::string& text) {
    // The largest int64_t has 19 digits. The sign counts too, so a negative number may have at
    // most 18.
    if (text.empty() || text.size() > 19) return std::nullopt;
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t v = 0;
    // Nineteen digits can still overflow; from_chars reports that through `ec`.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

// Returns null once any check has failed, which is how later reads stop without replacing the
// first reason.
const std::string* FormReader::Need(const std::string& name) {
    if (!ok()) return nullptr;
    const std::string* v = form_.Find(name);
    if (v == nullptr) Fail("missing field " + name);
    return v;
}

std::string FormReader::Text(const std::string& name, size_t maxCodePoints) {
    const std::string* v = Need(name);
    if (v == nullptr) return {};
    size_t n = 0;
    // A code point takes at most four bytes, so an oversized value is refused before it is
    // scanned.
    if (v->size() > maxCodePoints * 4 || !IsCleanUtf8(*v, &n)) {
        Fail("field " + name + " is not plain UTF-8 text of at most " + std::to_string(maxCodePoints) +
             " characters");
        return {};
    }
    if (n > maxCodePoints) {
        Fail("field " + name + " is longer than " + std::to_string(maxCodePoints) + " characters");
        return {};
    }
    return *v;
}

std::string FormReader::Id(const std::string& name, size_t maxLength) {
    const std::string* v = Need(name);
    if (v == nullptr) return {};
    if (v->empty() || v->size() > maxLength || !IsAlphanumeric(*v)) {
        Fail("field " + name + " must be 1 to " + std::to_string(maxLength) + " letters or digits");
        return {};
    }
    return *v;
}

std::string FormReader::Secret(const std::string& name, size_t maxLength) {
    const std::string* v = Need(name);
    if (v == nullptr) return {};
    bool visible = !v->empty() && v->size() <= maxLength;
    // The bounds leave out the space and DEL, and also bytes above 0x7F whether char is signed or
    // not.
    for (char c : *v) visible = visible && c > 0x20 && c < 0x7F;
    if (!visible) {
        // NOTE: the reason never repeats the value; it may be a password.
        Fail("field " + name + " must be 1 to " + std::to_string(maxLength) + " visible ASCII characters");
        return {};
    }
    return *v;
}

// Both bounds are inclusive. A failure also returns 0, which may be a valid value, so only ok()
// tells them apart.
int64_t FormReader::Integer(const std::string& name, int64_t min, int64_t max) {
    const std::string* v = Need(name);
    if (v == nullptr) return 0;
    std::optional<int64_t> n = ParseInteger(*v);
    if (!n) {
        Fail("field " + name + " is not a whole number");
        return 0;
    }
    if (*n < min || *n > max) {
        Fail("field " + name + " is outside " + std::to_string(min) + " to " + std::to_string(max));
        return 0;
    }
    return *n;
}

}  // namespace server
