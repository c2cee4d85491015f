// The address fields' measure and text at any length: the lines counted on a prefix of a line are
// those of the whole line, a long line given to a memo comes back whole (also after edits), and a
// viewed mail's long To, Cc or From reaches the mail written after Reply whole.
#include "NewEmailFixture.h"
#include "client/uMailCompose.h"
#include "client/uMemoLines.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace clienttest;

namespace {

QString Times(const QString& unit, int n)
{
    return unit.repeated(n);
}

// The rows of the whole line at width, counted up to limit (at least one), as a memo lays it out.
int WholeRows(const QString& line, const QFont& font, const QTextOption& option, qreal width, int limit)
{
    QTextLayout layout(line, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int rows = 0;
    for (QTextLine row = layout.createLine(); row.isValid() && rows < limit; row = layout.createLine()) {
        row.setLineWidth(width);
        ++rows;
    }
    layout.endLayout();
    return std::clamp(rows, 1, limit);
}

struct TLineShape {
    const char* Name;
    QString Line;
};

const QList<TLineShape>& LineShapes()
{
    static const QList<TLineShape> shapes = {
        { "empty", QString() },
        { "one address", QStringLiteral("someone@example.com") },
        { "one word without a blank", Times(QStringLiteral("abcdefghij"), 300) },
        { "addresses joined by semicolons", Times(QStringLiteral("name.surname@example.com;"), 120) },
        { "words and blanks", Times(QStringLiteral("ab cdefg hi "), 250) },
        { "short words, then a long word", Times(QStringLiteral("x "), 40) + Times(QStringLiteral("y"), 2500) },
        { "a long word, then short words", Times(QStringLiteral("y"), 700) + Times(QStringLiteral(" x"), 300) },
        { "one letter with many combining marks", QStringLiteral("a") + Times(QString(QChar(0x0301)), 3000) },
        { "zero-width spaces between letters", Times(QStringLiteral("a") + QChar(0x200B), 1500) },
        { "Chinese", Times(QString::fromUtf8("中文地址"), 600) },
        { "characters beyond the basic plane", Times(QString::fromUtf8("😀𝒜"), 900) },
        { "a decoded display name", Times(QString::fromUtf8("Grüße-Ωμέγα-"), 250) + QStringLiteral(" <to@example.com>") },
    };
    return shapes;
}

} // namespace

// The count on a growing prefix is the count of the whole line, for every width, limit and first
// prefix (down to one character, so that the prefix is cut everywhere).
TEST(MemoLines, APrefixCountsTheRowsOfTheWholeLine)
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const TLineShape& shape : LineShapes()) {
        for (const qreal width : { 1.0, 37.0, 120.0, 700.0 }) {
            for (int limit = 1; limit <= 4; ++limit) {
                const int whole = WholeRows(shape.Line, font, option, width, limit);
                for (const qsizetype first : { 1, 7, 100, 1024 }) {
                    const auto prefix = [&](qsizetype n) { return shape.Line.left(n); };
                    EXPECT_EQ(LineRows(prefix, font, option, width, limit, first), whole)
                        << shape.Name << ", width " << width << ", limit " << limit << ", first prefix " << first;
                }
            }
        }
    }
}

// A line of many rows is decided on a prefix of a few rows, not laid out whole.
TEST(MemoLines, ALongLineIsMeasuredOnAShortPrefix)
{
    const QString line = Times(QStringLiteral("abcdefghij"), 1000 * 1000);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype longest = 0;
    const auto prefix = [&](qsizetype n) {
        longest = std::max(longest, n);
        return line.left(n);
    };
    EXPECT_EQ(LineRows(prefix, QApplication::font(), option, 300, 4), 4);
    EXPECT_LE(longest, 4096);
}

namespace {

struct TMemoText {
    const char* Name;
    QString Text;
};

QList<TMemoText> MemoTexts()
{
    const QString word = Times(QStringLiteral("abcdefghij"), 5000);
    return {
        { "short", QStringLiteral("a@example.com;b@example.com") },
        { "one line just short of long", Times(QStringLiteral("z"), LongMemoLine) },
        { "one long word", word },
        { "a long list of addresses", Times(QStringLiteral("person@example.com; "), 3000) },
        { "lines, long and short", QStringLiteral("first\n") + word + QStringLiteral("\nmiddle\n\n") + word + QStringLiteral("\n") },
        { "CR LF and CR breaks", word + QStringLiteral("\r\n") + word + QStringLiteral("\rend") },
        { "surrogate pairs across the cuts", Times(QString::fromUtf8("a😀"), 20000) },
        { "a decoded display name", Times(QString::fromUtf8("Grüße-Ωμέγα-中文-"), 4000) + QStringLiteral(" <to@example.com>") },
    };
}

// What a memo that lays out its text as it is gives back for Text.
QString PlainRoundTrip(const QString& text)
{
    QPlainTextEdit plain;
    plain.setPlainText(text);
    return plain.toPlainText();
}

} // namespace

TEST(MemoLines, ALongLineComesBackWholeAndIsShownInPieces)
{
    for (const TMemoText& c : MemoTexts()) {
        QPlainTextEdit memo;
        SetMemoText(&memo, c.Text);
        const QString text = MemoText(&memo);
        EXPECT_TRUE(text == PlainRoundTrip(c.Text)) << c.Name << ": " << text.size() << " characters";
        for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
            EXPECT_LE(block.length() - 1, LongMemoLine) << c.Name;
    }
}

// The user's edits to a memo holding a long line: typing, a line break, a deletion over the cut
// between two pieces, all at the cut and inside a piece, change the text as they would change the
// whole line.
TEST(MemoLines, EditsToALongLineChangeItAsTheWholeLine)
{
    const QString line = QStringLiteral("head;") + Times(QStringLiteral("0123456789"), 3000);
    QPlainTextEdit probe;
    SetMemoText(&probe, line);
    ASSERT_GT(probe.document()->blockCount(), 2);
    const int cut = probe.document()->begin().next().position(); // the second piece's start, in the document
    const int cutInText = cut - 1;
    struct TEdit {
        const char* Name;
        std::function<void(QTextCursor&)> Do;
        QString Expected;
    };
    const QList<TEdit> edits = {
        { "typing at the start of a piece", [&](QTextCursor& c) { c.setPosition(cut); c.insertText(QStringLiteral("X")); },
          line.left(cutInText) + QStringLiteral("X") + line.mid(cutInText) },
        { "typing at the end of a piece", [&](QTextCursor& c) { c.setPosition(cut - 1); c.insertText(QStringLiteral("X")); },
          line.left(cutInText) + QStringLiteral("X") + line.mid(cutInText) },
        { "a line break inside a piece", [&](QTextCursor& c) { c.setPosition(cut + 10); c.insertBlock(); },
          line.left(cutInText + 10) + QStringLiteral("\n") + line.mid(cutInText + 10) },
        { "a line break at the start of a piece", [&](QTextCursor& c) { c.setPosition(cut); c.insertBlock(); },
          line.left(cutInText) + QStringLiteral("\n") + line.mid(cutInText) },
        { "a deletion over the cut", [&](QTextCursor& c) { c.setPosition(cut - 5); c.setPosition(cut + 5, QTextCursor::KeepAnchor); c.removeSelectedText(); },
          line.left(cutInText - 4) + line.mid(cutInText + 5) }, // nine characters and the cut
        { "a line break in a piece, then a deletion over the cut before it",
          [&](QTextCursor& c) { c.setPosition(cut + 10); c.insertBlock(); c.setPosition(cut - 5); c.setPosition(cut + 5, QTextCursor::KeepAnchor); c.removeSelectedText(); },
          line.left(cutInText - 4) + line.mid(cutInText + 5, 5) + QStringLiteral("\n") + line.mid(cutInText + 10) },
        { "the text replaced as setPlainText replaces it", [&](QTextCursor& c) { c.document()->setPlainText(QStringLiteral("a\nb")); },
          QStringLiteral("a\nb") },
        { "a deletion inside a piece", [&](QTextCursor& c) { c.setPosition(cut + 3); c.setPosition(cut + 8, QTextCursor::KeepAnchor); c.removeSelectedText(); },
          line.left(cutInText + 3) + line.mid(cutInText + 8) },
    };
    for (const TEdit& edit : edits) {
        QPlainTextEdit memo;
        SetMemoText(&memo, line);
        QTextCursor cursor(memo.document());
        edit.Do(cursor);
        const QString text = MemoText(&memo);
        EXPECT_TRUE(text == edit.Expected) << edit.Name << ": " << text.size() << " characters, not " << edit.Expected.size();
    }
}

// The memo's count on a long line given in pieces is the whole line's.
TEST(MemoLines, AMemoOfPiecesCountsTheRowsOfItsLines)
{
    struct TCase {
        const char* Name;
        QString Text;
        int Width;
    };
    const QString word = Times(QStringLiteral("abcdefghij"), 2000);
    const QList<TCase> cases = {
        { "one long word", word, 300 },
        { "short lines, then a long word", QStringLiteral("a\nb\n") + word, 300 },
        { "a long word of combining marks", QStringLiteral("a") + Times(QString(QChar(0x0301)), 20000), 300 },
        { "three short lines", QStringLiteral("a\nb\nc"), 300 },
    };
    for (const TCase& c : cases) {
        QPlainTextEdit memo;
        memo.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        memo.resize(c.Width, 51);
        SetMemoText(&memo, c.Text);
        const qreal width = memo.width() - 2 * memo.frameWidth() - 2 * memo.document()->documentMargin();
        int expected = 0;
        for (const QString& line : MemoText(&memo).split(QLatin1Char('\n')))
            expected += WholeRows(line, memo.font(), memo.document()->defaultTextOption(), width, 4);
        EXPECT_EQ(MemoLines(&memo), std::min(expected, 4)) << c.Name;
    }
}

namespace {

class LongAddressFieldTest : public NewEmailTest {};

} // namespace

// A viewed mail's long To and Cc are shown in fields of four lines or more, and a reply keeps them
// (and a From longer than a line edit holds, which becomes its To) whole in the mail it saves.
TEST_F(LongAddressFieldTest, LongFieldsReachTheSavedReplyWhole)
{
    const QString to = Times(QStringLiteral("abcdefghij"), 10000) + QStringLiteral("@example.com");
    const QString cc = Times(QStringLiteral("c@example.com;"), 3000);
    struct TCase {
        const char* Name;
        QString From;
        QString ExpectedTo;
    };
    const QString longFrom = Times(QStringLiteral("f"), 40000) + QStringLiteral("@example.com");
    const QList<TCase> cases = {
        { "the account's own mail keeps its To", Account, to },
        { "a From longer than a line edit becomes the To", longFrom, longFrom },
    };
    for (const TCase& c : cases) {
        const QString file = WriteMail(QStringLiteral("long.xml"), c.From, { to }, SplitAddresses(cc));
        auto window = Open(TfrmNewEmail::etView, file);
        EXPECT_EQ(window->mmToAddr->height(), 51) << c.Name;
        EXPECT_EQ(window->mmCcAddr->height(), 51) << c.Name;
        EXPECT_TRUE(MemoText(window->mmToAddr) == to) << c.Name;
        window->ReplyBtnClick();
        window->tbSaveClick();
        auto written = WrittenMail(Drafts());
        ASSERT_EQ(written->ToItemsCount(), 1) << c.Name;
        EXPECT_TRUE(written->GetToItem(0) == c.ExpectedTo) << c.Name << ": " << written->GetToItem(0).size() << " characters";
        for (const QString& file : MailFiles(Drafts()))
            QFile::remove(file);
        window.reset();
    }
}
