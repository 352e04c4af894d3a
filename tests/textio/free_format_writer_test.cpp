// The free-format writer: text and integer pieces under the 80-column line rule, on a file and
// into a text; the message channel; the date-and-time text; the stop line.
#include "textio/free_format_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rewinds first, because the writer leaves the file positioned behind what it wrote.
std::string fileText(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text += static_cast<char>(c);
  return text;
}

// When no temporary file can be made, a marker text is returned, so the comparison fails instead
// of writing through a null file.
std::string writtenToFile(const std::vector<FreePiece>& pieces) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "<no temporary file>";
  writeFreeLine(file, pieces);
  std::string text = fileText(file);
  std::fclose(file);
  return text;
}

std::string repeated(char c, int n) {
  return std::string(n, c);
}

// One line-rule case: the pieces given to writeFreeLine and the exact file content they must
// produce.
struct LineCase {
  const char* behaviour;
  std::vector<FreePiece> pieces;
  std::string written;  // the file's content, line feeds included
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// Texts kept alive for the pieces, which only view them.
const std::string k39a = repeated('a', 39);
// Lengths sit around the 80-column limit: the leading blank plus 39 and 39 makes 79 columns, and
// 13 more would reach column 92.
const std::string k39b = repeated('b', 39);
const std::string k13 = repeated('c', 13);
const std::string k77 = repeated('d', 77);
const std::string k76 = repeated('e', 76);
const std::string k85 = repeated('f', 85);
const std::string k79 = repeated('g', 79);
const std::string kUsageStart = repeated('u', 70);

// As the cases show, every line starts with a blank and a text piece that would reach column 80
// opens a new line unless the line is empty. An integer counts only its digits: 77 columns of text
// (blank plus k76) plus "12" gives 79 and stays, 78 plus 2 gives 80 and breaks, while 78 plus the
// single digit of -1 stays and the written line reaches 81. An integer always gets its own blank,
// even after a text that ends in a blank.
const LineCase kLineCases[] = {
    {"wrong_value_message_is_one_line",
     {"There is a wrong value in line", 12, " of \"zelmor.cfg\" file!"},
     " There is a wrong value in line 12 of \"zelmor.cfg\" file!\n"},
    {"curve_separator_line",
     {"* * * * * * * * * * * Curve", 10, ":"},
     " * * * * * * * * * * * Curve 10:\n"},
    {"an_integer_after_a_text_ending_in_a_blank_gets_its_own_blank",
     {"The number of the protonation steps must be", " between 0 and ", 9, "."},
     " The number of the protonation steps must be between 0 and  9.\n"},
    {"two_pieces_of_39_fill_79_columns", {k39a, k39b}, " " + k39a + k39b + "\n"},
    {"a_piece_reaching_column_80_starts_a_new_line",
     {k39a, k39b, k13},
     " " + k39a + k39b + "\n " + k13 + "\n"},
    {"two_digits_after_78_columns_start_a_new_line", {k77, 12}, " " + k77 + "\n 12\n"},
    {"two_digits_after_77_columns_stay_on_the_line", {k76, 12}, " " + k76 + " 12\n"},
    {"the_sign_is_not_counted_so_a_line_reaches_81", {k77, -1}, " " + k77 + " -1\n"},
    {"zero_is_a_blank_and_0", {0}, " 0\n"},
    {"a_negative_integer", {-5}, " -5\n"},
    {"the_most_negative_integer", {INT_MIN}, " -2147483648\n"},
    {"integers_in_a_row", {1, -2, 30}, " 1 -2 30\n"},
    {"a_long_piece_stands_whole_on_an_empty_line", {k85, "x"}, " " + k85 + "\n x\n"},
    {"a_long_piece_after_text_stands_on_its_own_line",
     {"ab", k85, "cd"},
     " ab\n " + k85 + "\n cd\n"},
    {"a_piece_of_79_on_an_empty_line_fills_80_columns", {k79, 1}, " " + k79 + "\n 1\n"},
    {"a_continuation_piece_gets_the_leading_blank_in_front_of_its_own",
     {kUsageStart, "  continued"},
     " " + kUsageStart + "\n   continued\n"},
    {"a_progress_message_shape",
     {"at ", "Mon Jan  5 09:03:27 2009", ": Reading data ..."},
     " at Mon Jan  5 09:03:27 2009: Reading data ...\n"},
    {"pieces_keep_their_blanks", {"  a  ", "b  "}, "   a  b  \n"},
};

class WritesAFreeLine : public testing::TestWithParam<LineCase> {};

// The expected content includes each line feed, so line breaks are checked character for
// character.
TEST_P(WritesAFreeLine, OntoAFile) {
  EXPECT_EQ(writtenToFile(GetParam().pieces), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(FreeFormatWriter, WritesAFreeLine, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.behaviour);
                         });

TEST(FreeFormatWriter, AnIntegerIntoALongTextKeepsItsLeadingBlank) {
  const struct {
    int value;
    const char* start;
  } cases[] = {{42, " 42"}, {-42, " -42"}, {0, " 0"}};
  // Writing into a 256-character buffer must give the integer's leading blank and then blanks up
  // to the full length.
  for (const auto& c : cases) {
    char text[256];
    writeFreeLine(text, 256, {c.value});
    // Builds the string from all 256 characters so the blank padding is compared, not cut at a
    // zero byte.
    const std::string written(text, 256);
    std::string expected = c.start;
    expected.resize(256, ' ');
    EXPECT_EQ(written, expected);
    // Stripping the trailing blanks gives back exactly the leading blank and the number.
    EXPECT_EQ(withoutTrailingBlanks(written), c.start);
  }
}

TEST(FreeFormatWriter, ADateLineIntoAStringOfFixedLength) {
  // Filled with '#', so any character the writer does not set would show; the size must stay 256.
  std::string text(256, '#');
  writeFreeLine(text, {"at ", "Mon Jan  5 09:03:27 2009"});
  EXPECT_EQ(text.size(), 256u);
  EXPECT_EQ(withoutTrailingBlanks(text), " at Mon Jan  5 09:03:27 2009");
}

TEST(FreeFormatWriter, AShortTextHoldsOnlyTheFirstLine) {
  // With the text's length as the limit the rule breaks before "ghijk"; the text holds one line,
  // so the rest is dropped, and nothing is written beyond the text.
  char text[12];
  // The '#' fill shows how far each write reaches. With a limit of 10, " abcdef" plus "ghijk"
  // would reach 12, so the rule breaks there and only the first line is kept, blank padded to 10;
  // the last two '#' are untouched.
  std::fill(std::begin(text), std::end(text), '#');
  writeFreeLine(text, 10, {"abcdef", "ghijk"});
  EXPECT_EQ(std::string(text, 12), " abcdef   ##");
  // A limit of 4 cuts " abcdef" to " abc"; the characters from the first write behind column 4
  // stay as they were.
  writeFreeLine(text, 4, {"abcdef"});
  EXPECT_EQ(std::string(text, 12), " abc" + std::string(" abcdef   ##").substr(4));
}

TEST(FreeFormatWriter, WithoutTrailingBlanks) {
  EXPECT_EQ(withoutTrailingBlanks("  gvim   "), "  gvim");
  EXPECT_EQ(withoutTrailingBlanks("    "), "");
  EXPECT_EQ(withoutTrailingBlanks("x"), "x");
}

// All fields, the weekday included, are set by hand and the dates are not normalised; a day below
// 10 takes a blank in front ("Jan  5").
TEST(DateTimeText, TwentyFourCharactersOfTheGivenTime) {
  const struct {
    int year, month, day, hour, minute, second, weekday;
    const char* text;
  } cases[] = {
      {2009, 1, 5, 9, 3, 27, 1, "Mon Jan  5 09:03:27 2009"},
      {2022, 12, 31, 23, 59, 59, 6, "Sat Dec 31 23:59:59 2022"},
      {2024, 2, 29, 0, 0, 0, 4, "Thu Feb 29 00:00:00 2024"},
  };
  for (const auto& c : cases) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    time.tm_year = c.year - 1900;
    time.tm_mon = c.month - 1;
    time.tm_mday = c.day;
    time.tm_hour = c.hour;
    time.tm_min = c.minute;
    time.tm_sec = c.second;
    time.tm_wday = c.weekday;
    EXPECT_EQ(dateTimeText(time), c.text);
  }
}

TEST(DateTimeText, TheCurrentMomentInLocalTime) {
  // The C library's asctime writes the same 24 characters (and a line feed); the clock is read
  // on both sides of the call so that a second ticking over does not matter.
  const std::time_t before = std::time(nullptr);
  const std::string text = dateTimeText();
  const std::time_t after = std::time(nullptr);
  std::vector<std::string> possible;
  // Every second from before to after gives one allowed text, usually one or two.
  for (std::time_t t = before; t <= after; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    asctime_r(&local, buffer);
    // Only the first 24 characters are kept, which drops asctime's line feed.
    possible.emplace_back(buffer, 24);
  }
  EXPECT_EQ(text.size(), 24u);
  EXPECT_NE(std::find(possible.begin(), possible.end(), text), possible.end()) << text;
}

// Runs each test in a directory of its own, as the message file lies in the working directory.
class MessageChannel : public testing::Test {
 protected:
  // The directory name holds the process id and the test name, so runs and tests never share a
  // message file; the test then works inside that directory.
  void SetUp() override {
    home_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("textio_channel_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  // The message file is closed before leaving and removing the directory, which also returns the
  // channel to standard output for the next test.
  void TearDown() override {
    closeMessageFile();
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  // Reads the whole file in binary mode so line feeds arrive as written.
  static std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path home_;
  std::filesystem::path dir_;
};

TEST_F(MessageChannel, IsStandardOutputUntilTheMessageFileIsOpened) {
  // The channel is standard output before the file is opened and again after it is closed.
  EXPECT_EQ(messageChannel(), stdout);
  ASSERT_TRUE(openMessageFile());
  EXPECT_NE(messageChannel(), stdout);
  closeMessageFile();
  EXPECT_EQ(messageChannel(), stdout);
}

TEST_F(MessageChannel, MessagesReachTheMessageFileWhenItIsClosed) {
  {
    // A longer old content that must not show through proves that opening the message file
    // replaces what was there.
    std::ofstream old("zelmor.msg");
    old << "an old and much longer content that must not survive the new run\n";
  }
  ASSERT_TRUE(openMessageFile());
  writeMessage({"There is a wrong value in line", 12, " of \"zelmor.cfg\" file!"});
  writeProgressMessage(": Task has been finished.");
  closeMessageFile();
  const std::string text = contentOf("zelmor.msg");
  // The progress message is " at ", the 24-character date-time text and the given words; the
  // pattern checks the shape of the date-time text, not its value.
  const std::regex expected(
      " There is a wrong value in line 12 of \"zelmor.cfg\" file!\n"
      " at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}: Task has been finished\\.\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(MessageChannel, FallsBackToStandardOutputWhenTheFileCannotBeOpened) {
  // A directory of that name makes opening the message file fail, so the fallback can be seen.
  std::filesystem::create_directory("zelmor.msg");  // a directory cannot be opened for writing
  EXPECT_FALSE(openMessageFile());
  EXPECT_EQ(messageChannel(), stdout);
}

TEST(StopProgram, WritesTheStopLineOnStandardErrorAndExitsWithZero) {
  // EXPECT_EXIT runs the call in a child process and matches its standard error against the whole
  // stop line.
  EXPECT_EXIT(stopProgram("Zelmor"), testing::ExitedWithCode(0),
              "^STOP Zelmor statement executed\n$");
}

TEST(StopProgram, AnEmptyCodeWritesNothing) {
  // With an empty code, nothing at all appears on standard error.
  EXPECT_EXIT(stopProgram(""), testing::ExitedWithCode(0), "^$");
}

TEST(StopProgram, BufferedLinesReachTheirFile) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("textio_stop_" + std::to_string(::getpid()) + ".txt");
  // The file is opened in the child and never closed. The line still has to reach the file, so the
  // exit flushes buffered C streams.
  EXPECT_EXIT(
      {
        std::FILE* file = std::fopen(path.c_str(), "w");
        writeFreeLine(file, {"written before the stop"});
        stopProgram("Zelmor");
      },
      testing::ExitedWithCode(0), "STOP Zelmor statement executed");
  // Read in the parent after the child has exited.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, " written before the stop");
  std::filesystem::remove(path);
}

}  // namespace
