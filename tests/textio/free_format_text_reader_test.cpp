// The free-format reader over a text held by the caller (the dialog's value, the count typed in
// the plot window): the text is one line of exactly its length.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reader_support.h"
#include "textio/free_format_reader.h"

namespace {

using textio_test::padded;
using textio_test::signOf;
using textio_test::Targets;

// One parameterised case: kinds holds one letter per target for Targets, status is the sign of the
// reader's result (0 all filled, 1 a wrong value, -1 the end came first), and expected is each
// target as shown after the read, where -99 or the '#' text means the target was left unchanged.
struct TextCase {
  const char* behaviour;
  std::string text;
  std::string kinds;
  int status;
  std::vector<std::string> expected;
};

// Lets gtest name a failing case by its behaviour instead of printing the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// A dialog value text: 256 characters, blank padded.
std::string dialogText(const std::string& typed) {
  // Padding to 256 blanks puts the value inside a longer text: "  2.5" becomes those 5 characters
  // and 251 blanks, so the blanks behind the value lie within the text's length.
  std::string text = typed;
  text.resize(256, ' ');
  return text;
}

// Cases built without dialogText end right at their last character, so a value, a word or a repeat
// count ("2*4" fills both targets with 4) must be taken from a text that simply stops; "1..5 2"
// fills the first target with 1 and leaves the second unset with status 1.
const TextCase kTextCases[] = {
    {"a_value_in_a_padded_text", dialogText("  2.5"), "R", 0, {"2.5"}},
    {"characters_behind_the_filled_target_are_not_looked_at",
     dialogText("1.5abc"),
     "R",
     0,
     {"1.5"}},
    {"a_comment_behind_the_value", dialogText("13.8 pKw"), "R", 0, {"13.8"}},
    {"a_doubled_point_before_a_second_value", "1..5 2", "RR", 1, {"1", "-99"}},
    {"a_count_with_letters_behind_it", "3x", "I", 0, {"3"}},
    {"a_text_without_a_value_reports_the_end", dialogText(""), "R", -1, {"-99"}},
    {"a_word_is_a_wrong_value", dialogText("abc"), "R", 1, {"-99"}},
    {"a_count_typed_in_the_plot_window", "3", "I", 0, {"3"}},
    {"a_count_with_a_point_is_a_wrong_value", "3.5", "I", 1, {"-99"}},
    {"a_value_ending_at_the_last_character", "12", "I", 0, {"12"}},
    {"too_few_values_in_the_text", "1.5", "RR", -1, {"1.5", "-99"}},
    {"a_repeat_count_in_a_text", "2*4", "II", 0, {"4", "4"}},
    {"a_slash_ends_the_read", "/ 5", "R", 0, {"-99"}},
    {"an_unclosed_quote_reports_the_end", "'abc", "T", -1, {textio_test::kUnsetText}},
    {"a_quoted_text_in_a_text", "'a b' c", "TT", 0, {padded("a b"), padded("c")}},
    {"a_word_ends_at_the_end_of_the_text", "gvim", "T", 0, {padded("gvim")}},
};

class ReadsAText : public testing::TestWithParam<TextCase> {};

TEST_P(ReadsAText, FillsTargetsAndReportsStatus) {
  const TextCase& c = GetParam();
  Targets targets(c.kinds);
  // The reader gets a pointer and a length, so the text needs no terminating character.
  FreeFormatReader reader(c.text.data(), static_cast<int>(c.text.size()));
  // Only the sign of the status is checked, so signOf folds it to -1, 0 or 1.
  EXPECT_EQ(signOf(reader.readValues(targets.list(), false)), c.status);
  EXPECT_EQ(targets.shown(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(FreeFormatReader, ReadsAText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           // The behaviour becomes the test name, so it may hold only letters,
                           // digits and underscores.
                           return std::string(info.param.behaviour);
                         });

TEST(FreeFormatReader, EveryReadOfATextStartsAtItsFirstCharacter) {
  const std::string text = "4.5 5.5";
  // The same reader is read twice; both reads yield 4.5, so the second does not go on after "4.5".
  FreeFormatReader reader(text);
  double first = 0, second = 0;
  EXPECT_EQ(reader.readValues({first}, false), 0);
  EXPECT_EQ(reader.readValues({second}, false), 0);
  EXPECT_EQ(first, 4.5);
  EXPECT_EQ(second, 4.5);
}

TEST(FreeFormatReader, TrailingBlanksOfATextAreOrdinaryBlanks) {
  // The text's length, not a terminating character, ends it: what lies behind is never read.
  const char buffer[] = "7 8 9";
  // A length of 2 lets the reader see only "7 ", so the second target stays -1 and the read
  // reports the end.
  FreeFormatReader reader(buffer, 2);
  int a = -1, b = -1;
  EXPECT_LT(reader.readValues({a, b}, false), 0);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -1);
}

TEST(FreeFormatReader, ATextHoldsOneLineToPassOver) {
  FreeFormatReader reader(std::string_view("1 2"));
  // The text counts as one line: passing over one line succeeds and passing over two reports the
  // end.
  EXPECT_EQ(reader.skipLines(1), 0);
  EXPECT_LT(reader.skipLines(2), 0);
}

}  // namespace
