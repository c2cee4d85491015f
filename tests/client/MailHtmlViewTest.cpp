// The mail view on the browser engine: ordinary mail shown as its sender made it, nothing of a
// mail fetched, opened or run, the page's tooltip as plain text, design mode, and the page's HTML
// read back without what the view added. Pages that the engine cannot finish are the hostile
// view test's.
#include "HostileHtml.h"
#include "client/uMailHtmlView.h"
#include <QApplication>
#include <QMenu>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace hostilehtml;

namespace {

// Time enough for any page of these tests on a loaded machine: the tests check what is shown,
// never how fast.
constexpr int PatientLimitMs = 60000;

class MailHtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TMailHtmlView::SetPageTimeLimit(PatientLimitMs);
        View.resize(700, 500);
        View.show();
    }
    void TearDown() override { TMailHtmlView::SetPageTimeLimit(TMailHtmlView::DefaultPageTimeLimitMs); }

    // Shows html and waits until the engine has finished it.
    void Show(const QString& html)
    {
        View.WriteHtml(html);
        ASSERT_TRUE(QTest::qWaitFor([this] { return View.IsSettled(); }, PatientLimitMs + 5000));
        ASSERT_EQ(View.State(), TMailHtmlView::TPageState::Shown);
    }
    QVariant Ask(const QString& script)
    {
        const std::optional<QVariant> value = View.AskPage(script);
        EXPECT_TRUE(value.has_value()) << script.toStdString();
        return value.value_or(QVariant());
    }
    QString Text() { return View.ReadPageText().value_or(QStringLiteral("<no answer>")); }

    TMailHtmlView View;
};

} // namespace

// Office-client lists show their numbers without the conditional marks around them, and every
// word of the reply is there.
TEST_F(MailHtmlViewTest, AnOfficeReplyShowsItsListsWithoutMarks)
{
    Show(OfficeReply());
    const QString text = Text();
    EXPECT_FALSE(text.contains(QLatin1String("[if"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("endif"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("1."))) << text.toStdString();
    EXPECT_EQ(WordsInOrder(text, 6), 6) << text.toStdString();
}

// Newsletters keep every table, every word, and the white text of their buttons.
TEST_F(MailHtmlViewTest, NewslettersKeepEveryTable)
{
    struct TCase {
        const char* Name;
        QString Html;
        int Words;
    };
    const QString newsletter = Newsletter(70000);
    const TCase cases[] = {
        { "digest of 40 boxes", Digest(40), DigestWords(40) },
        { "digest of 120 boxes", Digest(120), DigestWords(120) },
        { "newsletter of 70 KB", newsletter, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(c.Html);
        const int tables = c.Html.count(QLatin1String("<table"));
        EXPECT_EQ(Ask(QStringLiteral("document.querySelectorAll('table').length")).toInt(), tables);
        if (c.Words > 0)
            EXPECT_EQ(WordsInOrder(Text(), c.Words), c.Words);
        if (c.Html.contains(QLatin1String("class=\"btn\"")))
            EXPECT_EQ(Ask(QStringLiteral("getComputedStyle(document.querySelector('.btn a')).color")).toString(), "rgb(255, 255, 255)");
    }
}

// A long link wraps inside the window, in a paragraph and in a table's cell alike; a long mail
// keeps its formats.
TEST_F(MailHtmlViewTest, LongLinksWrapAndLongMailsKeepTheirFormats)
{
    const QString link = QStringLiteral("https://accounts.example.com/reset?token=") + QStringLiteral("Ab3").repeated(50);
    for (const QString& html : { QStringLiteral("<p>Reset: <a href=\"%1\">%1</a></p>").arg(link),
                                 QStringLiteral("<table><tr><td>Reset: <a href=\"%1\">%1</a></td></tr></table>").arg(link) }) {
        Show(html);
        EXPECT_LE(Ask(QStringLiteral("document.documentElement.scrollWidth")).toInt(),
                  Ask(QStringLiteral("document.documentElement.clientWidth")).toInt())
            << html.left(40).toStdString();
    }
    Show(LongParagraphs(9000));
    EXPECT_EQ(Ask(QStringLiteral("document.querySelectorAll('p b').length")).toInt(), 9000);
    EXPECT_EQ(Ask(QStringLiteral("document.querySelectorAll('a').length")).toInt(), 9000);
}

// Nothing of a mail reaches the network or a file: images, style sheets, fonts, frames, objects,
// a refresh, a form and a link all point at a listener that must hear nothing; the mail's own
// scripts do not run; a click on a link leaves the page where it is.
TEST_F(MailHtmlViewTest, NothingLeavesAndNothingRuns)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString at = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    const QString html = QStringLiteral(
        "<html><head><meta http-equiv=\"refresh\" content=\"0;url=%1/refresh\"><link rel=\"stylesheet\" href=\"%1/s.css\">"
        "<link rel=\"prefetch\" href=\"%1/p\"><style>@import url(%1/i.css);@font-face{font-family:F;src:url(%1/f.woff)}"
        "body{background:url(%1/bg.png);font-family:F}</style><script src=\"%1/s.js\"></script></head><body>"
        "<a id=\"big\" href=\"%1/link\" style=\"display:block;height:200px;background:#eee\">w0</a>"
        "<a href=\"%1/new\" target=\"_blank\" style=\"display:block;height:100px\">w1</a>"
        "<img src=\"%1/a.png\" alt=\"w2\"><img src=\"file:///etc/hostname\"><iframe src=\"%1/frame\"></iframe>"
        "<iframe src=\"file:///etc/passwd\"></iframe><object data=\"%1/o\"></object><video src=\"%1/v.mp4\" autoplay></video>"
        "<form action=\"%1/form\"><input type=\"file\" name=\"f\"><input type=\"submit\" value=\"go\"></form>"
        "<script>document.body.insertAdjacentText('beforeend','SCRIPTRAN');location='%1/script';</script>"
        "<p>w3</p></body></html>")
                             .arg(at);
    Show(html);
    const QString url = Ask(QStringLiteral("location.href")).toString();
    EXPECT_TRUE(url.startsWith(QLatin1String("tarnwick-mail:"))) << url.toStdString();
    // A click on each link, and on the submit button.
    QWidget* page = View.PageWidget();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(30, 100));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(30, 250));
    QTest::qWait(1000);
    EXPECT_EQ(Ask(QStringLiteral("location.href")).toString(), url);
    EXPECT_EQ(View.State(), TMailHtmlView::TPageState::Shown);
    const QString text = Text();
    EXPECT_FALSE(text.contains(QLatin1String("SCRIPTRAN")));
    EXPECT_EQ(WordsInOrder(text, 2), 2) << text.toStdString();
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_FALSE(listener.waitForNewConnection(300));
    EXPECT_GE(View.RefusedRequests(), 3);
}

// The page's tooltip is shown as its text: escaped, and cut to a tooltip's length.
TEST_F(MailHtmlViewTest, ATooltipOfThePageIsPlainText)
{
    const QString title = QStringLiteral("<b>bold</b><img src=\"/dev/zero\">") + QStringLiteral("t").repeated(200000);
    Show(QStringLiteral("<div title=\"%1\" style=\"height:400px;background:#eef\">hover here</div>").arg(title.toHtmlEscaped()));
    auto* web = View.findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    QWidget* page = View.PageWidget();
    // The engine hands the tooltip over once the pointer rests on the element.
    const bool hovered = QTest::qWaitFor(
        [&] {
            QTest::mouseMove(page, QPoint(50 + QRandomGenerator::global()->bounded(5), 50));
            return !web->toolTip().isEmpty();
        },
        20000);
    ASSERT_TRUE(hovered);
    const QString shown = web->toolTip();
    EXPECT_TRUE(shown.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt;&lt;img src=&quot;/dev/zero&quot;&gt;"))) << shown.left(200).toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("<b>")));
    EXPECT_FALSE(shown.contains(QLatin1String("<img")));
    EXPECT_LT(shown.size(), 2000);
}

// The context menu holds copying and, while editing, editing entries; nothing that saves, opens
// or navigates.
TEST_F(MailHtmlViewTest, TheContextMenuOnlyCopiesAndEdits)
{
    auto* web = View.findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    for (const QString mode : { QStringLiteral("off"), QStringLiteral("On") }) {
        View.SetDesignMode(mode);
        Show(QStringLiteral("<p><a href=\"https://example.com/\">link</a> <img src=\"a.png\" alt=\"img\"></p>"));
        QStringList entries;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    entries << action->text();
                menu->close();
            }
        });
        watch.start(20);
        // A right click on the page: the engine asks the view for its menu.
        QTest::mouseClick(View.PageWidget(), Qt::RightButton, {}, QPoint(20, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !entries.isEmpty(); }, 10000));
        const QStringList expected = mode == QLatin1String("On") ? QStringList { web->page()->action(QWebEnginePage::Undo)->text(),
                                                                                 web->page()->action(QWebEnginePage::Redo)->text(),
                                                                                 web->page()->action(QWebEnginePage::Cut)->text(),
                                                                                 web->page()->action(QWebEnginePage::Copy)->text(),
                                                                                 web->page()->action(QWebEnginePage::Paste)->text(),
                                                                                 web->page()->action(QWebEnginePage::SelectAll)->text() }
                                                                 : QStringList { web->page()->action(QWebEnginePage::Copy)->text(),
                                                                                 web->page()->action(QWebEnginePage::SelectAll)->text() };
        EXPECT_EQ(entries, expected) << mode.toStdString();
    }
}

// Design mode "On" makes the page editable, also a page loaded after the mode was set; "off" makes
// it read-only. What is typed is in the HTML read back, and the view's own style is not.
TEST_F(MailHtmlViewTest, DesignModeAndThePageReadBack)
{
    View.SetDesignMode(QStringLiteral("On"));
    Show(QStringLiteral("<p id=\"p\">Hello</p>"));
    EXPECT_EQ(Ask(QStringLiteral("document.designMode")).toString(), "on");
    View.setFocus();
    Ask(QStringLiteral("var r=document.createRange();r.selectNodeContents(document.getElementById('p'));r.collapse(false);"
                       "var s=getSelection();s.removeAllRanges();s.addRange(r);0"));
    QTest::keyClicks(View.PageWidget(), QStringLiteral(" typed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text().contains(QLatin1String("typed")); }, 10000)) << Text().toStdString();
    const std::optional<QString> html = View.ReadPageHtml();
    ASSERT_TRUE(html.has_value());
    EXPECT_TRUE(html->startsWith(QLatin1String("<html>"))) << html->toStdString();
    EXPECT_TRUE(html->contains(QLatin1String("Hello typed"))) << html->toStdString();
    EXPECT_FALSE(html->contains(QLatin1String("<style"))) << html->toStdString();
    EXPECT_FALSE(html->contains(QLatin1String("overflow-wrap"))) << html->toStdString();
    // The page itself keeps the view's style.
    EXPECT_EQ(Ask(QStringLiteral("document.querySelectorAll('style').length")).toInt(), 1);

    View.SetDesignMode(QStringLiteral("off"));
    EXPECT_EQ(Ask(QStringLiteral("document.designMode")).toString(), "off");
    QTest::keyClicks(View.PageWidget(), QStringLiteral("more"));
    QTest::qWait(300);
    EXPECT_FALSE(Text().contains(QLatin1String("more")));
}

// A page the engine shows whose mail declares another charset keeps the text it was given.
TEST_F(MailHtmlViewTest, TheTextIsReadAsGivenWhateverTheMailDeclares)
{
    Show(QStringLiteral("<html><head><meta charset=\"windows-1252\"></head><body><p dir=\"rtl\">Grüße – مرحبا</p></body></html>"));
    EXPECT_EQ(Text().trimmed(), QStringLiteral("Grüße – مرحبا"));
    // Right-to-left text stands at the right edge.
    EXPECT_LT(Ask(QStringLiteral("(function(){var r=document.createRange();r.selectNodeContents(document.querySelector('p'));"
                                 "return document.documentElement.clientWidth-r.getBoundingClientRect().right;})()"))
                  .toDouble(),
              20.0);
}
