// The free-format reader on files: one read per case, checked by the values of its targets, its
// status and where the file stands afterwards.
#include "textio/free_format_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "reader_support.h"

namespace {

using textio_test::fileHolding;
using textio_test::padded;
using textio_test::restOf;
using textio_test::signOf;
using textio_test::Targets;

// Every number target begins at this value, so an expected "-99" proves the read wrote nothing
// there. Empty values from doubled commas, counts before a blank, lone signs and targets behind a
// slash all expect it, rather than zero.
constexpr const char* kUnsetNumber = "-99";  // a number target left unchanged
// This plays the same role for text targets: an expected kUnsetText means the read never wrote
// that text.
const std::string kUnsetText = textio_test::kUnsetText;

// One single-read case. All of its fields except behaviour are checked after one readValues call
// on a fresh reader over a file made from input.
struct ReadCase {
  const char* behaviour;
  std::string input;                  // the whole file
  // The order of the letters is the order of the targets handed to the reader; a logical is shown
  // as "1" or "0", and a text as its padded contents.
  std::string kinds;                  // one letter per target: I, R, L, T
  // Only the sign is compared, through signOf, so the exact positive or negative codes the reader
  // returns are not pinned down here.
  int status;                         // sign of the status: 0, 1 (wrong value), -1 (end)
  std::vector<std::string> expected;  // the targets after the read
  // This is compared with restOf(file) and so pins down what the read consumed. In these cases the
  // reader takes the whole line holding its last value, with any comment behind it, and leaves the
  // file at the start of the next line; a wrong value also leaves the file at the next line.
  std::string rest;                   // what the file holds behind the read
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when it prints a
// parameter in a failure message. Printing only the behaviour keeps that message to one name
// instead of a byte dump of the whole struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// Each entry is one read: the file holds input, the targets are made from kinds, and after one
// readValues call the status sign, the shown targets and the rest of the file are compared. For
// example, "3*7.5 8" read into RRRR fills three targets from the count and the fourth with 8,
// while "2* 4" into RRR leaves two targets unset and puts 4 in the third. Every behaviour string
// becomes a test name, so each must be unique and use only letters, digits and underscores.
const ReadCase kReadCases[] = {
    // Separators, lines and comments.
    {"words_after_the_values_are_a_comment",
     "1.5 2.5 any words 7\nnext\n",
     "RR",
     0,
     {"1.5", "2.5"},
     "next\n"},
    {"a_short_line_takes_the_rest_from_the_next",
     "1.5\n2.5\nnext\n",
     "RR",
     0,
     {"1.5", "2.5"},
     "next\n"},
    {"blank_lines_inside_a_read_are_passed",
     "\n  \n\t\n1.5\n\n\n2.5\nnext\n",
     "RR",
     0,
     {"1.5", "2.5"},
     "next\n"},
    {"tabs_separate_values", "1\t2\t\t3\n", "III", 0, {"1", "2", "3"}, ""},
    {"one_comma_directly_after_a_value_separates", "1.5,2.5\n", "RR", 0, {"1.5", "2.5"}, ""},
    {"blanks_around_a_comma_belong_to_it", "1.5 ,  2.5\n", "RR", 0, {"1.5", "2.5"}, ""},
    {"two_commas_give_an_empty_value",
     "1,,3\nnext\n",
     "RRR",
     0,
     {"1", kUnsetNumber, "3"},
     "next\n"},
    {"a_comma_with_blanks_where_a_value_is_due_is_empty",
     "1, ,3\n",
     "RRR",
     0,
     {"1", kUnsetNumber, "3"},
     ""},
    {"a_leading_comma_gives_an_empty_value", ",5\n", "RR", 0, {kUnsetNumber, "5"}, ""},
    {"a_comma_ending_a_line_separates_from_the_next_line",
     "1.5,\n2.5\n",
     "RR",
     0,
     {"1.5", "2.5"},
     ""},
    {"a_lone_sign_before_a_comma_is_an_empty_value", "-,5\n", "RR", 0, {kUnsetNumber, "5"}, ""},
    {"a_lone_point_before_a_slash_is_an_empty_value",
     "1 ./ 7\nnext\n",
     "RRR",
     0,
     {"1", kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"an_empty_target_list_passes_one_line", "1 2 3\nsecond\n", "", 0, {}, "second\n"},

    // "/" ends the read.
    {"slash_after_a_blank_ends_the_read",
     "1.0 /\nnext\n",
     "RRR",
     0,
     {"1", kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"slash_directly_after_a_value_ends_the_read",
     "1.0/\nnext\n",
     "RRR",
     0,
     {"1", kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"values_behind_a_slash_are_not_read",
     "1 / 2 3\nnext\n",
     "RRR",
     0,
     {"1", kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"slash_on_a_later_line_ends_the_read", "1\n/\nnext\n", "RR", 0, {"1", kUnsetNumber}, "next\n"},
    {"terminator_line_of_the_data",
     "-1000.0 /\nreadings\n",
     "RRR",
     0,
     {"-1000", kUnsetNumber, kUnsetNumber},
     "readings\n"},

    // Repeat counts.
    {"a_repeat_count_fills_that_many_targets",
     "3*7.5 8\n",
     "RRRR",
     0,
     {"7.5", "7.5", "7.5", "8"},
     ""},
    {"a_count_before_a_blank_gives_empty_values",
     "2* 4\n",
     "RRR",
     0,
     {kUnsetNumber, kUnsetNumber, "4"},
     ""},
    {"three_empty_copies_then_a_value",
     "3* 5\n",
     "RRRR",
     0,
     {kUnsetNumber, kUnsetNumber, kUnsetNumber, "5"},
     ""},
    {"the_comma_after_repeated_copies_waits_for_the_last",
     "2*1.5,2.5\n",
     "RRR",
     0,
     {"1.5", "1.5", "2.5"},
     ""},
    {"empty_copies_before_a_comma",
     "3*,5\n",
     "RRRR",
     0,
     {kUnsetNumber, kUnsetNumber, kUnsetNumber, "5"},
     ""},
    {"copies_beyond_the_last_target_are_dropped", "5*2\nnext\n", "II", 0, {"2", "2"}, "next\n"},
    {"copies_run_on_into_the_next_line_of_targets", "2*3\n4\n", "III", 0, {"3", "3", "4"}, ""},
    {"a_lone_sign_after_a_count_gives_empty_copies",
     "2*- 4\n",
     "RRR",
     0,
     {kUnsetNumber, kUnsetNumber, "4"},
     ""},
    {"a_zero_count_is_a_wrong_value",
     "0*5 1\nnext\n",
     "RR",
     1,
     {kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"a_signed_count_is_a_wrong_value", "-2*5\n", "RR", 1, {kUnsetNumber, kUnsetNumber}, ""},
    {"a_count_with_a_point_is_a_wrong_value", "2.*5\n", "RR", 1, {kUnsetNumber, kUnsetNumber}, ""},
    {"an_asterisk_in_the_place_of_a_value_is_wrong", "*5\n", "R", 1, {kUnsetNumber}, ""},
    {"a_blank_before_the_asterisk_makes_no_count",
     "3 *5\nnext\n",
     "RR",
     1,
     {"3", kUnsetNumber},
     "next\n"},
    {"an_asterisk_after_an_exponent_is_wrong", "1e2*5\n", "R", 1, {kUnsetNumber}, ""},

    // A copy is read by its own target's rules, as though the value's characters stood there.
    {"a_zero_copy_fills_a_real_and_an_integer", "2*0 / JH\n", "RI", 0, {"0", "0"}, ""},
    {"an_integer_copy_fills_a_real", "2*5 1\nnext\n", "IR", 0, {"5", "5"}, "next\n"},
    {"a_real_copy_with_a_point_is_wrong_at_an_integer",
     "2*1.5\nnext\n",
     "RI",
     1,
     {"1.5", kUnsetNumber},
     "next\n"},
    {"a_logical_copy_is_wrong_at_a_real", "2*T\n", "LR", 1, {"1", kUnsetNumber}, ""},
    {"a_logical_copy_gives_a_text_its_word", "2*true\n", "LT", 0, {"1", padded("true")}, ""},
    {"a_number_copy_gives_a_text_its_characters",
     "2*1.5e3\n",
     "RT",
     0,
     {"1500", padded("1.5e3")},
     ""},
    {"a_word_of_digits_copied_fills_an_integer", "2*12 x\n", "TI", 0, {padded("12"), "12"}, ""},
    {"a_copy_the_kind_cannot_read_whole_is_wrong",
     "2*12ab\n",
     "TI",
     1,
     {padded("12ab"), kUnsetNumber},
     ""},
    {"a_quoted_copy_is_wrong_at_a_real", "2*'7'\n", "TR", 1, {padded("7"), kUnsetNumber}, ""},
    {"a_copied_count_in_a_text_is_a_word", "2*3*x\n", "TT", 0, {padded("3*x"), padded("3*x")}, ""},
    {"a_copied_quote_runs_over_its_line_end_again",
     "2*'a\nb'\n",
     "TT",
     0,
     {padded("ab"), padded("ab")},
     ""},
    {"empty_copies_stay_empty_for_every_kind",
     "4* 7\n",
     "RILTI",
     0,
     {kUnsetNumber, kUnsetNumber, kUnsetNumber, kUnsetText, "7"},
     ""},
    {"a_number_copy_is_wrong_at_a_logical",
     "1 3*4\n9\nnext\n",
     "IRILR",
     1,
     {"1", "4", "4", kUnsetNumber, kUnsetNumber},
     "9\nnext\n"},
    {"a_copy_ending_a_line_leaves_the_next_value_to_the_next_line",
     "1 2*4\n9\nnext\n",
     "IIRR",
     0,
     {"1", "4", "4", "9"},
     "next\n"},

    // Integers.
    {"an_integer_takes_a_sign_exponent", "12+3\n", "I", 0, {"12000"}, ""},
    {"a_negative_integer", "-7\n", "I", 0, {"-7"}, ""},
    {"leading_zeros_are_digits", "007 +0\n", "II", 0, {"7", "0"}, ""},
    {"an_integer_is_truncated_toward_zero", "15-1 -15-1\n", "II", 0, {"1", "-1"}, ""},
    {"an_integer_refuses_a_point",
     "7.0 1\nnext\n",
     "II",
     1,
     {kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"an_integer_refuses_a_trailing_point", "7.\n", "I", 1, {kUnsetNumber}, ""},
    {"an_integer_refuses_an_exponent_letter", "7e0\n", "I", 1, {kUnsetNumber}, ""},
    {"an_integer_refuses_a_fraction", "2.9\n", "I", 1, {kUnsetNumber}, ""},
    {"the_values_before_a_wrong_one_are_kept",
     "4 5 x 6\nnext\n",
     "III",
     1,
     {"4", "5", kUnsetNumber},
     "next\n"},
    {"the_largest_integers_are_read",
     "2147483647 -2147483648\n",
     "II",
     0,
     {"2147483647", "-2147483648"},
     ""},
    {"an_integer_beyond_32_bits_is_wrong", "2147483648\n", "I", 1, {kUnsetNumber}, ""},
    {"a_negative_integer_beyond_32_bits_is_wrong", "-2147483649\n", "I", 1, {kUnsetNumber}, ""},

    // Reals.
    {"exponent_after_D", "1D3\n", "R", 0, {"1000"}, ""},
    {"exponent_after_lower_case_d", "1d3\n", "R", 0, {"1000"}, ""},
    {"exponent_with_its_sign", "1E+3\n", "R", 0, {"1000"}, ""},
    {"point_last", "1000.\n", "R", 0, {"1000"}, ""},
    {"explicit_plus_sign", "+1000\n", "R", 0, {"1000"}, ""},
    {"exponent_after_a_bare_sign", "1+3\n", "R", 0, {"1000"}, ""},
    {"negative_sign_exponent", "1.5-3\n", "R", 0, {"0.0015"}, ""},
    {"point_first", ".5\n", "R", 0, {"0.5"}, ""},
    {"point_then_exponent", "5.E-1\n", "R", 0, {"0.5"}, ""},
    {"lower_case_e", "2.5e-2\n", "R", 0, {"0.025"}, ""},
    {"negative_zero_keeps_its_sign", "-0\n", "R", 0, {"-0"}, ""},
    {"a_letter_is_a_wrong_value", "abc\n", "R", 1, {kUnsetNumber}, ""},
    {"a_lone_sign_before_a_blank_is_wrong", "- 5\n", "RR", 1, {kUnsetNumber, kUnsetNumber}, ""},
    {"a_lone_point_before_a_blank_is_wrong", ". 5\n", "RR", 1, {kUnsetNumber, kUnsetNumber}, ""},
    {"an_exponent_letter_needs_a_digit_after_it",
     "1.5E 2\n",
     "RR",
     1,
     {kUnsetNumber, kUnsetNumber},
     ""},
    {"an_exponent_sign_needs_a_digit_after_it",
     "1.5E+ 2\n",
     "RR",
     1,
     {kUnsetNumber, kUnsetNumber},
     ""},
    {"a_bare_sign_exponent_needs_a_digit", "12- 2\n", "RR", 1, {kUnsetNumber, kUnsetNumber}, ""},
    {"a_letter_counts_only_after_a_digit", ".E5\n", "R", 1, {kUnsetNumber}, ""},
    {"the_largest_exponent_is_accepted", "1e-99999999\n", "R", 0, {"0"}, ""},
    // A number whose nearest double is infinite is wrong; one below the doubles is rounded.
    {"a_real_beyond_the_largest_double_is_wrong",
     "1e400 2\n",
     "RR",
     1,
     {kUnsetNumber, kUnsetNumber},
     ""},
    {"a_negative_real_beyond_the_largest_double_is_wrong", "-1e400\n", "R", 1, {kUnsetNumber}, ""},
    {"digits_beyond_the_largest_double_are_wrong",
     "1" + std::string(400, '0') + "\n",
     "R",
     1,
     {kUnsetNumber},
     ""},
    {"the_largest_double_is_read",
     "1.7976931348623157e308\n",
     "R",
     0,
     {"1.7976931348623157e+308"},
     ""},
    {"a_real_rounding_to_infinity_is_wrong",
     "1.7976931348623159e308\n",
     "R",
     1,
     {kUnsetNumber},
     ""},
    {"a_real_below_the_doubles_is_zero", "1e-400 -1e-400\n", "RR", 0, {"0", "-0"}, ""},
    {"a_subnormal_is_read", "4.9e-324\n", "R", 0, {"5e-324"}, ""},
    {"an_integer_beyond_the_doubles_is_wrong", "1+400\n", "I", 1, {kUnsetNumber}, ""},
    {"a_negative_integer_beyond_the_doubles_is_wrong", "-1+400\n", "I", 1, {kUnsetNumber}, ""},
    {"an_integer_with_an_exponent_letter_is_wrong_at_any_size",
     "1e400 -1e400 1e-400\n",
     "I",
     1,
     {kUnsetNumber},
     ""},
    {"an_integer_below_the_doubles_is_zero", "1-400\n", "I", 0, {"0"}, ""},
    {"an_exponent_above_the_limit_is_wrong", "1e100000000\n", "R", 1, {kUnsetNumber}, ""},
    {"characters_behind_a_number_begin_the_next_value",
     "1.5abc 2\n",
     "RR",
     1,
     {"1.5", kUnsetNumber},
     ""},
    {"digits_beyond_forty_before_the_point_count_for_the_magnitude",
     "1000000000000000000000000000000000000000000000.\n",
     "R",
     0,
     {"1e+45"},
     ""},
    {"leading_zeros_are_not_significant_digits",
     "0.0000000000000000000000000000000000000000000000015\n",
     "R",
     0,
     {"1.5e-48"},
     ""},
    // 2^53 + 1 lies exactly halfway between two doubles; a 1 in the 41st significant digit
    // would lift it above the tie, but only 40 digits are used, so the tie goes to the even
    // neighbour 2^53.
    {"digits_beyond_forty_after_the_point_are_ignored",
     "9007199254740993.0000000000000000000000001\n",
     "R",
     0,
     {"9007199254740992"},
     ""},
    {"within_forty_digits_the_tie_is_broken",
     "9007199254740993.000000000000000000000001\n",
     "R",
     0,
     {"9007199254740994"},
     ""},

    // A number that runs straight into the next value is a slip of the finger while a target is
    // still to be filled: a wrong value, not two values.
    {"a_doubled_point_is_a_wrong_value",
     "1..120 207.0 1\nnext\n",
     "RRR",
     1,
     {"1", kUnsetNumber, kUnsetNumber},
     "next\n"},
    {"a_second_point_is_a_wrong_value",
     "1.1.20 207.0 1\n",
     "RRR",
     1,
     {"1.1", kUnsetNumber, kUnsetNumber},
     ""},
    {"a_second_point_on_a_short_line_is_a_wrong_value",
     "1.5.25\n3\n",
     "RR",
     1,
     {"1.5", kUnsetNumber},
     "3\n"},
    {"a_quote_behind_an_integer_is_a_wrong_value", "12'ab' 3\n", "IT", 1, {"12", kUnsetText}, ""},
    {"a_word_behind_an_integer_is_a_wrong_value", "12abc\n", "IT", 1, {"12", kUnsetText}, ""},
    {"a_repeated_number_running_on_is_wrong_at_the_target_behind_its_copies",
     "2*1.5.2\n",
     "RRR",
     1,
     {"1.5", "1.5", kUnsetNumber},
     ""},
    // Its neighbours stay as they are.
    {"a_comment_touching_the_last_value", "1.5 2.5abc\nnext\n", "RR", 0, {"1.5", "2.5"}, "next\n"},
    {"a_second_point_behind_the_last_value_is_a_comment",
     "1.5 2.5.25\nnext\n",
     "RR",
     0,
     {"1.5", "2.5"},
     "next\n"},
    {"copies_that_fill_every_target_leave_a_touching_comment",
     "3*1.5x\nnext\n",
     "RRR",
     0,
     {"1.5", "1.5", "1.5"},
     "next\n"},
    {"a_sign_exponent_between_two_values", "1.5-3 2\n", "RR", 0, {"0.0015", "2"}, ""},
    {"a_sign_behind_a_complete_exponent_begins_the_next_value",
     "-2.50000E+00-1 / E0\nnext\n",
     "RI",
     0,
     {"-2.5", "-1"},
     "next\n"},
    {"a_repeated_zero_directly_before_a_slash", "2*0/ JH\n", "RI", 0, {"0", "0"}, ""},
    {"a_comma_directly_behind_each_value", "1.0,2.0,3\n", "RRI", 0, {"1", "2", "3"}, ""},
    {"a_number_directly_behind_a_closing_quote", "'ab'12 3\n", "TI", 0, {padded("ab"), "12"}, ""},
    {"a_logical_word_takes_the_digits_behind_its_letter", "T1 2\n", "LI", 0, {"1", "2"}, ""},

    // Logicals.
    {"dotted_true", ".TRUE.\n", "L", 0, {"1"}, ""},
    {"letter_t", "T\n", "L", 0, {"1"}, ""},
    {"word_true", "true\n", "L", 0, {"1"}, ""},
    {"any_word_beginning_with_t", "Tuesday\n", "L", 0, {"1"}, ""},
    {"letter_f", "F\n", "L", 0, {"0"}, ""},
    {"dotted_false", ".false.\n", "L", 0, {"0"}, ""},
    {"logicals_separated_by_a_comma", "T,f\n", "LL", 0, {"1", "0"}, ""},
    {"a_tab_does_not_end_a_logical_word", "T\tF\nF\n", "LL", 0, {"1", "0"}, ""},
    {"repeated_logicals", "2*T .F\n", "LLL", 0, {"1", "1", "0"}, ""},
    {"a_point_before_a_comma_is_an_empty_logical", ".,T\n", "LL", 0, {kUnsetNumber, "1"}, ""},
    {"digit_one_is_not_a_logical", "1\n", "L", 1, {kUnsetNumber}, ""},
    {"digit_zero_is_not_a_logical", "0\n", "L", 1, {kUnsetNumber}, ""},
    {"a_logical_and_seven_integers",
     "T 1 2 3 4 5 6 7 colours\nnext\n",
     "LIIIIIII",
     0,
     {"1", "1", "2", "3", "4", "5", "6", "7"},
     "next\n"},

    // Texts.
    {"an_unquoted_word", "gvim\n", "T", 0, {padded("gvim")}, ""},
    {"a_quoted_text_keeps_its_blanks", "'xterm -e vi'\n", "T", 0, {padded("xterm -e vi")}, ""},
    {"an_unquoted_text_is_one_word", "xterm -e vi\nnext\n", "T", 0, {padded("xterm")}, "next\n"},
    {"a_text_beginning_with_a_slash_ends_the_read",
     "/usr/bin/vi\nnext\n",
     "T",
     0,
     {kUnsetText},
     "next\n"},
    {"a_doubled_quote_stands_for_one", "'it''s'\n", "T", 0, {padded("it's")}, ""},
    {"double_quotes", "\"say \"\"hi\"\"\"\n", "T", 0, {padded("say \"hi\"")}, ""},
    {"a_quote_of_the_other_kind_is_ordinary", "\"it's\"\n", "T", 0, {padded("it's")}, ""},
    {"a_long_text_is_cut", "abcdefghijklmnopq\n", "T", 0, {"abcdefghijkl"}, ""},
    {"a_line_end_inside_quotes_is_dropped",
     "'abc\ndef'\nnext\n",
     "T",
     0,
     {padded("abcdef")},
     "next\n"},
    {"a_backslash_before_the_line_end_makes_a_line_end",
     "'abc\\\ndef'\n",
     "T",
     0,
     {padded("abc\ndef")},
     ""},
    {"a_character_after_the_closing_quote_starts_the_next_value",
     "'ab'cd\n",
     "TT",
     0,
     {padded("ab"), padded("cd")},
     ""},
    {"a_word_of_digits_is_a_text", "12345\n", "T", 0, {padded("12345")}, ""},
    {"digits_then_letters_are_one_word", "12abc\n", "T", 0, {padded("12abc")}, ""},
    {"a_zero_count_begins_an_ordinary_word", "0*x\n", "T", 0, {padded("0*x")}, ""},
    {"repeated_texts", "2*gvim x\n", "TTT", 0, {padded("gvim"), padded("gvim"), padded("x")}, ""},
    {"repeated_quoted_text", "2*'a b'\n", "TT", 0, {padded("a b"), padded("a b")}, ""},
    {"empty_copies_of_a_text", "2* x\n", "TTT", 0, {kUnsetText, kUnsetText, padded("x")}, ""},
    {"a_word_ends_before_a_comma", "ab,cd\n", "TT", 0, {padded("ab"), padded("cd")}, ""},
    {"quotes_inside_a_word_are_ordinary", "it's\n", "T", 0, {padded("it's")}, ""},
    {"an_unclosed_quote_meets_the_end", "'abc\ndef\n", "T", -1, {kUnsetText}, ""},

    // Carriage returns.
    {"a_carriage_return_after_the_last_value_is_harmless",
     "1.5 2.5\r\nnext\r\n",
     "RR",
     0,
     {"1.5", "2.5"},
     "next\r\n"},
    {"a_carriage_return_where_a_value_is_due_is_wrong",
     "1.5\r\n2.5\r\n",
     "RR",
     1,
     {"1.5", kUnsetNumber},
     "2.5\r\n"},
    {"a_carriage_return_on_an_otherwise_empty_line_is_wrong",
     "\r\n1.5\r\n",
     "R",
     1,
     {kUnsetNumber},
     "1.5\r\n"},
    {"a_carriage_return_becomes_part_of_a_word", "gvim\r\n", "T", 0, {padded("gvim\r")}, ""},

    // The end of the file.
    {"the_last_line_without_a_line_end_is_read", "10.0 250.0", "RR", 0, {"10", "250"}, ""},
    {"trailing_blanks_before_the_end_are_harmless", "10.0 250.0  ", "RR", 0, {"10", "250"}, ""},
    {"a_word_behind_the_values_meets_the_end", "10.0 250.0 word", "RR", -1, {"10", "250"}, ""},
    {"values_still_due_at_the_end", "1.0 2.0\n", "RRR", -1, {"1", "2", kUnsetNumber}, ""},
    {"values_due_at_the_end_of_an_unended_line",
     "1.0 2.0",
     "RRR",
     -1,
     {"1", "2", kUnsetNumber},
     ""},
    {"copies_pending_at_the_end_of_the_file",
     "3*7.5",
     "RRR",
     -1,
     {"7.5", kUnsetNumber, kUnsetNumber},
     ""},
    {"an_empty_file", "", "R", -1, {kUnsetNumber}, ""},
    {"an_empty_target_list_at_the_end", "", "", -1, {}, ""},
    {"a_file_of_blank_lines", "\n \n\t\n", "R", -1, {kUnsetNumber}, ""},
};

// The fixture needs no set-up; each case makes its own file and reader inside the test body.
class ReadsOneLine : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsOneLine, FillsTargetsAndReportsStatus) {
  const ReadCase& c = GetParam();
  // ASSERT_NE returns from the test when the file could not be made, so no file is left to close
  // on that path.
  std::FILE* file = fileHolding(c.input);
  ASSERT_NE(file, nullptr);
  // Targets builds one target per letter of kinds, each set to its unset value. list() is what the
  // reader fills, and shown() renders the targets as the strings compared below.
  Targets targets(c.kinds);
  FreeFormatReader reader(file);
  // Every single-read case passes true as the second argument; the fixture sequences further down
  // pass false.
  const int status = reader.readValues(targets.list(), true);
  EXPECT_EQ(signOf(status), c.status);
  EXPECT_EQ(targets.shown(), c.expected);
  // restOf reads whatever the reader left in the same FILE, so this checks how far the reader
  // consumed the stream, not just what values it found.
  EXPECT_EQ(restOf(file), c.rest);
  // EXPECT failures do not end the test, so the file is closed on every path once it was opened.
  std::fclose(file);
}

// The name generator turns each case's behaviour into the test's name suffix. GoogleTest rejects
// names that are repeated or hold other characters than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FreeFormatReader, ReadsOneLine, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.behaviour);
                         });

// A whole-file fixture read by a sequence of reads.
struct Step {
  // Each step is one readValues call on the reader kept from the step before, so it starts where
  // the previous step stopped. status again holds only the sign.
  std::string kinds;
  int status;
  std::vector<std::string> expected;
};

// fixture is a file name inside the TEXTIO_FIXTURES directory. Steps run in order, and a later
// step's expectation is only valid if every earlier step consumed exactly what it should.
struct SequenceCase {
  const char* behaviour;
  const char* fixture;
  std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// In the first case, once the last unended line has been read, both a two-target read and a read
// with no targets report the end. The crlf case alternates wrong values with good reads, which
// shows that a wrong value does not stop the next read on the same reader.
const SequenceCase kSequenceCases[] = {
    {"a_last_line_without_line_end_reads_then_the_end_follows",
     "no_final_line_end.txt",
     {{"RR", 0, {"1", "2"}},
      {"RR", 0, {"10", "250"}},
      {"RR", -1, {kUnsetNumber, kUnsetNumber}},
      {"", -1, {}}}},
    {"words_behind_the_last_values_report_the_end_with_the_targets_filled",
     "words_after_values_no_line_end.txt",
     {{"II", 0, {"1", "2"}}, {"RR", -1, {"10", "250"}}, {"R", -1, {kUnsetNumber}}}},
    {"two_character_line_ends",
     "crlf_lines.txt",
     {{"RR", 0, {"1.5", "2.5"}},
      {"RR", 1, {"3.5", kUnsetNumber}},
      {"R", 0, {"4.5"}},
      {"R", 1, {kUnsetNumber}},
      {"R", 0, {"5.5"}},
      {"R", -1, {kUnsetNumber}}}},
    {"blank_lines_before_and_between_values",
     "blank_lines.txt",
     {{"RR", 0, {"1.5", "2.5"}},
      {"RR", 0, {"3.5", "4.5"}},
      {"T", 0, {padded("last")}},
      {"T", -1, {kUnsetText}}}},
};

class ReadsAFixture : public testing::TestWithParam<SequenceCase> {};

TEST_P(ReadsAFixture, StepByStep) {
  const SequenceCase& c = GetParam();
  // TEXTIO_FIXTURES must expand to the fixture directory as a C string for this concatenation to
  // compile.
  const std::string path = std::string(TEXTIO_FIXTURES) + "/" + c.fixture;
  // Binary mode hands each line end to the reader byte for byte. The crlf fixture's expectations
  // depend on carriage returns arriving unchanged on any platform.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // The path is streamed into the failure message, so a missing fixture names the file it looked
  // for.
  ASSERT_NE(file, nullptr) << path;
  FreeFormatReader reader(file);
  for (std::size_t s = 0; s < c.steps.size(); ++s) {
    const Step& step = c.steps[s];
    Targets targets(step.kinds);
    // These reads pass false, unlike the single-read cases.
    const int status = reader.readValues(targets.list(), false);
    // The step is reported counting from one, matching its position in the steps list.
    EXPECT_EQ(signOf(status), step.status) << "read " << s + 1;
    EXPECT_EQ(targets.shown(), step.expected) << "read " << s + 1;
  }
  std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(FreeFormatReader, ReadsAFixture, testing::ValuesIn(kSequenceCases),
                         [](const testing::TestParamInfo<SequenceCase>& info) {
                           return std::string(info.param.behaviour);
                         });

// A skip either passes lines by a layout string handed to skipLines, or, when layout is empty, by
// a readValues call with no targets. Both must leave the file at the line given in nextLine.
struct SkipCase {
  const char* behaviour;
  std::string layout;  // empty: a read without targets
  int status;
  // nextLine is compared with the four-character word and the number read next, joined by one
  // blank.
  const char* nextLine;  // the first line behind the skip, empty at the end
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.behaviour;
}

// The line counts follow linesOfSkipLayout: "(34(/))" passes 35 lines, so the read after it finds
// the 36th.
const SkipCase kSkipCases[] = {
    {"a_read_without_targets_passes_one_line", "", 0, "line 2"},
    {"one_blank_passes_one_line", "(1X)", 0, "line 2"},
    {"one_slash_passes_two_lines", "(1(/))", 0, "line 3"},
    {"thirty_four_slashes_pass_thirty_five_lines", "(34(/))", 0, "line 36"},
};

class SkipsLines : public testing::TestWithParam<SkipCase> {};

TEST_P(SkipsLines, FromTheStartOfAFile) {
  const SkipCase& c = GetParam();
  const std::string path = std::string(TEXTIO_FIXTURES) + "/forty_lines.txt";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  // An empty layout stands for a read without targets, which passes one line just as "(1X)" does.
  const int status = c.layout.empty() ? reader.readValues({}, false) : reader.skipLines(c.layout);
  EXPECT_EQ(signOf(status), c.status);
  // The text target takes its length from the string, so only four characters of the next word are
  // kept, padded if the word is shorter.
  std::string word(4, ' ');
  int number = 0;
  // This second read only verifies the position; it must succeed, or the comparison below is
  // meaningless.
  EXPECT_EQ(reader.readValues({ReadTarget::text(word), number}, false), 0);
  EXPECT_EQ(word + " " + std::to_string(number), c.nextLine);
  std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(FreeFormatReader, SkipsLines, testing::ValuesIn(kSkipCases),
                         [](const testing::TestParamInfo<SkipCase>& info) {
                           return std::string(info.param.behaviour);
                         });

// linesOfSkipLayout counts lines without touching a file. In every case listed, the count is one
// more than the slashes in the layout: "(2(/),/)" holds two repeated slashes and one more, so it
// gives 4, and "(1X)" holds none and gives 1.
TEST(FreeFormatReader, SkipLayoutsStandForTheirLineCounts) {
  const struct {
    const char* layout;
    int lines;
  } cases[] = {{"(34(/))", 35}, {"(1(/))", 2}, {"(1X)", 1}, {"(/)", 2}, {"(2(/),/)", 4}};
  for (const auto& c : cases) EXPECT_EQ(linesOfSkipLayout(c.layout), c.lines) << c.layout;
}

TEST(FreeFormatReader, SkippingPastTheEndReportsTheEndAndSetsTheAtEndFlag) {
  // There are three lines, so two skips of two lines each run past the end by one line.
  std::FILE* file = fileHolding("a\nb\nc\n");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  // This passes "a" and "b" and stops before "c" without meeting the end.
  EXPECT_EQ(reader.skipLines(2), 0);
  EXPECT_LT(reader.skipLines(2), 0);  // one line present, consumed, then the end
  // The failed skip still consumed the one line it found, leaving nothing in the file.
  EXPECT_EQ(restOf(file), "");
  // The at-end flag now answers every read and skip at once, also through another reader.
  double value = 7.0;
  // The end is reported even though the read was asked with true.
  EXPECT_LT(reader.readValues({value}, true), 0);
  EXPECT_LT(reader.skipLines(1), 0);
  // A new reader over the same FILE still sees the end, so the state that reports it is not held
  // only in the first reader object.
  FreeFormatReader later(file);
  EXPECT_LT(later.readValues({value}, false), 0);
  // None of the reads after the end wrote to the target.
  EXPECT_EQ(value, 7.0);
  std::fclose(file);
}

// The end is reported only once a skip or read actually runs into it, not when the file merely
// stands just before it.
TEST(FreeFormatReader, SkippingAFileOfExactlyTheLinesLeavesTheFlagClear) {
  // 36 lines with line ends: passing over 35 meets no end; the 36th read still works.
  std::string content;
  // Each of these lines holds its own number, so the number read after the skip shows exactly
  // which line the skip stopped before.
  for (int line = 1; line <= 36; ++line) content += std::to_string(line) + "\n";
  std::FILE* file = fileHolding(content);
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  EXPECT_EQ(reader.skipLines("(34(/))"), 0);
  int number = 0;
  EXPECT_EQ(reader.readValues({number}, false), 0);
  EXPECT_EQ(number, 36);
  EXPECT_LT(reader.skipLines("(1(/))"), 0);
  std::fclose(file);
}

// The file is handed from one reader to another. The second reader must start on the line behind
// the first reader's last read, with no lines lost or read twice between them.
TEST(FreeFormatReader, AStageHandedTheOpenFileGoesOnWhereTheLastReadStopped) {
  std::FILE* file = fileHolding("1.0 2.0\n-1000.0 /\n7.1 -350.5 first pair\n6.9 -340.0\n");
  ASSERT_NE(file, nullptr);
  {
    FreeFormatReader dataReader(file);
    double volume = 0, reading = 0;
    // This reads 1.0 and 2.0 from the first line.
    EXPECT_EQ(dataReader.readValues({volume, reading}, true), 0);
    // The slash ends this read after -1000.0, so reading keeps 2.0 from the first read.
    EXPECT_EQ(dataReader.readValues({volume, reading}, true), 0);
    EXPECT_EQ(volume, -1000.0);
    // Two reads passed two lines, and both lines were consumed whole.
    EXPECT_EQ(dataReader.linesPassed(), 2);
  }
  FreeFormatReader conversionReader(file);
  double ph = 0, reading = 0;
  // The words "first pair" behind the two values are a comment and are passed with their line.
  EXPECT_EQ(conversionReader.readValues({ph, reading}, true), 0);
  EXPECT_EQ(ph, 7.1);
  EXPECT_EQ(reading, -350.5);
  EXPECT_EQ(conversionReader.readValues({ph, reading}, true), 0);
  EXPECT_EQ(reading, -340.0);
  // After the fourth line nothing is left, so this read reports the end.
  EXPECT_LT(conversionReader.readValues({ph, reading}, true), 0);
  std::fclose(file);
}

// Copies left over at the end of a read are dropped with their line rather than handed to the next
// read.
TEST(FreeFormatReader, ReadsDoNotCarryRepeatCountsOver) {
  std::FILE* file = fileHolding("3*1.5\n2.5 3.5\n");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  double a = 0, b = 0;
  // The count 3*1.5 offers three copies but fills only a; the other two are lost.
  EXPECT_EQ(reader.readValues({a}, false), 0);
  // The next read starts on the second line, so a and b take 2.5 and 3.5, not the leftover copies
  // of 1.5.
  EXPECT_EQ(reader.readValues({a, b}, false), 0);
  EXPECT_EQ(a, 2.5);
  EXPECT_EQ(b, 3.5);
  std::fclose(file);
}

// A text target fills the whole length it is given. The word is padded with blanks across all 256
// characters, replacing every '#'.
TEST(FreeFormatReader, AnEditorCommandFillsAWholeLongText) {
  std::FILE* file = fileHolding("gvim\n'xterm -e vi'\n");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  // The '#' fill shows that every position is written, not just the word's own characters.
  std::string command(256, '#');
  EXPECT_EQ(reader.readValues({ReadTarget::text(command)}, false), 0);
  EXPECT_EQ(command, "gvim" + std::string(252, ' '));
  char raw[256];
  // With a raw buffer the length is passed explicitly. All 256 bytes are compared and no
  // terminating zero is expected.
  EXPECT_EQ(reader.readValues({ReadTarget::text(raw, 256)}, false), 0);
  EXPECT_EQ(std::string(raw, 256), "xterm -e vi" + std::string(245, ' '));
  std::fclose(file);
}

// Logical targets can also be plain bool objects through ReadTarget::logical.
TEST(FreeFormatReader, ALogicalHeldAsBool) {
  std::FILE* file = fileHolding(".TRUE. F\n");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  // Each bool starts at the opposite of its expected value, so a target the read did not write
  // would fail its check.
  bool first = false, second = true;
  EXPECT_EQ(reader.readValues({ReadTarget::logical(first), ReadTarget::logical(second)}, false), 0);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  std::fclose(file);
}

TEST(FreeFormatReader, AFailingFileIsReportedLikeAWrongValue) {
  // A directory opens for reading on Linux, but every read from it fails.
  std::FILE* file = std::fopen("/", "r");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  double value = 3.0;
  // A read error counts as a wrong value, with a positive status, not as the end, and the target
  // keeps its value.
  EXPECT_GT(reader.readValues({value}, false), 0);
  EXPECT_EQ(value, 3.0);
  std::fclose(file);
}

// A line of 65536 characters is still read (its values, then a long comment); one character
// more is no line of the program's files: a wrong value at that line, met without reading on, and
// every later read or skip of that reader reports it too. Values, a quoted text that runs on and
// a skip of lines all stop there.
TEST(FreeFormatReader, ALineLongerThanAnyFileHoldsIsAWrongValue) {
  // The first eight characters, "1.5 2.5 ", plus 65528 'x' make exactly 65536, the longest line
  // allowed.
  const std::string longest = "1.5 2.5 " + std::string(65536 - 8, 'x');
  struct LongLineCase {
    const char* name;
    std::string content;
    const char* kinds;
    // Any case with a nonzero readStatus also expects later reads and skips on the same reader to
    // fail.
    int readStatus;  // of the first read, 0 when the line is long but allowed
  };
  const LongLineCase cases[] = {
      {"the longest line", longest + "\n3.5\n", "RR", 0},
      {"a comment one character too long", longest + "x\n3.5\n", "RR", 1},
      {"a number that never ends", std::string(70000, '7'), "R", 1},
      {"a quoted text that never ends", "'" + std::string(70000, 'a'), "T", 1},
      {"zero bytes", std::string(70000, '\0'), "R", 1},
  };
  for (const LongLineCase& c : cases) {
    // SCOPED_TRACE adds the case name to every failure inside this loop pass.
    SCOPED_TRACE(c.name);
    std::FILE* file = fileHolding(c.content);
    ASSERT_NE(file, nullptr);
    FreeFormatReader reader(file);
    Targets targets(c.kinds);
    EXPECT_EQ(signOf(reader.readValues(targets.list(), false)), c.readStatus);
    double next = 0.0;
    if (c.readStatus == 0) {
      // The allowed long line gives its two values, and the 'x' run is a comment.
      EXPECT_EQ(targets.shown(), (std::vector<std::string>{"1.5", "2.5"}));
      // The reader moved past the long line to the next line, which holds 3.5.
      EXPECT_EQ(reader.readValues({next}, false), 0);
      EXPECT_EQ(next, 3.5);
    } else {
      // The failure persists: a later read on the same reader also reports a wrong value instead
      // of going on to the next line.
      EXPECT_GT(reader.readValues({next}, false), 0);
      EXPECT_GT(reader.skipLines(1), 0);
      // The failing read left its target at 0.0.
      EXPECT_EQ(next, 0.0);
    }
    std::fclose(file);
  }
  // A line of 70000 blanks lies between two short lines. It has no values, yet a skip over it
  // still fails.
  std::FILE* file = fileHolding("short\n" + std::string(70000, ' ') + "\nafter\n");
  ASSERT_NE(file, nullptr);
  FreeFormatReader reader(file);
  // The skip of three lines stops at the second line with a wrong value, without reaching "after".
  EXPECT_GT(reader.skipLines(3), 0);
  EXPECT_EQ(reader.linesPassed(), 1);  // the long line is the second
  std::fclose(file);
}
}  // namespace
