// Cutting a long line into pieces of a bounded length for a widget that lays out a line whole: a
// piece ends after a break character near its end where there is one, so that words stay whole,
// else at the length, never between the halves of a surrogate pair.
#pragma once
#include <QStringView>

// Where the piece of a line that starts at from ends, in a line that ends at end: end when the
// rest fits in length characters; else after the last of breakAfter's characters in the piece's
// last quarter; else after length characters (one fewer where that would part a surrogate pair,
// one more where the pair would otherwise fill no piece).
qsizetype LinePieceEnd(QStringView text, qsizetype from, qsizetype end, qsizetype length, QStringView breakAfter);
