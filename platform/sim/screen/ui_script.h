// The simulated user in front of the simulated screen.
//
// "answers.txt" in the simulation root holds the user's answers, one word each ("ok", "cancel",
// "yes", "no"), separated by blanks or lines; "#" starts a comment. Each dialog or message box
// that waits for the user takes the first word when it is one of that window's answers, and
// removes it from the file; a word that fits no button there stays for the next window.
// "screen.log" in the root gets one line for everything shown and every answer taken, texts in
// UTF-8.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sim/screen/classic_look.h"

namespace vext::sim {

// Splits an answer script into its first word, in lower case (empty when it has none), and the
// script that is left once that word is taken (comments on the word's line go with it).
std::string firstAnswer(const std::string& script, std::string* rest);
// The next answer, in lower case, when it is one of fitting (taken from the script); empty when
// the script has none left or its next word is not one of them (left in the script).
std::string takeAnswer(std::initializer_list<const char*> fitting);
// Appends answers to the script; false, with the reason in *why, when they could not be.
bool addAnswers(const std::string& words, std::string* why = nullptr);

// The screen log's lines are appended by logScreen (platform/sim/windows/root.h), which the
// restart writes through too.
// Keeps a picture of a window that waits for the user in the root's "screens" folder, numbered
// in the order shown ("screens/002-message.png"), and names it in the screen log. Returns its
// path, empty when it could not be written.
std::string keepScreen(const FramedWindow& window, const std::string& what);
// Text of the system's code page (Shift-JIS) as UTF-8, for the log; the bytes themselves when
// they do not convert.
std::string toUtf8(const char* text);

// A message box that was shown: its text and caption as given, its style, and whether a window
// owned it.
struct ShownMessageBox {
    std::string text;
    std::string caption;
    uint32_t style = 0;
    bool owned = false;
};
// The message boxes of this process, oldest first; clear to restart.
std::vector<ShownMessageBox>& messageBoxes();

}  // namespace vext::sim
