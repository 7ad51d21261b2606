// The record file: what goes in comes out, and a damaged, truncated, foreign
// or hand-broken file is a clear error.
#include "platform/replay/Replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using namespace engine::replay;
using Kind = InputEvent::Kind;

// Builds an event for the kinds whose data is two floats. The name, target and argument keep their
// defaults, so a comparison after reading also shows whether the reader put something there.
InputEvent Vector(Kind kind, float x, float y)
{
    InputEvent e;
    e.kind = kind;
    e.vector = {x, y};
    return e;
}

// The counterpart of Vector for the kinds that carry text. The target and argument may be left
// out, as for a key or an advert; a click gives a target and a call gives both.
InputEvent Named(Kind kind, std::string name, engine::ObjectId target = {}, std::string argument = {})
{
    InputEvent e;
    e.kind = kind;
    e.name = std::move(name);
    e.target = target;
    e.argument = std::move(argument);
    return e;
}

/// A record with every kind of input, texts that need escapes, floats that
/// print badly, a change of frame time, and checks whose items come, change
/// and go.
Record Sample()
{
    Record r;
    r.header.build = 0x0123456789abcdefull;
    r.header.content = 0xfedcba9876543210ull;
    // The largest 64-bit value, so a reader that parsed the seed as signed or through a double
    // would not give it back.
    r.header.seed = std::numeric_limits<uint64_t>::max();
    r.header.scene = "main";
    r.header.clock = "12/25/2026 10:00:00";
    r.header.settings = {{"uiScale", "1.2"}, {"leftHanded", "true"}};
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int:
    // negating it directly would start from a wider type.
    r.header.store = {{"Coins", false, -2147483647 - 1, ""},
                      {"", true, 0, ""},
                      {"name \"with\" quotes", true, 0, "line\nbreak\\ and \t tab \x01"}};
    // The kills value is -(2^53 + 1), which a double cannot hold: read as a float it would come
    // back as -9007199254740992. 5e-324 is the smallest double above zero. An empty row and a
    // column with an empty name test the edges of the row syntax.
    r.header.rows = {{"runs", {{"seconds", 599.25}, {"kills", std::int64_t{-9007199254740993}}, {"name", "a \"b\"\n"}}},
                     {"runs", {{"tenth", 0.1}, {"tiny", 5e-324}, {"zero", -0.0}}},
                     {"runs", {}},
                     {"z9_other", {{"", std::string()}}}};
    FrameInput first;
    first.frameTime = 1.0f / 60.0f;
    first.events = {Vector(Kind::Joystick, 0.1f, -0.0f),
                    Vector(Kind::PointerDown, 540.0f, 40.5f),
                    Vector(Kind::PointerMove, 1e-7f, 3.4e38f),
                    Vector(Kind::PointerUp, 540.0f, 40.5f),
                    Vector(Kind::WindowSize, 1080.0f, 1920.0f),
                    Vector(Kind::InterfaceScale, 1.3f, 0.0f),
                    Named(Kind::Click, "/Menu/Play Button", {17, 3}),
                    Named(Kind::Call, "GameSettings.SetHardLevel", {5, 1}, "an \"argument\""),
                    Named(Kind::Advert, "close"),
                    Named(Kind::Purchase, "cancel"),
                    Named(Kind::Key, "back"),
                    Named(Kind::Script, "set-key Name \"a b\"")};
    r.frames.push_back(first);
    // The same frame time as the frame before, which the text shows as a bare "f" line. The
    // hand-broken cases below search for that line, so the sample must keep at least one such
    // frame.
    r.frames.push_back(FrameInput{1.0f / 60.0f, {}});
    r.frames.push_back(FrameInput{0.1f, {Vector(Kind::Joystick, 0.0f, 0.0f)}});
    r.frames.push_back(FrameInput{0.1f, {}});
    // A check holds its second, the number of frames run by then and its items sorted by name.
    // Between the two checks the clock changes from 7 to 8, the enemy goes, the position stays at
    // 1 and the store item comes, so each way an item can differ is met once.
    r.checks.push_back(StateCheck{1, 2, {{"clock", 7, ""}, {"enemy 4.1 Runner", 9, ""}, {"player.position", 1, ""}}});
    r.checks.push_back(StateCheck{2, 4, {{"clock", 8, ""}, {"player.position", 1, ""}, {"store Coins", 2, ""}}});
    return r;
}

/// The text with its end line made anew for what is above it: a record
/// changed on purpose that still passes its checksum.
std::string Reseal(const std::string& text)
{
    // The search runs from the back for a whole line start, so "end " inside an earlier text is
    // not taken for the end line. The text must still have its end line when it gets here.
    const size_t end = text.rfind("\nend ");
    // The body keeps the newline before "end", because the checksum covers it too.
    const std::string body = text.substr(0, end + 1);
    // The five characters of "\nend " are skipped and the count is read up to the next space: from
    // "\nend 4 0123..." it takes "4". The count is copied and not made anew, which the case with
    // an added frame relies on.
    const std::string frames = text.substr(end + 5, text.find(' ', end + 5) - end - 5);
    // Sixteen hex digits and the closing zero.
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Hasher().Bytes(body.data(), body.size()).Value()));
    return body + "end " + frames + " " + sum + "\n";
}

TEST(ReplayRecord, WhatIsWrittenReadsBackTheSame)
{
    const Record r = Sample();
    const std::string text = WriteRecord(r);
    const ReadResult read = ReadRecord(text);
    // An assertion and not an expectation, since the next line dereferences the optional.
    ASSERT_TRUE(read.record) << read.error;
    const Record& back = *read.record;
    EXPECT_EQ(back.header.build, r.header.build);
    EXPECT_EQ(back.header.content, r.header.content);
    EXPECT_EQ(back.header.seed, r.header.seed);
    EXPECT_EQ(back.header.clock, r.header.clock);
    EXPECT_EQ(back.header.settings, r.header.settings);
    EXPECT_EQ(back.header.store, r.header.store);
    EXPECT_EQ(back.header.rows, r.header.rows) << "every value exactly, of its own kind";
    // This is the column "zero" of the second row. Comparing doubles with == calls -0.0 and 0.0
    // equal, so the comparison of the rows cannot show a lost sign.
    EXPECT_TRUE(std::signbit(std::get<double>(back.header.rows[1].row[2].second)));
    ASSERT_EQ(back.frames.size(), r.frames.size());
    for (size_t i = 0; i < r.frames.size(); ++i) {
        // Exact equality is meant: a replay must step by the same bits. The second and fourth
        // frames also show that a bare "f" line takes over the time of the frame before.
        EXPECT_EQ(back.frames[i].frameTime, r.frames[i].frameTime) << "frame " << i;
        EXPECT_EQ(back.frames[i].events, r.frames[i].events) << "frame " << i;
    }
    // Negative zero keeps its sign: the stick's bits go in and out unchanged.
    EXPECT_TRUE(std::signbit(back.frames[0].events[0].vector.y));
    ASSERT_EQ(back.checks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.checks[i].second, r.checks[i].second);
        EXPECT_EQ(back.checks[i].frame, r.checks[i].frame);
        // The text of the second check holds only differences, so the reader must carry the
        // position over from the first check, drop the enemy and put the store item in its sorted
        // place to get the same list.
        EXPECT_EQ(back.checks[i].items, r.checks[i].items);
    }
    // Writing the read record again must give the same bytes, which also catches a difference in
    // anything written that the comparisons above leave out.
    EXPECT_EQ(WriteRecord(back), text);
}

TEST(ReplayRecord, ChecksWriteOnlyTheItemsThatChanged)
{
    const std::string text = WriteRecord(Sample());
    // The second check names the clock (changed) and the store (new), says
    // the enemy went, and leaves the unchanged position out.
    const std::string second = text.substr(text.find("\nh 2 "));
    // The text searched starts at the second check, so the clock and position lines of the first
    // check cannot satisfy or spoil these expectations.
    EXPECT_NE(second.find("v \"clock\" 00000008"), std::string::npos) << second;
    EXPECT_NE(second.find("v \"store Coins\""), std::string::npos) << second;
    EXPECT_NE(second.find("x \"enemy 4.1 Runner\""), std::string::npos) << second;
    EXPECT_EQ(second.find("player.position"), std::string::npos) << second;
}

// One way to break a good record. The maker is a plain function pointer, so the lambdas in the
// table cannot capture; the error is a part of the message to look for, not the whole of it.
struct BadRecord {
    const char* name;
    std::string (*make)(const std::string& good);
    const char* error;
};

// Changes the first occurrence only. If the text is not found, string::replace throws
// std::out_of_range, so a case that no longer fits the written format fails and does not quietly
// test an unchanged record.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The cases without Reseal must be caught by the opening line, the end line or the checksum. The
// resealed ones carry a matching checksum, so the check of the version, the lines or the counts
// has to object. A new case that breaks a line's syntax needs Reseal, or it would only meet the
// "damaged" error.
const BadRecord kBadRecords[] = {
    {"empty", [](const std::string&) { return std::string(); }, "not a record of play"},
    {"another_file", [](const std::string&) { return std::string("{\"width\": 540}\n"); }, "not a record of play"},
    {"cut_in_the_header", [](const std::string& t) { return t.substr(0, 60); }, "truncated"},
    {"cut_among_the_frames", [](const std::string& t) { return t.substr(0, t.size() / 2); }, "truncated"},
    {"cut_before_the_end_line", [](const std::string& t) { return t.substr(0, t.rfind("end ")); }, "truncated"},
    {"cut_in_the_end_line", [](const std::string& t) { return t.substr(0, t.size() - 5); }, "truncated"},
    {"a_changed_byte", [](const std::string& t) { return Replace(t, "j 0.1", "j 0.2"); }, "damaged"},
    {"a_lost_frame", [](const std::string& t) { return Replace(t, "\nf\n", "\n"); }, "damaged"},
    {"a_newer_version",
     [](const std::string& t) { return Reseal(Replace(t, "brackenvale-record 2", "brackenvale-record 9")); },
     "format version 9"},
    // Version 1 had no journals: its rows are not guessed at.
    {"a_row_in_a_first_version_record",
     [](const std::string& t) { return Reseal(Replace(t, "brackenvale-record 2", "brackenvale-record 1")); },
     "unknown line \"row\""},
    {"a_row_of_an_unknown_kind", [](const std::string& t) { return Reseal(Replace(t, "\"tenth\" f", "\"tenth\" q")); },
     "malformed \"row\""},
    {"a_row_value_of_the_wrong_kind",
     [](const std::string& t) { return Reseal(Replace(t, "\"kills\" i -", "\"kills\" i 1.5 -")); },
     "malformed \"row\""},
    {"a_row_without_its_value", [](const std::string& t) { return Reseal(Replace(t, "\"tenth\" f 0.1", "\"tenth\" f")); },
     "malformed \"row\""},
    {"a_row_of_no_journal", [](const std::string& t) { return Reseal(Replace(t, "row \"z9_other\"", "row \"kv\"")); },
     "malformed \"row\""},
    {"an_unknown_line", [](const std::string& t) { return Reseal(Replace(t, "\nf\n", "\nq 1\nf\n")); }, "unknown line"},
    {"a_malformed_stick", [](const std::string& t) { return Reseal(Replace(t, "j 0.1 -0", "j 0.1")); }, "malformed"},
    {"an_open_quote", [](const std::string& t) { return Reseal(Replace(t, "k \"back\"", "k \"back")); }, "malformed"},
    {"a_bad_escape", [](const std::string& t) { return Reseal(Replace(t, "k \"back\"", "k \"b\\qck\"")); }, "malformed"},
    {"a_header_line_among_frames",
     [](const std::string& t) { return Reseal(Replace(t, "\nf\n", "\nseed 3\nf\n")); }, "among the frames"},
    {"an_item_outside_a_check", [](const std::string& t) { return Reseal(Replace(t, "\nf\n", "\nv \"a\" 1\nf\n")); },
     "outside a check"},
    {"a_check_that_does_not_add_up",
     [](const std::string& t) { return Reseal(Replace(t, "v \"clock\" 00000008", "v \"clock\" 00000009")); },
     "do not add up"},
    {"a_negative_frame_time", [](const std::string& t) { return Reseal(Replace(t, "f 0.1\n", "f -0.1\n")); },
     "malformed \"f\""},
    // Resealed with the old count: the frames and the count disagree.
    {"the_end_line_counts_other_frames", [](const std::string& t) { return Reseal(Replace(t, "\nf 0.1\n", "\nf 0.1\nf\n")); },
     "counts 4 frames, it holds 5"},
};

class ReplayBadRecord : public ::testing::TestWithParam<BadRecord> {};

TEST_P(ReplayBadRecord, IsAClearErrorNeverARecord)
{
    const std::string good = WriteRecord(Sample());
    const std::string bad = GetParam().make(good);
    const ReadResult read = ReadRecord(bad);
    // The whole text is printed on failure, because the case's name alone does not show what the
    // reader accepted.
    ASSERT_FALSE(read.record) << "read as a record:\n" << bad;
    EXPECT_NE(read.error.find(GetParam().error), std::string::npos) << read.error;
}

// The case name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores, and no two cases may share one.
INSTANTIATE_TEST_SUITE_P(ReplayRecord, ReplayBadRecord, ::testing::ValuesIn(kBadRecords),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ReplayRecord, AProblemAmongTheLinesNamesItsLine)
{
    const std::string good = WriteRecord(Sample());
    const std::string bad = Reseal(Replace(good, "k \"back\"", "k back"));
    const size_t line = static_cast<size_t>(std::count(bad.begin(), bad.begin() + bad.find("k back"), '\n')) + 1;
    const ReadResult read = ReadRecord(bad);
    ASSERT_FALSE(read.record);
    EXPECT_NE(read.error.find("line " + std::to_string(line) + ":"), std::string::npos) << read.error;
}

TEST(ReplayRecord, EveryCutOfTheFileIsRefused)
{
    // Wherever a copy stopped, the reader says so and makes nothing of it.
    const std::string good = WriteRecord(Sample());
    // Runs from the empty file to the one that lacks only its last newline. Even that last cut
    // must be refused, so the final newline is a required part of the format.
    for (size_t size = 0; size < good.size(); ++size) {
        const ReadResult read = ReadRecord(good.substr(0, size));
        ASSERT_FALSE(read.record) << "a cut at " << size << " read as a record";
        ASSERT_FALSE(read.error.empty()) << size;
    }
}

TEST(ReplayRecord, FilesThatCannotBeReadOrWrittenSaySo)
{
    // The folder does not exist, so the same path fails for reading and for writing. The error
    // must begin with the path, so that the user can tell which file is meant.
    const ReadResult missing = LoadRecord("no-such-folder/none.rec");
    ASSERT_FALSE(missing.record);
    EXPECT_NE(missing.error.find("no-such-folder/none.rec: cannot be read"), std::string::npos) << missing.error;
    // SaveRecord returns the problem as an optional text: a value means failure, and an empty
    // optional means the file was written.
    const auto problem = SaveRecord("no-such-folder/none.rec", Sample());
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("cannot be written"), std::string::npos) << *problem;
}

TEST(ReplayHasher, TellsApartWhatAPlainConcatenationWouldNot)
{
    // Both sides add the same three letters in the same order, so the hash must also take in where
    // one text ends and the next begins.
    EXPECT_NE(Hasher().Add("ab").Add("c").Value(), Hasher().Add("a").Add("bc").Value());
    // The two zeros compare equal as floats but differ in their sign bit, so the hash has to work
    // on the bits.
    EXPECT_NE(Hasher().Add(0.0f).Value(), Hasher().Add(-0.0f).Value());
    EXPECT_EQ(Hasher().Add(glm::vec3(1, 2, 3)).Value(), Hasher().Add(1.0f).Add(2.0f).Add(3.0f).Value());
    // The same number as an int and as a float has different bits: 1 against 0x3f800000.
    EXPECT_NE(Hasher().Add(1).Value(), Hasher().Add(1.0f).Value());
}

} // namespace

namespace {

// The records kept in the tree (the fuzzer's seeds among them) stay readable:
// a build reads every older version of the format it knows.
TEST(ReplayRecord, TheRecordsKeptInTheTreeRead)
{
    const std::filesystem::path folder = std::filesystem::path(BV_SOURCE_DIR) / "tests" / "data" / "replay";
    // Counted because a folder without any record would otherwise pass: the loop would have
    // nothing to check.
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".rec") {
            const ReadResult r = LoadRecord(entry.path());
            // An expectation, so that one unreadable record does not hide the others.
            EXPECT_TRUE(r.record) << r.error;
            ++read;
        }
    }
    EXPECT_GE(read, 2);
}

} // namespace
