// Messages and questions of a program's start-up, before it has a window. Under the offscreen or
// minimal platform (tests, headless runs) nobody could see or answer a box: the text then goes
// to the error output instead, and a question counts as No.
#pragma once
#include <QString>
#include <functional>

class QMessageBox;

// Shows the box and frees it; without a screen its text goes to the error output.
void ShowStartupError(QMessageBox* box);
// The same with an error box of this text (as plain text), titled with the program's name.
void ShowStartupError(const QString& text);

// A plain message box (no icon, one OK button, the text as plain text) titled with the program's
// name. Each carriage return alone breaks a line. Without a screen the text goes to the error
// output as it is.
void ShowStartupMessage(const QString& text);

// What ShowStartupMessage shows: tests put in one that records the text. Gives back the one it
// replaces; an empty one puts the real box back.
using TStartupMessageBox = std::function<void(const QString& text)>;
TStartupMessageBox SetStartupMessageBox(TStartupMessageBox box);

// Without a screen, the questions of ConfirmYesNo are written to the error output and answered
// No; with one, nothing changes. Called once at start, after the application object is made.
void AnswerQuestionsWithoutAScreen();
