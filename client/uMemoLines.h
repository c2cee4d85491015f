// The text of the mail window's address fields (plain-text memos) and the number of lines it
// shows, both at a cost linear in the text however long its lines are.
//
// A memo lays out a line of its document whole whenever it shows it, and Qt's wrapping at word
// boundaries scans to the end of the current word for every row, so a line of n characters
// without a blank costs n * n / (row length). A long line is therefore given to the memo cut into
// pieces of a few thousand characters (after a blank or ";" where there is one), each piece a block
// of the document: only the pieces in view are laid out. The memo keeps the places of the breaks
// between pieces through the user's edits (its undo is off while it holds pieces), and MemoText
// joins the pieces again, so the text a memo stands for is exactly the text it was given and the
// user's edits to it.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QFont;
class QPlainTextEdit;
class QTextOption;

// Lines in one piece of a long line; a line up to LongMemoLine characters stays one block.
constexpr qsizetype MemoPieceLength = 4096;
constexpr qsizetype LongMemoLine = 16384;

// Puts Text into the memo (as setPlainText does, with a long line in pieces).
void SetMemoText(QPlainTextEdit* memo, const QString& Text);
// The memo's text (as toPlainText gives it, with the pieces of a line joined).
QString MemoText(const QPlainTextEdit* memo);

// The lines the memo shows, counted up to Limit: each line of its text, wrapped at the width the
// memo has without a scroll bar, counts with every row it takes (at least one).
int MemoLines(const QPlainTextEdit* memo, int Limit = 4);

// The rows one line of text takes at Width, counted up to Limit. Prefix(n) gives the line's first
// n characters (fewer only when the line is shorter). The rows are counted on a prefix that grows
// from FirstPrefix characters until it decides the count: a row that starts well inside the
// prefix lies in the whole line too, and rows before it break where they break in the whole line.
int LineRows(const std::function<QString(qsizetype)>& Prefix, const QFont& Font, const QTextOption& Option, qreal Width,
             int Limit, qsizetype FirstPrefix = 1024);
