// Reading list replies: arrays of row objects become records; anything else is an empty list and a
// reported failure, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/wrapper.h"
#include "ui/dialog_setting.h"

namespace {

// Feeds literal JSON bodies to the list reader and checks both the rows and the success flag it
// reports. Row is the record being filled, and its JsonRow specialization names the member behind
// each field. The -1 defaults let a test tell a number that was never filled in from one that
// arrived as 0. The flag is preset to the opposite of what is expected, so the reader has to write
// it.
struct Row {
    std::string ranking;
    std::string user_name;
    int ticket = -1;
    double event_value = -1;
    bool end_flag = false;
};

}  // namespace

// This has to stand outside the unnamed namespace, because a template may only be specialized in a
// namespace that encloses it, and ahead of the first read of a Row list.
template <>
struct json_list::JsonRow<Row> {
    static void Read(const nlohmann::json& j, Row& out) {
        // The qualification matters: a plain Read here would find this struct's own two-argument
        // function.
        json_list::Read(j, "ranking", out.ranking);
        json_list::Read(j, "user_name", out.user_name);
        json_list::Read(j, "ticket", out.ticket);
        json_list::Read(j, "event_value", out.event_value);
        json_list::Read(j, "end_flag", out.end_flag);
    }
};

namespace {

TEST(ListFromJson, AnEmptyArrayIsAnEmptyListThatWasRead) {
    bool ok = false;
    auto rows = DialogSetting::ListFromJson<Row>("[]", &ok);
    EXPECT_TRUE(ok) << "[] is a list";
    EXPECT_TRUE(rows.empty()) << "[] has no rows";
    ok = false;
    EXPECT_TRUE(json_list::ListFromJson<Row>(" [ ]\n", &ok).empty());
    EXPECT_TRUE(ok) << "white space around the array";
}

TEST(ListFromJson, RowsKeepTheirOrderAndMembersAreReadByName) {
    bool ok = false;
    // The first row sends its values as text, along with a member Row does not have; the second
    // uses JSON's own numbers and booleans.
    auto rows = DialogSetting::ListFromJson<Row>(
        R"([{"ranking":"1","user_name":"るぴな","ticket":"5","event_value":"12.5","end_flag":"1","extra":[1]},
            {"ranking":2,"ticket":3,"event_value":7,"end_flag":false},
            {}])",
        &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ranking, "1");
    EXPECT_EQ(rows[0].user_name, "るぴな") << "UTF-8 text";
    EXPECT_EQ(rows[0].ticket, 5) << "a count sent as text";
    EXPECT_DOUBLE_EQ(rows[0].event_value, 12.5) << "a decimal sent as text";
    EXPECT_TRUE(rows[0].end_flag) << "the flag text \"1\"";
    EXPECT_EQ(rows[1].ranking, "2") << "a number where text is expected is taken as its text";
    EXPECT_EQ(rows[1].ticket, 3);
    EXPECT_DOUBLE_EQ(rows[1].event_value, 7);
    EXPECT_FALSE(rows[1].end_flag);
    EXPECT_EQ(rows[2].ranking, "") << "missing members keep their defaults";
    EXPECT_EQ(rows[2].ticket, -1);
}

TEST(ListFromJson, UnreadableMemberValuesKeepTheirDefaults) {
    struct Case {
        const char* body;
        int ticket;
    };
    // A value counts whole or not at all: "12abc" is not cut to 12, 1.5 is not rounded, and
    // 99999999999 is too large for a 32-bit int. The last case shows that negative text is still
    // read.
    const Case cases[] = {
        {R"([{"ticket":"abc"}])", -1},
        {R"([{"ticket":"12abc"}])", -1},
        {R"([{"ticket":""}])", -1},
        {R"([{"ticket":"99999999999"}])", -1},
        {R"([{"ticket":18446744073709551615}])", -1},
        {R"([{"ticket":1.5}])", -1},
        {R"([{"ticket":null}])", -1},
        {R"([{"ticket":"-4"}])", -4},
    };
    for (const Case& c : cases) {
        bool ok = false;
        auto rows = DialogSetting::ListFromJson<Row>(c.body, &ok);
        ASSERT_TRUE(ok) << c.body;
        ASSERT_EQ(rows.size(), 1u) << c.body;
        EXPECT_EQ(rows[0].ticket, c.ticket) << c.body;
    }
}

TEST(ListFromJson, ABodyThatIsNotAnArrayOfRowsGivesAnEmptyListAndAFailure) {
    // One bad element, or anything after the closing bracket, spoils the whole list: the good row
    // before "x" is dropped too.
    const char* bodies[] = {
        "",
        "garbage",
        "<html>500 Internal Server Error</html>",
        "{}",
        R"({"list":[{"ranking":"1"}]})",
        "null",
        "\"[]\"",
        "[1, 2]",
        R"([{"ranking":"1"}, "x"])",
        R"([{"ranking":"1"})",
        R"([{"ranking":"1"}] trailing)",
        R"([], "list": [{"ranking":"9"}])",
        "[[{}]]",
    };
    for (const char* body : bodies) {
        bool ok = true;
        auto rows = DialogSetting::ListFromJson<Row>(body, &ok);
        EXPECT_FALSE(ok) << "refused: " << body;
        EXPECT_TRUE(rows.empty()) << "no rows from: " << body;
    }
    DialogSetting::Wrapper<Row> w;
    // The row put in beforehand makes the emptiness check prove that a failed read clears the
    // list.
    w.list.push_back({});
    EXPECT_FALSE(json_list::WrapperFromJson<Row>("nope", w));
    EXPECT_TRUE(w.list.empty()) << "a failed read leaves the wrapper empty";
}

}  // namespace
