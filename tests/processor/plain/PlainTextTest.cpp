// Markup from a mail, a log or a file name in the library's and Pelvor's message boxes, labels
// and tool tips: each shows it exactly as it stands, and at once.
#include "MarkupTexts.h"
#include "platform/uSysUtils.h"
#include "processor/ZViewFil.h"
#include "processor/fMain.h"
#include "processor/uElidedLabel.h"
#include "processor/uGlobal.h"
#include "util/Zothrtns.h"
#include "util/uPlainText.h"
#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <memory>

using namespace testsupport;

namespace {

class PlainText : public ::testing::TestWithParam<TMarkupText> {
protected:
    QTemporaryDir Temp;
    // Pelvor's main window, whose settings form fails with the text.
    std::unique_ptr<TfrmMain> MainWindow(const QString& text)
    {
        TMainWindowParts parts;
        parts.ReadSettings = [this](TPelvorOpt& o) { o.SetLogFilePath(Temp.path() + QLatin1Char('/')); };
        parts.ShowSettingsForm = [text](QWidget*) { throw Exception(text); };
        return std::make_unique<TfrmMain>(std::move(parts));
    }
};

} // namespace

// Every box made through the one routine, a box that reads nothing and one that asks alike.
TEST_P(PlainText, TheBoxRoutineShowsTheTextAsItStands)
{
    const QString text = GetParam().Text;
    const std::unique_ptr<QMessageBox> made(NewPlainMessageBox(QMessageBox::Critical, QStringLiteral("Title"), text));
    EXPECT_EQ(made->textFormat(), Qt::PlainText);
    EXPECT_EQ(made->text(), text);
    EXPECT_EQ(made->windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(made->standardButtons(), QMessageBox::Ok);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    const TShownBox asked = ShownBox([&] {
        answer = ShowPlainMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("Title"), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    });
    ASSERT_TRUE(asked.Shown);
    EXPECT_EQ(asked.Format, Qt::PlainText);
    EXPECT_EQ(asked.Text, text);
    EXPECT_NE(answer, QMessageBox::NoButton);
}

// The boxes of the library and of Pelvor and its viewer, each with what it says around the text.
TEST_P(PlainText, PelvorsBoxesShowTheTextAsItStands)
{
    const QString text = GetParam().Text;
    const QString missing = Temp.path() + QStringLiteral("/missing/") + text;
    std::unique_ptr<TfrmMain> main = MainWindow(text);
    const struct {
        const char* Name;
        std::function<void()> Show;
        QString Expected;
    } paths[] = {
        { "a question", [&] { ConfirmYesNo(text); }, text },
        { "a file to view that is missing", [&] { ViewTextFile(missing, QStringLiteral("Log")); },
          QStringLiteral("file to view: ") + missing + QStringLiteral(" does not exist") },
        { "the error of the settings form", [&] { main->findChild<QAction*>(QStringLiteral("actSettings"))->trigger(); }, text },
        { "an error of the engine", [&] { main->ShowError(text); }, text },
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.Name);
        const TShownBox box = ShownBox(path.Show);
        ASSERT_TRUE(box.Shown);
        EXPECT_EQ(box.Format, Qt::PlainText);
        EXPECT_EQ(box.Text, path.Expected);
    }
    // Shown by the start-up, which shows it only on a screen.
    const std::unique_ptr<QMessageBox> iniMissing(TPelvorApp::MakeIniFileMissingBox(text));
    EXPECT_EQ(iniMissing->textFormat(), Qt::PlainText);
    EXPECT_TRUE(iniMissing->text().contains(text));
}

// The status labels of Pelvor's window, the viewer's headings and the file browser's name labels:
// the text and, when it is cut, the tool tip with the whole text.
TEST_P(PlainText, PelvorsLabelsAndTheirToolTipsShowTheTextAsItStands)
{
    const QString text = GetParam().Text;
    std::unique_ptr<TfrmMain> main = MainWindow(text);
    main->resize(300, 300);
    main->show();
    main->ShowStatus(text, text, 0);
    auto* action = main->findChild<TElidedLabel*>(QStringLiteral("lblStatAction"));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(waitUntil([&] { return action->text() == text; }));
    EXPECT_EQ(action->textFormat(), Qt::PlainText);
    main->grab();

    TElidedLabel narrow;
    narrow.resize(40, 20);
    narrow.show();
    narrow.SetText(QStringLiteral("Cut ") + text);
    ASSERT_TRUE(narrow.IsElided());
    EXPECT_EQ(narrow.textFormat(), Qt::PlainText);
    EXPECT_EQ(shownToolTip(narrow.toolTip()), QStringLiteral("Cut ") + text);
    narrow.grab();
}

INSTANTIATE_TEST_SUITE_P(Markup, PlainText, ::testing::ValuesIn(MarkupTexts()),
                         [](const ::testing::TestParamInfo<TMarkupText>& info) { return std::string(info.param.Name); });

// A tool tip shows its text exactly: markup, runs of spaces, tabs, line breaks of every kind and
// entities stay as they are; an empty text gives no tip.
TEST(PlainToolTip, ShowsTheTextExactly)
{
    const struct {
        QString Text;
        QString Shown;
    } cases[] = {
        { QStringLiteral("<table><tr><td>").repeated(25), QStringLiteral("<table><tr><td>").repeated(25) },
        { QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("<img src=\"/dev/zero\">") },
        { QStringLiteral("  two  spaces\tand a tab "), QStringLiteral("  two  spaces\tand a tab ") },
        { QStringLiteral("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd") },
        { QStringLiteral("&lt;b&gt; &amp; <b>"), QStringLiteral("&lt;b&gt; &amp; <b>") },
        { QStringLiteral("plain"), QStringLiteral("plain") },
    };
    for (const auto& c : cases) {
        const QString tip = PlainToolTip(c.Text);
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << "a tip Qt reads as HTML, the same way whatever the text";
        EXPECT_EQ(shownToolTip(tip), c.Shown);
    }
    EXPECT_EQ(PlainToolTip(QString()), QString());
}

// A label made plain shows each text it is given as it stands.
TEST(PlainLabel, ShowsTheTextAsItStands)
{
    QLabel label;
    ShowAsPlainText(&label);
    for (const TMarkupText& markup : MarkupTexts()) {
        label.setText(markup.Text);
        label.show();
        label.grab();
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), markup.Text);
    }
}
