// The mail view showing mails that froze it, crashed it, or would make the HTML parser hang:
// each is shown, laid out to its end and painted, with all its text in order. The test runner
// gives each case a time limit (TIMEOUT) far above what it takes now and below what it took.
#include "HostileHtml.h"
#include "client/uHtmlCrowdedTags.h"
#include "client/uMailHtmlView.h"
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <functional>
#include <gtest/gtest.h>

using namespace hostilehtml;

namespace {

struct THostileMail {
    const char* Name;
    std::function<QString()> Html;
    int Words; // the numbered words it holds
};

void PrintTo(const THostileMail& mail, std::ostream* os) { *os << mail.Name; }

// Shows html as the mail window does, lays the whole page out, paints it, and answers its text.
QString Show(const QString& html)
{
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    view.WriteHtml(html);
    QTextDocument* page = view.document();
    page->documentLayout()->blockBoundingRect(page->lastBlock());
    view.viewport()->grab();
    return view.toPlainText();
}

// Words around what makes a mail hostile, so that the text before and after it can be checked.
QString Around(const QString& hostile) { return Word(0) + QLatin1Char(' ') + hostile + QLatin1Char(' ') + Word(1); }

class HostileMailViewTest : public ::testing::TestWithParam<THostileMail> {};

} // namespace

TEST_P(HostileMailViewTest, IsShownWithAllItsText)
{
    const THostileMail& mail = GetParam();
    EXPECT_EQ(WordsInOrder(Show(mail.Html()), mail.Words), mail.Words);
}

INSTANTIATE_TEST_SUITE_P(
    Mails, HostileMailViewTest,
    ::testing::Values(
        // Laid out in time doubling with each table (over 90 s).
        THostileMail { "TwentyFiveNestedTables", [] { return NestedTables(25); }, 25 },
        // The layout's recursion overflowed the stack.
        THostileMail { "ThreeThousandNestedTables", [] { return NestedTables(3000); }, 3000 },
        // The text document walks all open elements for each new one (17 s).
        THostileMail { "TwentyThousandNestedDivs", [] { return NestedDivs(20000); }, 20000 },
        THostileMail { "TenThousandNestedLists", [] { return NestedLists(10000); }, 10000 },
        // Each line searched the rest of the word for a break (minutes).
        THostileMail { "AMegabyteWithoutABreak", [] { return Around(QStringLiteral("x").repeated(1024 * 1024)); }, 2 },
        // A column for each spanned cell in every row (some 40 s).
        THostileMail { "ThousandsOfWideSpans", [] { return Around(QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=\"1000\">x</td></tr>").repeated(3000) + QStringLiteral("</table>")); }, 2 },
        // Pages past the layout's height limit: it looped for ever.
        THostileMail { "TallImages", [] { return Around(QStringLiteral("<img src=\"a.png\" width=\"1\" height=\"20000\">x<br>").repeated(500)); }, 2 },
        THostileMail { "TallMarginsFromAStyleSheet", [] { return QStringLiteral("<style>p{margin-top:20000px}</style>") + Around(QStringLiteral("<p>x</p>").repeated(500)); }, 2 },
        THostileMail { "TallLines", [] { return Around(QStringLiteral("<p style=\"line-height:20000px\">x</p>").repeated(500)); }, 2 },
        // Every style rule is matched with every element (18 s for 20,000 of each).
        THostileMail { "ManyStyleRulesForManyElements", [] { return ManyStyleRules(20000); }, 20000 },
        // The parser compares each attribute with all before it (minutes).
        THostileMail { "ATagWithAHundredThousandAttributes", [] { return Around(ManyAttributes(100000)); }, 2 },
        // Markup in a script or a style sheet reached the view unbounded (20 s for 40,000 divs).
        THostileMail { "DivsInAScript", [] { return MarkupIn(QStringLiteral("script"), QStringLiteral("<div>").repeated(40000)); }, 2 },
        THostileMail { "DivsInAStyleSheet", [] { return MarkupIn(QStringLiteral("style"), QStringLiteral("<div>").repeated(40000)); }, 2 },
        // Tags read again from every "<" to the same far end (18 s for 500 KB of blanks; 22 s for
        // 2.6 MB of values).
        THostileMail { "TagsBeforeManyBlanks", [] { return Around(TagsBeforeManyBlanks(125000)); }, 2 },
        THostileMail { "TagsInUnquotedValues", [] { return Around(TagsInUnquotedValues(25000)); }, 2 },
        // Cells inside a block of a cell, which the view moves up to the row: a grid of 50 rows
        // times 5,000 columns that no bound had counted (16 s for 50 KB).
        THostileMail { "CellsInABlockOfACell", [] {
            QString cells;
            for (int i = 0; i < 5000; ++i)
                cells += QStringLiteral("<td>%1</td>").arg(Word(i));
            QString rows;
            for (int i = 5000; i < 5049; ++i)
                rows += QStringLiteral("<tr><td>%1</td></tr>").arg(Word(i));
            return QStringLiteral("<table><tr><td><div>") + cells + QStringLiteral("</div></td></tr>") + rows + QStringLiteral("</table>");
        }, 5049 },
        // The parser searches all open elements for an end tag that matches none (minutes).
        THostileMail { "EndTagsMatchingNoneOfManyOpenElements", [] { return Around(UnmatchedEndTags(100000)); }, 2 }),
    [](const ::testing::TestParamInfo<THostileMail>& info) { return std::string(info.param.Name); });

TEST(HostileMailViewTest, CrowdedTagsInsideOneAnotherAreFoundInLinearTime)
{
    // Every "<b" starts a tag to read, and each would be read to the far end (no blank, no ">"):
    // the scan stops reading plainly and keeps where each piece ends.
    QByteArray html = "<a x='" + QByteArray("<b").repeated(200000) + "'>";
    EXPECT_EQ(EscapeCrowdedTags(html, 100), html);
    // The k-th "<b" from the end has k names after it.
    html = "<a" + QByteArray(" <b c").repeated(200000) + ">";
    EXPECT_EQ(EscapeCrowdedTags(html, 100).count("&lt;"), 200001 - 100);
    // Each tag read over the same blanks, or over the same unquoted value, to the one ">"; with
    // more names after them than the limit, every tag is crowded.
    const QByteArray blanks = TagsBeforeManyBlanks(200000).toUtf8();
    EXPECT_EQ(EscapeCrowdedTags(blanks, 100), blanks);
    const QByteArray blanksThenNames = blanks.chopped(1) + QByteArray(" n").repeated(101) + ">";
    EXPECT_EQ(EscapeCrowdedTags(blanksThenNames, 100).count("&lt;"), 200000);
    const QByteArray values = TagsInUnquotedValues(20000).toUtf8();
    EXPECT_EQ(EscapeCrowdedTags(values, 100), values);
    // The last value is the first of those names.
    const QByteArray valuesThenNames = values.chopped(1) + QByteArray(" n").repeated(101) + ">";
    EXPECT_EQ(EscapeCrowdedTags(valuesThenNames, 100).count("&lt;"), 20000);
    // With no "<" there is no tag.
    const QByteArray noTags = TagsInUnquotedValues(20000, QChar(0x2039)).toUtf8();
    EXPECT_EQ(EscapeCrowdedTags(noTags, 100), noTags);
}
