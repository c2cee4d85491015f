// Text that comes from outside the program (a mail, a contact file, a log, a file's name) shown
// exactly as it stands in the widgets that would take it for HTML. A message box, a label and a
// tool tip read a text whose first line holds a known tag as rich text: Qt's rich-text engine then
// lays it out, in a time that doubles with each nested table, and loads the images it names from
// local files (one of "/dev/zero" never ends). Every such widget that may hold such a text gets it
// through here.
#pragma once
#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// A message box with the icon, caption, text and buttons, whose text shows as plain text; the
// caller owns it. Its format is set before its text: a box lays its text out as it gets it.
QMessageBox* NewPlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok, QWidget* parent = nullptr);

// Shows such a box modally and answers the button chosen. Without a default button the box takes
// its accepting one, as QMessageBox's own static boxes do.
QMessageBox::StandardButton ShowPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The label shows every text it is given from now on as plain text; called before its first text.
void ShowAsPlainText(QLabel* label);

// A tool tip that shows text exactly: its characters, spaces and line breaks (CR LF or CR alone
// break a line too), wrapped to the tip's width. A tool tip has no text format of its own, so
// this is the text escaped inside a paragraph. Empty for an empty text: no tip.
QString PlainToolTip(const QString& text);
