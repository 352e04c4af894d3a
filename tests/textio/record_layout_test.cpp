// The record-layout writer: worked lines of the program's layouts, and the field rules with
// their rounding, sign and width cases. Expected lines are written out by hand from the rules.
#include "textio/record_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string blanks(int n) {
  return std::string(n, ' ');
}

// One worked line: a layout in the Fortran-like item notation, the values its fields take in
// order, and the exact line.
struct LayoutCase {
  const char* behaviour;
  const char* layout;
  std::vector<LayoutValue> values;
  std::string line;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// 1P sets one digit before the point in E fields and holds until 0P. nH takes the next n
// characters as they stand, blanks and parentheses included, while blanks between items are passed
// over. A without a width writes a text at its own length; Aw right-justifies a short text and
// cuts a long one, as "ccccc" becomes "cccc". X owed at the end writes nothing. For example,
// 1PE7.1 of 0.001 fills all 7 columns, "1.0E-03", with no leading blank.
const LayoutCase kWorkedLines[] = {
    {"exponent_field_of_a_positive_value", "(1PE14.6)", {14.0}, "  1.400000E+01"},
    {"exponent_field_of_a_negative_value", "(1PE14.6)", {-14.0}, " -1.400000E+01"},
    {"exponent_field_of_zero", "(1PE14.6)", {0.0}, "  0.000000E+00"},
    {"exponent_fields_and_texts",
     "(1P1E7.1,1E8.1,A3,A)",
     {0.001, 0.001, "/ ", "UV"},
     "1.0E-03 1.0E-03 / UV"},
    {"dialog_list_item",
     "(1P1E12.5,I2,A4,A,A52)",
     {14.0, 1, "/ ", "pKw", "parameter  1"},
     " 1.40000E+01 1  / pKw" + blanks(40) + "parameter  1"},
    {"scale_factors_switch_between_fields",
     "(1P1E10.4,0P1F10.4,1P2E13.5)",
     {2.5, 7.0012345, -400.25, 0.001},
     "2.5000E+00    7.0012 -4.00250E+02  1.00000E-03"},
    {"literal_before_a_fixed_field", "(4HpKw=,F6.3)", {13.99}, "pKw=13.990"},
    {"fixed_fields_of_a_curve_point",
     "(F8.2,F7.3,2F6.1)",
     {400.0, 59.16, 0.5, -0.04},
     "  400.00 59.160   0.5   0.0"},
    {"fixed_then_exponent_fields",
     "(F6.3,1PE11.4,E10.3)",
     {0.5, 0.1, 0.001},
     " 0.500 1.0000E-01 1.000E-03"},
    {"text_then_integer", "(A6,I2)", {"curve ", 1}, "curve  1"},
    {"blanks_and_a_literal_with_blanks",
     "(9X,33H           Number of iterations: ,I5)",
     {12},
     blanks(20) + "Number of iterations:    12"},
    {"fitted_points_summary",
     "(I2,1H:,I3,19H fitted data (p[H]=,F4.1,           1H-,F4.1,2H),,I3,1H/,I3,29H omitted "
     "data from start/end.)",
     {1, 25, 2.3, 11.7, 0, 2},
     " 1: 25 fitted data (p[H]= 2.3-11.7),  0/  2 omitted data from start/end."},
    {"scale_factor_set_earlier_holds_for_a_later_field",
     "(1X,A8,1P1E14.6,                                  7H  fixed,25X,10H(TH0_base=,E13.6,1H))",
     {"   C_CO3", 0.001, 0.25},
     "    C_CO3  1.000000E-03  fixed" + blanks(25) + "(TH0_base= 2.500000E-01)"},
    {"literal_after_the_last_field_is_written",
     "(1X,1P1E9.3,9H mV for E)",
     {59.16},
     " 5.916E+01 mV for E"},
    {"scale_factor_without_a_comma_before_a_fixed_field",
     "(1P1E9.3,0PF5.2)",
     {0.001, 1.5},
     "1.000E-03 1.50"},
    {"blanks_between_fields", "(I3,2X,I3)", {1, 2}, "  1    2"},
    {"repeated_fixed_field", "(2F6.3)", {1.0, 2.0}, " 1.000 2.000"},
    {"repeated_text_field", "(3A4)", {"a", "bb", "ccccc"}, "   a  bbcccc"},
    {"a_repeat_count_of_one", "(1A3)", {"xy"}, " xy"},
    {"blanks_owed_at_the_end_are_not_written", "(I2,5X)", {7}, " 7"},
    {"a_literal_only_layout", "(1X,5Habcde)", {}, " abcde"},
    {"parentheses_inside_a_literal", "(9HCurve(s):)", {}, "Curve(s):"},
    {"literal_then_text_at_its_length",
     "(20H***** Used version: ,A)",
     {"1.0"},
     "***** Used version: 1.0"},
    {"lower_case_items", "(1x,a3,i2)", {"ab", 5}, "  ab 5"},
};

class WritesWorkedLines : public testing::TestWithParam<LayoutCase> {};

TEST_P(WritesWorkedLines, CharacterForCharacter) {
  const LayoutCase& c = GetParam();
  // The whole line is compared, leading and inner blanks included.
  EXPECT_EQ(layoutLine(c.layout, c.values), c.line);
}

INSTANTIATE_TEST_SUITE_P(RecordLayout, WritesWorkedLines, testing::ValuesIn(kWorkedLines),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.behaviour);
                         });

// One field checked alone: a layout with a single item, one value and the exact field it must
// give.
struct FieldCase {
  const char* behaviour;
  const char* layout;  // one field
  LayoutValue value;
  std::string field;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.behaviour;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Fixed fields round the exact binary value to the nearest decimal, ties to even. 0.125 in F4.2 is
// an exact tie and gives 0.12, and the double nearest 2.675 lies just below the tie, so it gives
// 2.67. A value rounding to zero loses its sign. The zero before the point goes only when the
// field is one column short (F4.3 of 0.5 gives ".500"); a negative value or a second missing
// column gives asterisks across the field. Exponents of three digits drop the letter, and NaN and
// Inf are right-justified by name.
const FieldCase kFields[] = {
    // Integers.
    {"integer_right_justified", "(I5)", 42, "   42"},
    {"integer_too_wide", "(I2)", 100, "**"},
    {"negative_integer_just_fitting", "(I2)", -1, "-1"},
    {"negative_integer_with_three_columns", "(I3)", -10, "-10"},
    {"negative_integer_too_wide", "(I2)", -10, "**"},
    {"most_negative_integer_too_wide", "(I5)", -2147483647 - 1, "*****"},

    // Texts.
    {"short_text_right_justified", "(A4)", "/ ", "  / "},
    {"long_text_cut_to_its_first_characters", "(A4)", "abcdef", "abcd"},
    {"text_of_exactly_the_width", "(A3)", "abc", "abc"},
    {"text_at_its_own_length", "(A)", " a b ", " a b "},
    {"blank_padded_name_kept_whole", "(A8)", "  lgB1_A", "  lgB1_A"},

    // Fixed-point fields: the decimal form nearest to the exact binary value, ties to even.
    {"exact_tie_goes_to_the_even_digit", "(F4.2)", 0.125, "0.12"},
    {"exact_tie_rounds_up_to_even", "(F5.2)", 0.375, " 0.38"},
    {"exact_tie_to_even_whole_number", "(F3.0)", 2.5, " 2."},
    {"exact_tie_to_even_whole_number_upward", "(F3.0)", 3.5, " 4."},
    {"double_nearest_to_0_05_lies_above_the_tie", "(F4.1)", 0.05, " 0.1"},
    {"double_nearest_to_2_675_lies_below_the_tie", "(F5.2)", 2.675, " 2.67"},
    {"double_nearest_to_1_005_lies_below_the_tie", "(F5.2)", 1.005, " 1.00"},
    {"small_negative_rounding_to_zero_has_no_sign", "(F6.1)", -0.04, "   0.0"},
    {"tiny_negative_rounding_to_zero_has_no_sign", "(F8.4)", -0.00001, "  0.0000"},
    {"negative_zero_has_no_sign", "(F8.4)", -0.0, "  0.0000"},
    {"negative_value_keeps_its_sign", "(F8.4)", -0.00005, " -0.0001"},
    {"zero_before_the_point_when_there_is_room", "(F6.3)", 0.5, " 0.500"},
    {"zero_before_the_point_fills_the_field", "(F5.3)", 0.5, "0.500"},
    {"zero_before_the_point_left_out_one_column_short", "(F4.3)", 0.5, ".500"},
    {"negative_one_column_short_gives_asterisks", "(F5.3)", -0.5, "*****"},
    {"two_columns_short_gives_asterisks", "(F3.3)", 0.5, "***"},
    {"too_wide_value", "(F6.3)", 140.0, "******"},
    {"negative_value_needing_seven_columns", "(F6.3)", -10.0, "******"},
    {"large_value_in_a_wide_field", "(F24.1)", 1e20, " 100000000000000000000.0"},
    {"rounding_carries_into_a_new_digit", "(F5.1)", 99.96, "100.0"},
    {"rounding_carry_makes_the_value_too_wide", "(F4.1)", 99.96, "****"},

    // Exponent fields under 1P.
    {"exponent_tie_goes_to_the_even_digit", "(1PE8.1)", 0.125, " 1.2E-01"},
    {"exponent_exact_value_with_more_digits", "(1PE9.2)", 0.125, " 1.25E-01"},
    {"exponent_rounding_moves_the_power", "(1PE14.6)", 9.9999999, "  1.000000E+01"},
    {"three_digit_negative_exponent_drops_the_letter", "(1PE14.6)", 1.0E-100, "  1.000000-100"},
    {"three_digit_positive_exponent_drops_the_letter", "(1PE14.6)", -1.5E+200, " -1.500000+200"},
    {"exponent_minus_99_keeps_the_letter", "(1PE14.6)", 2.5E-99, "  2.500000E-99"},
    {"smallest_subnormal", "(1PE14.6)", 4.9406564584124654E-324, "  4.940656-324"},
    {"largest_double", "(1PE14.6)", 1.7976931348623157E+308, "  1.797693+308"},
    {"negative_zero_in_exponent_form", "(1PE14.6)", -0.0, "  0.000000E+00"},
    {"negative_value_too_wide_for_e7_1", "(1PE7.1)", -0.001, "*******"},
    {"negative_value_too_wide_for_e9_3", "(1PE9.3)", -2.5, "*********"},
    {"positive_value_just_fitting_e9_3", "(1PE9.3)", 2.5, "2.500E+00"},
    {"exponent_field_of_an_integer_value", "(1PE10.3)", 250, " 2.500E+02"},

    // Values without a decimal form.
    {"not_a_number", "(1PE14.6)", std::nan(""), "           NaN"},
    {"infinity_in_a_fixed_field", "(F8.2)", kInfinity, "     Inf"},
    {"negative_infinity", "(1PE14.6)", -kInfinity, "          -Inf"},
    {"not_a_number_in_a_narrow_field", "(F2.0)", std::nan(""), "**"},
};

class WritesFields : public testing::TestWithParam<FieldCase> {};

TEST_P(WritesFields, ByTheFieldRules) {
  const FieldCase& c = GetParam();
  // The single value is put in a list of one, as layoutLine takes a list.
  EXPECT_EQ(layoutLine(c.layout, {c.value}), c.field);
}

INSTANTIATE_TEST_SUITE_P(RecordLayout, WritesFields, testing::ValuesIn(kFields),
                         [](const testing::TestParamInfo<FieldCase>& info) {
                           return std::string(info.param.behaviour);
                         });

TEST(RecordLayout, EachWriteMakesOneLineOnAFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Each writeLayout call writes one line with a line feed.
  writeLayout(file, "(A6,I2)", {"curve ", 1});
  const double values[] = {1.0, -2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
  std::vector<LayoutValue> row(std::begin(values), std::end(values));
  // The repeat count 7 takes all seven values, and the 98-column line is written without a break.
  writeLayout(file, "(1P7E14.6)", row);
  std::rewind(file);
  std::string text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text += static_cast<char>(c);
  EXPECT_EQ(text,
            "curve  1\n"
            "  1.000000E+00 -2.000000E+00  3.000000E+00  4.000000E+00  5.000000E+00"
            "  6.000000E+00  7.000000E+00\n");
  std::fclose(file);
}

TEST(RecordLayout, IntoATextTheRestIsBlank) {
  char text[20];
  std::fill(std::begin(text), std::end(text), '#');
  // With a limit of 16 the 10-character line is followed by 6 blanks; the 4 '#' beyond the limit
  // stay.
  writeLayout(text, 16, "(4HpKw=,F6.3)", {13.99});
  EXPECT_EQ(std::string(text, 20), "pKw=13.990      ####");
  // With a limit of 5 the line is cut to "pKw=1", and the characters behind it keep the first
  // write's content.
  writeLayout(text, 5, "(4HpKw=,F6.3)", {13.99});  // a line longer than the text is cut
  EXPECT_EQ(std::string(text, 20), "pKw=1" + std::string("pKw=13.990      ####").substr(5));
  std::string item(24, '#');
  // The string overload writes across the string's own 24 characters: a 14-character line and 10
  // blanks.
  writeLayout(item, "(1P1E12.5,I2)", {14.0, 1});
  EXPECT_EQ(item, " 1.40000E+01 1" + blanks(10));
}

TEST(RecordLayout, OutputStopsAtTheFirstFieldWithoutAValue) {
  // I3 writes 5 and the literal " and" follows; the second I3 has no value, so output stops there
  // and " end" is never written.
  EXPECT_EQ(layoutLine("(I3,4H and,I3,4H end)", {5}), "  5 and");
}

// A line for an input file: whatever fits and stands apart is written as by the plain layout;
// a number too wide for its field is written whole in its shortest exact form, and a number
// whose digits would touch the number before it gets a blank of its own.
TEST(RecordLayout, ReadableLineGrowsInsteadOfAsterisks) {
  struct Case {
    const char* behaviour;
    const char* layout;
    std::vector<LayoutValue> values;
    std::string readable;
  };
  // -5e-11 would need more than E11.5's 11 columns, so it is written whole as "-5E-11". The flag
  // 10 fits I2 but would join "E+01", so it gets a blank. A leading minus already parts -1 and -10
  // from the number before them.
  const Case cases[] = {
      {"fits: as the plain layout",
       "(1P1E12.5,I2,A4,A)",
       {14.0, 1, "/ ", "pKw"},
       " 1.40000E+01 1  / pKw"},
      {"a three-digit flag",
       "(1P1E12.5,I2,A4,A)",
       {14.0, 100, "/ ", "pKw"},
       " 1.40000E+01 100  / pKw"},
      {"a two-digit flag touches the value",
       "(1P1E12.5,I2,A4)",
       {14.0, 10, "/ "},
       " 1.40000E+01 10  / "},
      {"a flag below -9", "(1P1E12.5,I2)", {-2.5, -10}, "-2.50000E+00-10"},
      {"a sign ends the number before it", "(1P1E12.5,I2)", {-2.5, -1}, "-2.50000E+00-1"},
      {"a negative volume in E11.5",
       "(1P1E11.5,E13.5,E9.1)",
       {-5e-11, 300.0, 1.0},
       "-5E-11  3.00000E+02  1.0E+00"},
      {"a negative uncertainty in E7.1",
       "(1P1E7.1,1E8.1,A3)",
       {-0.001, 0.002, "/ "},
       "-0.001 2.0E-03 / "},
      {"the exact form keeps every digit",
       "(1P1E11.5)",
       {-1.2345678901234567},
       "-1.2345678901234567"},
      {"not a number stays named",
       "(1P1E7.1)",
       {std::numeric_limits<double>::quiet_NaN()},
       "    NaN"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's behaviour, as the cases run in one test.
    SCOPED_TRACE(c.behaviour);
    // Only readableLayoutLine grows or parts fields; fields that fit come out as in layoutLine.
    EXPECT_EQ(readableLayoutLine(c.layout, c.values), c.readable);
  }
  // The plain layout keeps its asterisks.
  EXPECT_EQ(layoutLine("(1P1E12.5,I2)", {14.0, 100}), " 1.40000E+01**");
}

}  // namespace
