/*
 * Checks the conversion between an int-to-bool map and its binary message from three sides. Stored
 * vectors pin the writer to exact bytes and give the reader known maps; hand-built and patched
 * messages show which other layouts are accepted and which damage is refused; random edits search
 * for input the reader cannot cope with. A vector holds its entries next to two byte forms, the
 * bare message and the whole buffer with padding, and the reader has to give the same map for
 * both. A refusal is an empty result, with a reason in the string passed by pointer.
 */
#include "record/nrbf.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "platform/crypto.h"
#include "platform/files.h"
#include "support/vectors.h"

namespace {

using nrbf::IntBoolMap;
using Bytes = std::vector<std::uint8_t>;

using test::LoadVectorFile;

// Text that is not Base64 becomes an empty vector, which the length checks in the writer test then
// report.
Bytes B64(const nlohmann::json& v) {
    return platform::Base64Decode(v.get<std::string>()).value_or(Bytes{});
}

IntBoolMap Entries(const nlohmann::json& c) {
    IntBoolMap map;
    for (const auto& e : c["entries"]) map[e[0].get<int>()] = e[1].get<bool>();
    return map;
}

TEST(Nrbf, WriterReproducesEveryVectorByteForByte) {
    const auto v = LoadVectorFile("nrbf.json");
    ASSERT_TRUE(v.contains("cases")) << "nrbf.json";
    for (const auto& c : v["cases"]) {
        const std::string name = c["name"];
        const IntBoolMap map = Entries(c);
        // A repeated key in the vector would silently collapse in the map; comparing with the
        // stated count catches it.
        ASSERT_EQ(map.size(), c["count"].get<std::size_t>()) << name;
        const Bytes exact = B64(c["exact_b64"]);
        const Bytes buffer = B64(c["buffer_b64"]);
        EXPECT_EQ(exact.size(), c["exact_len"].get<std::size_t>()) << name;
        EXPECT_EQ(buffer.size(), c["buffer_len"].get<std::size_t>()) << name;
        EXPECT_EQ(nrbf::WriteIntBoolMap(map), exact) << name << ": message bytes";
        EXPECT_EQ(nrbf::WriteIntBoolMapBuffer(map), buffer) << name << ": whole buffer";
    }
    const auto& one = v["cases"][1];
    // The hex text belongs to one particular case, so the name is checked before the index is
    // relied on.
    ASSERT_EQ(one["name"], "one_true") << "second case";
    EXPECT_EQ(platform::ToHex(nrbf::WriteIntBoolMap(Entries(one))), v["one_true_exact_hex"])
        << "one_true hex dump";
}

TEST(Nrbf, ReaderReadsEveryVectorWithAndWithoutTheBufferPadding) {
    const auto v = LoadVectorFile("nrbf.json");
    for (const auto& c : v["cases"]) {
        const std::string name = c["name"];
        for (const char* form : {"exact_b64", "buffer_b64"}) {
            std::string why;
            auto map = nrbf::ReadIntBoolMap(B64(c[form]), &why);
            ASSERT_TRUE(map.has_value()) << name << " " << form << ": " << why;
            EXPECT_EQ(*map, Entries(c)) << name << " " << form;
        }
    }
}

TEST(Nrbf, HashSizeFollowsTheGrowthSteps) {
    // The size is the smallest step that holds the count, with the steps 3, 7, 17, 37, 89, 197 and
    // 431 covered here: 18 goes to 37 because 17 is one too small, and 60 stays at 89.
    const std::pair<int, int> cases[] = {{0, 0},   {1, 3},   {3, 3},   {4, 7},    {7, 7},    {8, 17},
                                         {18, 37}, {38, 89}, {60, 89}, {90, 197}, {198, 431}};
    for (auto [count, size] : cases) EXPECT_EQ(nrbf::HashSizeForCount(count), size) << "count " << count;
}

TEST(Nrbf, WriterAndReaderAgreeOnAnyMap) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    const IntBoolMap maps[] = {
        {{-2147483647 - 1, true}, {-1, false}, {0, true}, {2147483647, true}},
        [] {
            IntBoolMap m;
            for (int i = 0; i < 500; ++i) m[i * 7 - 1000] = i % 3 != 0;
            return m;
        }(),
    };
    for (const auto& map : maps) {
        std::string why;
        auto back = nrbf::ReadIntBoolMap(nrbf::WriteIntBoolMapBuffer(map), &why);
        ASSERT_TRUE(back.has_value()) << map.size() << " pairs: " << why;
        EXPECT_EQ(*back, map) << map.size() << " pairs";
    }
}

// A message as another writer of the format may lay it out: a library record, classes with a
// library id, members in another order, typed primitives and an object array of pairs.
Bytes VariantMessage() {
    Bytes b;
    auto u8 = [&](int v) { b.push_back(static_cast<std::uint8_t>(v)); };
    // Lowest byte first: -7 becomes f9 ff ff ff. The value is made unsigned so that the shifts
    // work on plain bits.
    auto i32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    // One length byte is enough only below 128 bytes of text, since the format uses the top bit to
    // say that another length byte follows.
    auto str = [&](const std::string& s) {
        u8(static_cast<int>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    u8(0), i32(1), i32(-1), i32(1), i32(0);
    u8(12), i32(5), str("SomeLibrary");
    u8(5), i32(1), str("IntBoolMap"), i32(4);  // class with members and types, library 5
    str("KeyValuePairs"), str("HashSize"), str("Comparer"), str("Version");
    u8(5), u8(0), u8(2), u8(0);  // object array, primitive, object, primitive
    u8(8), u8(8);                // HashSize and Version are Int32
    i32(5);                      // library id
    u8(9), i32(2);               // KeyValuePairs -> object 2
    i32(3);                      // HashSize
    u8(10);                      // Comparer: null
    i32(9);                      // Version
    u8(16), i32(2), i32(3);      // object array of three
    u8(3), i32(3), str("Pair"), i32(2), str("value"), str("key"), i32(5);  // class with members (untyped)
    u8(8), u8(1), u8(1);                                                   // value: typed Boolean true
    u8(8), u8(8), i32(42);                                                 // key: typed Int32 42
    u8(1), i32(4), i32(3);                                                 // second pair, same class
    u8(8), u8(1), u8(0);
    u8(8), u8(8), i32(-7);
    // Object 5 is not defined yet at this point, so the reader has to keep the reference and
    // resolve it after reading on.
    u8(9), i32(5);  // third pair by reference, written after the array
    u8(1), i32(5), i32(3);
    u8(8), u8(1), u8(1);
    u8(8), u8(8), i32(1000);
    u8(11);
    b.insert(b.end(), {0xde, 0xad});  // trailing bytes are ignored
    return b;
}

TEST(Nrbf, ReaderAcceptsOtherLayoutsOfTheSameObjects) {
    std::string why;
    auto map = nrbf::ReadIntBoolMap(VariantMessage(), &why);
    ASSERT_TRUE(map.has_value()) << "variant layout: " << why;
    EXPECT_EQ(*map, (IntBoolMap{{-7, false}, {42, true}, {1000, true}})) << "variant layout";
}

TEST(Nrbf, ReaderRefusesMalformedMessages) {
    const Bytes good = nrbf::WriteIntBoolMap({{1, true}, {2, true}});
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The pair array record: tag 7, object id 3, single-dimensional; its length follows the rank.
    std::size_t arrayAt = 0;
    // The bound keeps i + 5 inside the message. Index 0 can mean "not found" because the first
    // byte belongs to the stream header.
    for (std::size_t i = 0; i + 6 < good.size(); ++i)
        if (good[i] == 7 && good[i + 1] == 3 && good[i + 5] == 0) arrayAt = i;
    ASSERT_NE(arrayAt, 0u) << "array record found";
    Bytes noEnd(good.begin(), good.end() - 1);
    Bytes duplicate = good;
    // Make the second key equal to the first (keys are the int32 before each boolean).
    duplicate[duplicate.size() - 6] = 1;
    Bytes deep = {0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 200; ++i) {
        // Each array has one element, which is the next array, so the objects go 200 levels deep;
        // the ids 1 to 200 still fit one byte.
        Bytes rec = {16, static_cast<std::uint8_t>(i + 1), 0, 0, 0, 1, 0, 0, 0};  // nested object arrays
        deep.insert(deep.end(), rec.begin(), rec.end());
    }
    // The offsets follow the layout: the header takes 17 bytes (0x11) with the version at 9, and
    // the tag and id of the first record take five more, which puts its string length at 0x16. In
    // the array record the tag, id, kind and rank take 1 + 4 + 1 + 4 bytes, so the length is at
    // arrayAt + 10.
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty input", {}},
        {"no stream header", patched(0, {1})},
        {"wrong format version", patched(9, {2})},
        {"no message end", noEnd},
        {"huge array length", patched(arrayAt + 10, {0xff, 0xff, 0xff, 0x7f})},
        {"negative array length", patched(arrayAt + 10, {0xff, 0xff, 0xff, 0xff})},
        {"string length beyond the input", patched(0x16, {0xff, 0xff, 0xff, 0xff, 0x0f})},
        {"duplicate key", duplicate},
        {"objects nested without end", deep},
        {"only a header", Bytes(good.begin(), good.begin() + 17)},
        {"unknown record", patched(0x11, {0x30})},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(nrbf::ReadIntBoolMap(c.data, &why).has_value()) << c.name;
        EXPECT_FALSE(why.empty()) << c.name << ": a reason is given";
    }
}

// Every prefix and many random mutations of the vectors either read or are refused; run under the
// sanitizers this proves the reader stays inside its input.
TEST(Nrbf, ReaderSurvivesTruncationAndRandomMutation) {
    const auto v = LoadVectorFile("nrbf.json");
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 rng(20261223);
    int refused = 0;
    for (const auto& c : v["cases"]) {
        const Bytes exact = B64(c["exact_b64"]);
        // The loop stops one short of the full length, because the whole message is valid.
        for (std::size_t n = 0; n < exact.size(); ++n) {
            Bytes prefix(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(nrbf::ReadIntBoolMap(prefix).has_value())
                << c["name"].get<std::string>() << " cut at " << n;
        }
        for (int round = 0; round < 3000; ++round) {
            Bytes m = exact;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = rng() % m.size();
                switch (rng() % 4) {
                    case 0:
                        m[at] = static_cast<std::uint8_t>(rng());
                        break;
                    case 1:
                        m[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                        break;
                    case 2:
                        m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
                        break;
                    default:
                        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at),
                                 static_cast<std::uint8_t>(rng()));
                }
                // An erase can remove the last byte left, and the next edit would then compute a
                // remainder by zero.
                if (m.empty()) m.push_back(0);
            }
            std::string why;
            // A changed message may still be valid, for example with another key, so success is
            // accepted and only refusals are checked for a reason.
            auto map = nrbf::ReadIntBoolMap(m, &why);
            if (!map) {
                ++refused;
                EXPECT_FALSE(why.empty()) << "a refusal gives its reason";
            }
        }
    }
    EXPECT_GT(refused, 0) << "mutations were refused at least sometimes";
}

}  // namespace
