// The mail window's modes, fields, sizes and closing, on real mail files.
#include "NewEmailFixture.h"
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTcpServer>

using namespace clienttest;

namespace {

// The address fields recompute their height on key release, and setPlainText sends no key events,
// so the tests send a release with no key after changing the text.
void KeyUp(QWidget* widget)
{
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

} // namespace

TEST_F(NewEmailTest, ViewShowsTheMailReadOnly)
{
    const QString file = WriteMail(QStringLiteral("view.xml"), QStringLiteral("other@example.com"),
                                   { QStringLiteral("a@example.com"), QStringLiteral("b@example.com") }, { QStringLiteral("c@example.com") },
                                   { { QStringLiteral("report.PDF"), "pdf" }, { QStringLiteral("data.bin"), "bin" } },
                                   QStringLiteral("\r\n  <html><body><p>Hello</p></body></html>  \r\n"));
    // The body was written with a line break and blanks around it, and the page must still show
    // "Hello".
    auto window = Open(TfrmNewEmail::etView, file);
    EXPECT_EQ(window->windowTitle(), "View Email");
    EXPECT_EQ(window->edtVersion->text(), "2.0");
    EXPECT_EQ(window->edtType->text(), "text/html");
    EXPECT_EQ(window->edtTypeAtt->text(), "attr");
    EXPECT_EQ(window->edtFrom->text(), "other@example.com");
    EXPECT_EQ(window->mmToAddr->toPlainText(), "a@example.com;b@example.com");
    EXPECT_EQ(window->mmCcAddr->toPlainText(), "c@example.com");
    EXPECT_EQ(window->mmBccAddr->toPlainText(), "");
    EXPECT_EQ(window->edtSubject->text(), QStringLiteral("Subject ü"));
    EXPECT_TRUE(window->Web1->ReadPageText().value_or(QString()).contains("Hello"));
    // DesignMode and the page's own document.designMode are both checked; note that "off" here is
    // lower case while an editable window reports "On".
    EXPECT_EQ(window->Web1->DesignMode(), "off");
    EXPECT_EQ(window->Web1->AskPage(QStringLiteral("document.designMode")), QVariant(QStringLiteral("off")));
    EXPECT_TRUE(window->edtFrom->isReadOnly());
    EXPECT_TRUE(window->mmToAddr->isReadOnly());
    EXPECT_FALSE(window->tbSend->isEnabled());
    EXPECT_FALSE(window->tbSave->isEnabled());
    EXPECT_FALSE(window->btAttachments->isEnabled());
    EXPECT_TRUE(window->ReplyBtn->isEnabled());
    EXPECT_TRUE(window->mmOpen->isEnabled());
    EXPECT_TRUE(window->mmSave->isEnabled());
    // Deleting or cancelling attachments is off in view mode, while opening and saving them stays
    // on.
    EXPECT_FALSE(window->mmDel->isEnabled());
    EXPECT_FALSE(window->mmCancel->isEnabled());
    ASSERT_EQ(Captions(*window), QStringList({ "report.PDF", "data.bin" }));
    EXPECT_EQ(EntryData(*window, 0, TAttachmentEntries::ImageIndexRole), 0); // the built-in image for a PDF
    EXPECT_EQ(EntryData(*window, 1, TAttachmentEntries::ImageIndexRole), -1); // none
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(NewEmailTest, OneItemUnchangedAndNoItemsOneEmptyLine)
{
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("one.xml"), QStringLiteral("x@example.com"), { QStringLiteral("a@example.com") }, {}));
    EXPECT_EQ(window->mmToAddr->toPlainText(), "a@example.com");
    // No Cc items leaves one empty line, so the field has the one-line height of 21.
    EXPECT_EQ(window->mmCcAddr->blockCount(), 1);
    EXPECT_EQ(window->mmCcAddr->height(), 21);
}

TEST_F(NewEmailTest, UnparsableOrMissingFileGivesAnEmptyWindow)
{
    // The file is cut off inside its elements, so it cannot be parsed; a missing file is tried in
    // the same loop.
    Program.Write(QStringLiteral("broken.xml"), "<mail><version>2.0</version><message><from>a@b.c</from>");
    for (const QString& file : { Program.Folder() + QStringLiteral("broken.xml"), Program.Folder() + QStringLiteral("missing.xml") }) {
        auto window = Open(TfrmNewEmail::etView, file);
        EXPECT_EQ(window->edtVersion->text(), "") << file.toStdString();
        EXPECT_EQ(window->edtFrom->text(), "");
        EXPECT_EQ(EntryCount(*window), 0);
        // Neither file shows a message, and Reply stays available on the empty window.
        EXPECT_TRUE(window->ReplyBtn->isEnabled());
    }
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(NewEmailTest, NewMailIsEditableAndClosesWithoutAQuestion)
{
    auto window = Open(TfrmNewEmail::etNew);
    // A new mail shows the same title as a viewed one, and its version field starts at "1.0".
    EXPECT_EQ(window->windowTitle(), "View Email");
    EXPECT_EQ(window->edtVersion->text(), "1.0");
    // The Save caption is padded with eight blanks on each side, and the check matches that text
    // exactly.
    EXPECT_EQ(window->tbSave->text(), "        Save        ");
    EXPECT_TRUE(window->tbSend->isEnabled());
    EXPECT_TRUE(window->tbSave->isEnabled());
    EXPECT_TRUE(window->btAttachments->isEnabled());
    EXPECT_FALSE(window->ReplyBtn->isEnabled());
    EXPECT_TRUE(window->mmDel->isEnabled());
    EXPECT_EQ(window->Web1->DesignMode(), "On");
    EXPECT_EQ(window->Web1->AskPage(QStringLiteral("document.designMode")), QVariant(QStringLiteral("on")));
    EXPECT_FALSE(window->edtSubject->isReadOnly());
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // An unchanged new mail closes without a question, unlike a reply (see
    // ReplyAsksBeforeClosingUntilSent).
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(NewEmailTest, ActivationDisablesTheCommandsUntilTheStart)
{
    // A 60-second delay keeps the start from happening during the test; TearDown puts the delay
    // back to 1000.
    TfrmNewEmail::SetStartDelay(60000);
    TfrmNewEmail window(nullptr);
    window.FEmailType = TfrmNewEmail::etNew;
    window.show();
    // One pass of the event loop delivers the show and activation, but not the delayed start.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.Started());
    EXPECT_FALSE(window.tbSend->isEnabled());
    EXPECT_FALSE(window.tbSave->isEnabled());
    EXPECT_FALSE(window.ReplyBtn->isEnabled());
}

// The same Return press goes to both fields: To swallows it and stays one line, while Cc gains a
// second line.
TEST_F(NewEmailTest, EnterAddsNoLineInToButDoesInCc)
{
    auto window = Open(TfrmNewEmail::etNew);
    for (QPlainTextEdit* memo : { window->mmToAddr, window->mmCcAddr }) {
        memo->setPlainText(QStringLiteral("a@example.com"));
        memo->moveCursor(QTextCursor::End);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(memo, &press);
    }
    EXPECT_EQ(window->mmToAddr->blockCount(), 1);
    EXPECT_EQ(window->mmCcAddr->blockCount(), 2);
}

// Each line adds 21 pixels up to three lines (21, 42, 63), four or more lines give a fixed 51 with
// a scroll bar, and from two lines up the bar is always on. Going back to one line shrinks the
// field and turns the bar off again.
TEST_F(NewEmailTest, AddressFieldHeightsByLines)
{
    auto window = Open(TfrmNewEmail::etNew);
    const struct {
        int lines;
        int height;
        Qt::ScrollBarPolicy bar;
    } cases[] = { { 1, 21, Qt::ScrollBarAlwaysOff }, { 2, 42, Qt::ScrollBarAlwaysOn }, { 3, 63, Qt::ScrollBarAlwaysOn },
                  { 4, 51, Qt::ScrollBarAlwaysOn }, { 6, 51, Qt::ScrollBarAlwaysOn }, { 1, 21, Qt::ScrollBarAlwaysOff } };
    for (const auto& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("a%1@example.com").arg(i);
        window->mmBccAddr->setPlainText(lines.join('\n'));
        KeyUp(window->mmBccAddr);
        EXPECT_EQ(window->mmBccAddr->height(), c.height) << c.lines;
        EXPECT_EQ(window->mmBccAddr->verticalScrollBarPolicy(), c.bar) << c.lines;
    }
    // One long line counts with the rows it wraps into; a wider window takes fewer rows.
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("recipient.number%1@example.com").arg(i, 2, 10, QLatin1Char('0'));
    window->mmCcAddr->setPlainText(many.join(';'));
    KeyUp(window->mmCcAddr);
    EXPECT_EQ(window->mmCcAddr->blockCount(), 1);
    // The twelve addresses form one line that wraps into several rows, so the field takes its
    // fixed 51 pixels.
    EXPECT_EQ(window->mmCcAddr->height(), 51);
    window->mmCcAddr->setPlainText(many.mid(0, 4).join(';'));
    KeyUp(window->mmCcAddr);
    const int narrow = window->mmCcAddr->height();
    EXPECT_GT(narrow, 21);
    // Only the resize follows, with no key release, so the new height comes from the resize
    // itself.
    window->resize(window->width() + 400, window->height());
    EXPECT_LT(window->mmCcAddr->height(), narrow);
    // The header follows: the subject row lies below the grown field.
    EXPECT_GT(window->edtSubject->y(), window->mmBccAddr->y() + window->mmBccAddr->height());
}

TEST_F(NewEmailTest, ResizeKeepsFieldsFlushRight)
{
    auto window = Open(TfrmNewEmail::etNew);
    window->resize(window->width() + 200, window->height());
    // Processing events lets the resize reach the layout before the positions are read.
    QCoreApplication::processEvents();
    // Each field starts at x 70 and leaves 90 pixels of the frame width uncovered; the attachment
    // list is 80 pixels narrower still.
    const int w = window->frameGeometry().width() - 90;
    for (QWidget* field : std::initializer_list<QWidget*> { window->edtFrom, window->mmToAddr, window->mmCcAddr, window->mmBccAddr, window->edtSubject }) {
        EXPECT_EQ(field->x(), 70) << field->objectName().toStdString();
        EXPECT_EQ(field->width(), w) << field->objectName().toStdString();
    }
    EXPECT_EQ(window->lvAttachments->width(), w - 80);
    EXPECT_EQ(window->btAttachments->geometry().right(), window->edtFrom->geometry().right());
}

TEST_F(NewEmailTest, ReplyAsksBeforeClosingUntilSent)
{
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("r.xml"), QStringLiteral("other@example.com"), { Account }, {}));
    window->ReplyBtnClick();
    // Answers is empty, so the question is answered No and the close is refused.
    EXPECT_FALSE(window->close()); // answered No
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(Questions, QStringList { "the Email is Editing, Sure you want to Exit without Save or Send?" });
    window->tbSendClick();
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    // After a successful Send the window closes without asking again, so Questions still holds one
    // entry.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(Questions.size(), 1);
    // Yes closes a reply that was not sent.
    auto second = Open(TfrmNewEmail::etView, Program.Folder() + QStringLiteral("r.xml"));
    second->ReplyBtnClick();
    Answers << true;
    EXPECT_TRUE(second->close());
}

TEST_F(NewEmailTest, NoOutsideResourceIsRead)
{
    // The listener stands for an outside server; any request from the page would reach it as a
    // connection.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // The page asks for a stylesheet, local files through a path and a file URL, a remote image
    // and a link opening in a new window, all aimed at local places.
    const QString body = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"http://127.0.0.1:%1/s.css\"></head><body>"
                                        "<img src=\"/dev/zero\"><img src=\"file:///dev/zero\"><img src=\"http://127.0.0.1:%1/a.png\">"
                                        "<a href=\"http://127.0.0.1:%1/\" target=\"_blank\">link</a></body></html>")
                             .arg(listener.serverPort());
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("img.xml"), QStringLiteral("x@example.com"), { Account }, {}, {}, body));
    EXPECT_TRUE(window->Web1->ReadPageText().value_or(QString()).contains("link"));
    window->ReplyBtnClick(); // the reply shows the old body again, editable
    EXPECT_TRUE(window->Web1->ReadPageText().value_or(QString()).contains("link"));
    // At least two of these requests are counted as refused by the view.
    EXPECT_GE(window->Web1->RefusedRequests(), 2);
    // Waiting 200 ms for a connection that must not come shows that no request reached the
    // listener.
    EXPECT_FALSE(listener.waitForNewConnection(200));
}
