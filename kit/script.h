// Scripted input: the lines that stand in for the user, for tests and for runs without a
// display. One queue for the process, fed by tests through kit::test::pushScript or from the
// file named by ZELMOR_KIT_SCRIPT, read when the queue is first asked.
//
//   select <widget> <item>     list item (from 1), reported to the list's callback
//   text <widget> <text...>    a field's text, reported as if Return was pressed
//   toggle <widget>            a check box flipped and reported
//   file <widget> <path>       a file field set to the path and reported
//   press <widget>             a button pushed (OK, Quit, push button, command button)
//   msgbox ok                  the open message box closed
//   key <code>                 one cursor input with that key code
//   type <chars>               one cursor input per character
//   click <x> <y>              a press of button 1 at a page point (y from the top)
//
// <widget> is a widget's label (OK, Fitted, or in double quotes when it holds blanks:
// "Initial value: ") or #n, the n-th widget made in the open window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct ScriptLine {
  std::string verb;
  std::string rest;  // everything after the verb and one blank
};

std::optional<ScriptLine> peekScript();
void popScript();
void pushScriptLine(std::string_view line);
void clearScript();

// Splits off the first word of `text` (the widget reference, a word or a quoted label); the rest
// follows after one blank.
std::pair<std::string, std::string> splitWord(std::string_view text);

}  // namespace kit
