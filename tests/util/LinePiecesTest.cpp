// Where a piece of a long line ends: after a break character near its end, else at its length,
// never inside a surrogate pair, and never without a character.
#include "util/uLinePieces.h"
#include <QString>
#include <gtest/gtest.h>

TEST(LinePiecesTest, APieceEndsAfterABreakNearItsEndElseAtItsLength)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString Text;
        qsizetype From;
        qsizetype Length;
        const char16_t* BreakAfter;
        qsizetype End;
    } cases[] = {
        { QStringLiteral("short"), 0, 10, u" ", 5 },                            // the rest fits
        { QStringLiteral("aaaaaaaaaaaaaaaa bbbbcc"), 0, 20, u" ", 17 },         // after the blank in the last quarter
        { QStringLiteral("aaaa bbbbbbbbbbbbbbbbbbbbb"), 0, 20, u" ", 20 },      // a blank too far back: at the length
        { QStringLiteral("aaaaaaaaaaaaaaa;b@c.d;eeeee"), 0, 20, u" ;", 16 },    // the last ";" of the last quarter
        { QStringLiteral("aaaaaaaaaaaaaaa;b@c.d;eeeee"), 0, 20, u" ", 20 },     // ";" breaks only where asked
        { QStringLiteral("xx") + QStringLiteral("abcdefghijklmnop"), 2, 10, u" ", 12 }, // counted from the piece's start
        { QStringLiteral("abcdefghi") + emoji + QStringLiteral("z"), 0, 10, u" ", 9 },  // before the pair's first half
        { emoji + emoji, 0, 1, u" ", 2 },                                        // a pair longer than a piece: whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinePieceEnd(c.Text, c.From, c.Text.size(), c.Length, QStringView(c.BreakAfter)), c.End) << c.Text.toStdString();
}
