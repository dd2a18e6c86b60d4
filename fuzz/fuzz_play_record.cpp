// libFuzzer target of the play record reader as the server uses it on a ranking entry's record:
// any bytes through the cheap checks (and the reader under them), and as the form field's Base64.
// Besides not crashing, a record taken must read back as itself once written again, and a refusal
// must say why in one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/play/record_checks.h"

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

void Check(std::string_view bytes) {
    std::string why;
    std::optional<PlayRecord::Record> r = server::ReadCheckedRecord(bytes, &why);
    if (!r) {
        Require(!why.empty() && why.find('\n') == std::string::npos);
        return;
    }
    Require(r->setup.heroine >= 1 && r->setup.heroine <= 3);
    Require(r->endFrame >= 1 && r->endFrame <= server::kMaxPlayFrames);
    Require(r->events.size() <= server::kMaxPlayEvents);
    const std::string again = PlayRecord::Encode(*r);
    std::string why2;
    std::optional<PlayRecord::Record> back = server::ReadCheckedRecord(again, &why2);
    Require(back.has_value());
    Require(*back == *r);
    Require(server::SeedStateKey(r->setup.seed).size() == 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    if (std::optional<std::string> decoded = PlayRecord::FromBase64(bytes)) Check(*decoded);
    return 0;
}
