// The mail view with mails that froze the window, crashed it or took gigabytes: opening one
// returns at once, the window goes on answering while the engine works, and the mail ends shown,
// as a page or as its text alone, with all its text in order. A renderer that dies, or a page
// stopped at its time limit, leaves the view ready for the next mail. The test runner gives each
// case a time limit (TIMEOUT) of its own.
#include "HostileHtml.h"
#include "client/uMailHtmlView.h"
#include "client/uMailTextOnly.h"
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <csignal>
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

// Words around what makes a mail hostile, so that the text before and after it can be checked.
QString Around(const QString& hostile) { return Word(0) + QLatin1Char(' ') + hostile + QLatin1Char(' ') + Word(1); }

bool Settled(const TMailHtmlView& view) { return view.IsSettled(); }

class HostileMailViewTest : public ::testing::TestWithParam<THostileMail> {};

} // namespace

TEST_P(HostileMailViewTest, IsShownWithAllItsTextAndTheWindowAnswers)
{
    const THostileMail& mail = GetParam();
    const QString html = mail.Html();
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    // A timer of the window's thread: it must go on ticking while the engine works.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    view.WriteHtml(html);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(view); }, 30000));
    EXPECT_GT(ticks, 0);
    const std::optional<QString> text = view.ReadPageText();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(WordsInOrder(*text, mail.Words), mail.Words) << (view.State() == TMailHtmlView::TPageState::Shown ? "page" : "text");
    // What Send would write of it is what the view was given, or the engine's page of it.
    if (view.State() == TMailHtmlView::TPageState::TextOnly)
        EXPECT_EQ(view.ReadPageHtml(), html);
}

INSTANTIATE_TEST_SUITE_P(
    Mails, HostileMailViewTest,
    ::testing::Values(
        // Laid out by the rich-text view in time doubling with each table, or past its stack.
        THostileMail { "TwentyFiveNestedTables", [] { return NestedTables(25); }, 25 },
        THostileMail { "ThreeThousandNestedTables", [] { return NestedTables(3000); }, 3000 },
        THostileMail { "TwentyThousandNestedDivs", [] { return NestedDivs(20000); }, 20000 },
        THostileMail { "TenThousandNestedLists", [] { return NestedLists(10000); }, 10000 },
        THostileMail { "AMegabyteWithoutABreak", [] { return Around(QStringLiteral("x").repeated(1024 * 1024)); }, 2 },
        THostileMail { "AMegabyteOfCombiningMarks", [] { return Around(CombiningRun(1024 * 1024)); }, 2 },
        THostileMail { "StrayCellsNestedAsSiblings", [] { return StrayCells(20); }, 20 },
        THostileMail { "HugeColspans", [] { return Around(HugeColspans(200)); }, 2 },
        THostileMail { "ThirtyTwoThousandNestedTitles", [] { return Around(NestedTitles(32000)); }, 1 },
        THostileMail { "DescendantRulesOverDeepChains", [] { return DescendantRules(1000, 100, 99); }, 100 },
        THostileMail { "FiveThousandFontFamilies", [] { return ManyFontFamilies(5000); }, 5000 },
        THostileMail { "ManyStyleRulesForManyElements", [] { return ManyStyleRules(20000); }, 20000 },
        THostileMail { "ATagWithAHundredThousandAttributes", [] { return Around(ManyAttributes(100000)); }, 2 },
        THostileMail { "DivsInAScript", [] { return MarkupIn(QStringLiteral("script"), QStringLiteral("<div>").repeated(40000)); }, 2 },
        THostileMail { "TagsBeforeManyBlanks", [] { return Around(TagsBeforeManyBlanks(125000)); }, 1 },
        THostileMail { "TallImages", [] { return Around(QStringLiteral("<img src=\"a.png\" width=\"1\" height=\"20000\">x<br>").repeated(500)); }, 2 },
        THostileMail { "EndTagsMatchingNoneOfManyOpenElements", [] { return Around(UnmatchedEndTags(100000)); }, 2 }),
    [](const ::testing::TestParamInfo<THostileMail>& info) { return std::string(info.param.Name); });

// A page past its time limit is deleted with its renderer's work, and the view shows the next mail
// as a page again.
TEST(HostileMailViewStopTest, APageStoppedAtItsLimitLeavesTheViewReady)
{
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    TMailHtmlView::SetPageTimeLimit(300);
    view.WriteHtml(Around(CombiningRun(1024 * 1024)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(view); }, 20000));
    EXPECT_EQ(view.State(), TMailHtmlView::TPageState::TextOnly);
    EXPECT_EQ(WordsInOrder(view.ReadPageText().value_or(QString()), 2), 2);
    TMailHtmlView::SetPageTimeLimit(30000);
    view.WriteHtml(QStringLiteral("<p>w0 <b>w1</b></p>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(view); }, 35000));
    EXPECT_EQ(view.State(), TMailHtmlView::TPageState::Shown);
    EXPECT_EQ(view.ReadPageText().value_or(QString()).trimmed(), "w0 w1");
    TMailHtmlView::SetPageTimeLimit(TMailHtmlView::DefaultPageTimeLimitMs);
}

// A renderer that is killed gives way to the mail's text; what Send writes is what was given.
TEST(HostileMailViewStopTest, ARendererThatDiesGivesWayToTheText)
{
    TMailHtmlView view;
    view.resize(790, 420);
    view.show();
    TMailHtmlView::SetPageTimeLimit(30000);
    const QString html = QStringLiteral("<p>w0</p><p><b>w1</b></p>");
    view.WriteHtml(html);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(view); }, 35000));
    ASSERT_EQ(view.State(), TMailHtmlView::TPageState::Shown);
    auto* web = view.findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    const qint64 pid = web->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.State() == TMailHtmlView::TPageState::TextOnly; }, 10000));
    EXPECT_EQ(WordsInOrder(view.ReadPageText().value_or(QString()), 2), 2);
    EXPECT_EQ(view.ReadPageHtml(), html);
    TMailHtmlView::SetPageTimeLimit(TMailHtmlView::DefaultPageTimeLimitMs);
}

// The text of a page: blocks on lines of their own, blanks folded, references decoded, what no
// reader sees left out, and a tag cut off at the end shows nothing.
TEST(MailTextOfHtmlTest, GivesWhatAReaderSees)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<p>a  b\r\n c</p><p>d</p>", "a b c\nd" },
        { "x<br>y<br/><br>z", "x\ny\n\nz" },
        { "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc" },
        { "&lt;b&gt; &amp;amp; &#65;&#x42; &nbsp;&copy; &bogus; & x", "<b> &amp; AB \u00A0\u00A9 &bogus; & x" },
        { "<head><title>T</title><style>p{}</style><script>if(a<b)x()</script></head><body>v</body>", "v" },
        { "<!-- <p>hidden</p> -->a<![if !supportLists]>1.<![endif]>b<?pi x?>c", "a1.bc" },
        { "<pre>  two\n  lines</pre>", "  two\n  lines" },
        { "<pre>a\r\nb\rc</pre>", "a\nb\nc" },
        { "<textarea><b>kept</b></textarea>", "<b>kept</b>" },
        { "<a title='x > y' href=\"a>b\">link</a>", "link" },
        { "a < b and c<3", "a < b and c<3" },
        { "text<div class=\"never closed", "text" },
        { "<plaintext><p>rest", "<p>rest" },
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(MailTextOfHtml(QString::fromUtf8(html)), QString::fromUtf8(text)) << html;
}

// Lines past the limit are broken at a blank near their end, else at the limit, never inside a
// surrogate pair; the text is otherwise kept character for character.
TEST(MailTextOfHtmlTest, LinesAreBounded)
{
    EXPECT_EQ(WithBoundedLines(u"short\nlines", 10), "short\nlines");
    EXPECT_EQ(WithBoundedLines(u"aaaaaaaaaaaaaaaa bbbbcc", 20), "aaaaaaaaaaaaaaaa\nbbbbcc");
    EXPECT_EQ(WithBoundedLines(u"abcdefghijklmnopqrstuvwxy", 10), "abcdefghij\nklmnopqrst\nuvwxy");
    const QString emoji = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(8); // 17 UTF-16 units
    const QString bounded = WithBoundedLines(emoji, 10);
    for (const QString& line : bounded.split(QLatin1Char('\n'))) {
        EXPECT_LE(line.size(), 10);
        EXPECT_FALSE(line.isEmpty() || line.front().isLowSurrogate() || line.back().isHighSurrogate()) << line.size();
    }
    EXPECT_EQ(QString(bounded).remove(QLatin1Char('\n')), emoji);
}
