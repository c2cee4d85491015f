// Send, Save, Reply and the contact picker of the mail window, and the address rules they use.
#include "NewEmailFixture.h"
#include "client/uMailCompose.h"
#include "client/fLinkMan.h"
#include "client/uEmailWindow.h"
#include "client/uLinkManFile.h"
#include "HostileHtml.h"
#include <QFile>

using namespace clienttest;

// IsValidAddress has a total length limit but no 30-character one. 242 'a' plus the 12 characters
// of "@example.com" make 254 and pass, while 243 make 255 and fail. A trailing dot, a second "@",
// a blank, a tab or a line break inside the text each make the address invalid.
TEST(MailComposeTest, AddressTest)
{
    // The name is kept as it stands, but the string holds 29 characters, so appending one "x"
    // gives the 30-character case and "x" on both sides gives 31.
    const QString thirty = QStringLiteral("abcdefghijklmnopqrst@exam.com"); // 29
    const struct {
        QString address;
        bool valid;
    } cases[] = {
        { thirty + "x", true },                                                // 30
        { "x" + thirty + "x", true },                                          // 31: no 30-character limit
        { QString(48, 'a') + "@example.com", true },                           // 60
        { QString(242, 'a') + "@example.com", true },                          // 254
        { QString(243, 'a') + "@example.com", false },                         // 255
        { "first.last@example.com", true },                                    // "." before "@"
        { "me@example.com", true },
        { "", false },
        { "me.example.com", false },                                           // no "@"
        { "me@example.com.", false },
        { "me@example", false },                                               // no "." after "@"
        { "me@", false },
        { "@example.com", false },                                             // nothing before "@"
        { "me@x@example.com", false },
        { "me@exa mple.com", false },
        { "a@example.com\nb@example.com", false },                             // two lines without ";"
        { "me@example.com\t", false },
    };
    // The address is printed with each failure so a wrong case can be found among the seventeen.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(MailComposeTest, SplitOnlyAtSemicolons)
{
    const struct {
        QString text;
        QStringList parts;
    } cases[] = {
        { "", {} },
        { "  \r\n ", {} },
        { ";", {} },
        { "a@x.com;;b@x.com;", { "a@x.com", "b@x.com" } },
        { " ; a@x.com ; ", { "a@x.com" } },
        { "a@x.com\r\nb@x.com", { "a@x.com\r\nb@x.com" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitAddresses(c.text), c.parts) << c.text.toStdString();
}

TEST_F(NewEmailTest, SendWritesTheMailIntoTheOutbox)
{
    auto window = Open(TfrmNewEmail::etNew);
    // Send writes "text/html" as the mail type whatever this field holds, while the type attribute
    // typed on the next line is written as it is.
    window->edtType->setText(QStringLiteral("ignored"));
    window->edtTypeAtt->setText(QStringLiteral("attr"));
    // The empty piece between the two semicolons and the one after the last are dropped, so
    // exactly two To items are written.
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com;;b@example.com;"));
    window->mmCcAddr->setPlainText(QStringLiteral("first.last@example.com"));
    // The blanks around the subject are kept in the written mail, unlike the From field, which is
    // trimmed.
    window->edtSubject->setText(QStringLiteral(" Grüße "));
    window->Web1->WriteHtml(QStringLiteral("<p>Body text</p>"));
    window->tbSendClick();
    // ASSERT stops the test here if Send refused or failed, since every later check reads the
    // written file.
    ASSERT_EQ(Messages, QStringList { "Create xml File success!You can find it in the outbox." });
    EXPECT_TRUE(window->HadSaved());
    const QStringList files = MailFiles(Outbox());
    ASSERT_EQ(files.size(), 1);
    // The file name is fourteen digits plus ".xml"; a second file in the same second must
    // therefore get a different name, which the end of the test checks.
    EXPECT_TRUE(QFileInfo(files[0]).fileName().contains(QRegularExpression("^\\d{14}\\.xml$")));
    auto mail = WrittenMail(Outbox());
    // A new mail is written with version "1.0", the value the new window shows;
    // ReplyToAnotherSender shows that a reply keeps the loaded mail's version instead.
    EXPECT_EQ(mail->Version(), "1.0");
    EXPECT_EQ(mail->Mailtype(), "text/html");
    EXPECT_EQ(mail->MailtypeAttribute(), "attr");
    EXPECT_EQ(mail->From(), Account); // an empty From takes the account name
    ASSERT_EQ(mail->ToItemsCount(), 2);
    EXPECT_EQ(mail->GetToItem(1), "b@example.com");
    EXPECT_EQ(mail->GetCcItem(0), "first.last@example.com");
    EXPECT_EQ(mail->Subject(), QStringLiteral(" Grüße "));
    const QString body = mail->Body().join('\n');
    // The whole page is written, so the body starts with the html element even though only a
    // paragraph was put in.
    EXPECT_TRUE(body.startsWith("<html")) << body.toStdString();
    EXPECT_TRUE(body.contains("Body text"));
    // The window stays open and editable; a second Send in the same second takes the next name.
    window->tbSendClick();
    // Two more sends give three files in all; because MailFiles sorts by name, the first file
    // staying at index 0 shows that the later names sort after it and the first file was not
    // overwritten.
    window->tbSendClick();
    const QStringList after = MailFiles(Outbox());
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], files[0]);
}

TEST_F(NewEmailTest, SendRefusals)
{
    const struct {
        QString from;
        QString to;
        QString cc;
        QString message;
    } cases[] = {
        { "Me@example.com", "a@example.com", "", "The from addressMe@example.com is different with the user setup EMail address me@example.com" },
        { " x ", "a@example.com", "", "The from address x  is different with the user setup EMail address me@example.com" },
        { "", "   ", "", "To Address can not be blank" },
        { "", ";", "", "To Address can not be blank" },
        { "", "a@example.com;bad", "", "Invalid Email Address: bad, Please check!" },
        { "", "a@example.com", "c@example.com\nd@example.com", "Invalid Email Address: c@example.com\nd@example.com, Please check!" },
        { "", "a@example.com", "c@example.com.", "Invalid Email Address: c@example.com., Please check!" },
    };
    // One window serves every case; each refusal must leave it unsaved and the Outbox empty, so
    // the next case starts from the same state.
    auto window = Open(TfrmNewEmail::etNew);
    for (const auto& c : cases) {
        Messages.clear();
        window->edtFrom->setText(c.from);
        window->mmToAddr->setPlainText(c.to);
        window->mmCcAddr->setPlainText(c.cc);
        window->tbSendClick();
        EXPECT_EQ(Messages, QStringList { c.message }) << c.to.toStdString();
        EXPECT_FALSE(window->HadSaved());
    }
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
    // The account name with blanks around it is taken, trimmed.
    Messages.clear();
    // Blanks around the account name are trimmed before the comparison, so this Send passes and
    // writes the bare account.
    window->edtFrom->setText("  " + Account + " ");
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com"));
    window->mmCcAddr->clear();
    window->tbSendClick();
    // The one message is the success note, as no case above wrote a file.
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(WrittenMail(Outbox())->From(), Account);
}

TEST_F(NewEmailTest, AnInvalidAccountNameIsRefusedWhenTyped)
{
    // The settings are rewritten before the window opens, so the window reads "account" as the
    // account name.
    Account = QStringLiteral("account");
    WriteSettings(QStringLiteral("Drafts/"));
    auto window = Open(TfrmNewEmail::etNew);
    window->edtFrom->setText(QStringLiteral("account"));
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com"));
    window->tbSendClick();
    // A typed From that equals the account name is still checked as an address, and "account" has
    // no "@".
    EXPECT_EQ(Messages, QStringList { "Invalid Email Address: account, Please check!" });
    // An empty From takes the account name untested.
    window->edtFrom->clear();
    window->tbSendClick();
    EXPECT_EQ(WrittenMail(Outbox())->From(), "account");
}

// The Outbox folder is removed after the window has opened, so the failure happens only when Send
// writes the file.
TEST_F(NewEmailTest, AMissingOutboxFolderIsReported)
{
    auto window = Open(TfrmNewEmail::etNew);
    ASSERT_TRUE(QDir(Outbox()).removeRecursively());
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com"));
    window->tbSendClick();
    ASSERT_EQ(Messages.size(), 1);
    // The error names the Outbox path, so the user can see which folder is missing.
    EXPECT_TRUE(Messages[0].contains(Outbox())) << Messages[0].toStdString();
    EXPECT_FALSE(window->HadSaved());
    // The failed write leaves no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Save does no address checks: the From is only trimmed, the typed mail type is kept, and the two
// invalid Cc pieces are still written as two items.
TEST_F(NewEmailTest, SaveWritesUncheckedIntoTheDrafts)
{
    auto window = Open(TfrmNewEmail::etNew);
    window->edtFrom->setText(QStringLiteral(" anything "));
    window->edtType->setText(QStringLiteral("my type"));
    window->mmCcAddr->setPlainText(QStringLiteral("bad;also bad"));
    window->tbSaveClick();
    ASSERT_EQ(Messages, QStringList { "Save xml file success! you can find it in the Draft box" });
    EXPECT_TRUE(window->HadSaved());
    auto mail = WrittenMail(Drafts());
    // The blanks are trimmed from the From text, but it is not compared with the account.
    EXPECT_EQ(mail->From(), "anything");
    EXPECT_EQ(mail->Mailtype(), "my type");
    EXPECT_EQ(mail->ToItemsCount(), 0);
    EXPECT_EQ(mail->CcItemsCount(), 2);
}

TEST_F(NewEmailTest, SaveWithoutADraftsSettingUsesTheClientsDraftsFolder)
{
    // An empty DraftsDir makes Save fall back to ProjectVar->DraftsDataDirectory, which SetUp
    // points at PostOfc/Drafts under the program folder.
    WriteSettings(QString());
    auto window = Open(TfrmNewEmail::etNew);
    window->tbSaveClick();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(MailFiles(ProjectVar->DraftsDataDirectory).size(), 1);
    // Nothing lands in the current working folder, so an empty setting is not used as a relative
    // path.
    EXPECT_TRUE(QDir::current().entryList({ QStringLiteral("2*.xml") }, QDir::Files).isEmpty());
}

TEST_F(NewEmailTest, ReplyToAnotherSender)
{
    // The sender has blanks around it, the mail has a Cc and an attachment, so the reply can be
    // seen to trim the sender and drop the rest.
    const QString file = WriteMail(QStringLiteral("in.xml"), QStringLiteral(" other@example.com "),
                                   { Account, QStringLiteral("x@example.com") }, { QStringLiteral("c@example.com") },
                                   { { QStringLiteral("a.txt"), "a" } });
    // The mail opens read-only; ReplyBtnClick switches the same window to etEdit instead of
    // opening a new one.
    auto window = Open(TfrmNewEmail::etView, file);
    window->ReplyBtnClick();
    EXPECT_EQ(window->windowTitle(), "Reply Email");
    EXPECT_EQ(window->FEmailType, TfrmNewEmail::etEdit);
    EXPECT_EQ(window->edtFrom->text(), Account);
    EXPECT_EQ(window->mmToAddr->toPlainText(), "other@example.com");
    EXPECT_EQ(window->mmCcAddr->toPlainText(), "");
    // A reply carries no attachments and clears Cc, and its subject is kept without any prefix.
    EXPECT_EQ(EntryCount(*window), 0);
    EXPECT_EQ(window->edtSubject->text(), QStringLiteral("Subject ü"));
    EXPECT_EQ(window->Web1->DesignMode(), "On");
    EXPECT_TRUE(window->tbSend->isEnabled());
    EXPECT_FALSE(window->ReplyBtn->isEnabled());
    window->tbSendClick();
    // HadSaved is asserted with the messages shown, so a refusal explains the failure.
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    auto mail = WrittenMail(Outbox());
    EXPECT_EQ(mail->Subject(), QStringLiteral("Subject ü"));
    // The reply keeps the loaded mail's version "2.0" rather than the "1.0" of a new mail.
    EXPECT_EQ(mail->Version(), "2.0");
    const QString body = mail->Body().join('\n');
    // The separator, a block with a top border, stands above the old body.
    const qsizetype rule = body.indexOf("border-top:solid #B5C4DF 1.0pt");
    ASSERT_GE(rule, 0) << body.toStdString();
    EXPECT_GT(body.indexOf("Hello"), rule);
}

// Reply then Send writes the mail's own text: an office-client list keeps its conditional marks as
// the markup they are (not as text), a long word stays whole, and nothing the view added for
// showing the page (its style, breaks in long words) reaches the mail.
TEST_F(NewEmailTest, SendAfterReplyWritesTheMailsOwnText)
{
    // The word is 37 characters of address plus "Xy7" repeated 1000 times, 3037 characters without
    // a break, long enough that the view would break it for display.
    const QString word = QStringLiteral("https://accounts.example.com/reset?t=") + QStringLiteral("Xy7").repeated(1000);
    // The word goes in as a last paragraph just before "</body>" of the office-client page.
    const QString body = hostilehtml::OfficeReply().replace(QLatin1String("</body>"), QStringLiteral("<p>%1</p></body>").arg(word));
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("office.xml"), QStringLiteral("other@example.com"), { Account }, {}, {}, body));
    window->ReplyBtnClick();
    window->tbSendClick();
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    const QString written = WrittenMail(Outbox())->Body().join('\n');
    EXPECT_TRUE(written.contains(word));
    // No zero-width space (U+200B) may reach the file; only the view adds such breaks for display.
    EXPECT_FALSE(written.contains(QChar(0x200B)));
    EXPECT_FALSE(written.contains(QLatin1String("overflow-wrap")));
    // A conditional mark escaped into text would start "&lt;![if"; the plain "[if !supportLists]"
    // must stay as markup.
    EXPECT_FALSE(written.contains(QLatin1String("&lt;![if"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QLatin1String("[if !supportLists]"))) << written.toStdString();
    EXPECT_EQ(hostilehtml::WordsInOrder(written, 6), 6);
    // The reply separator stands above the first word of the quoted office body.
    EXPECT_LT(written.indexOf(QLatin1String("border-top:solid #B5C4DF")), written.indexOf(hostilehtml::Word(0)));
}

// A subject longer than a line edit takes (32,767 characters) is shown as far as the edit takes
// it; Reply and Send carry it whole, as long as it is not edited.
TEST_F(NewEmailTest, ReplyAndSendCarryALongSubjectWhole)
{
    QString subject;
    // The loop appends numbered words until the text reaches 100,000 characters, about three times
    // the 32,767 a line edit takes.
    for (int k = 0; subject.size() < 100000; ++k)
        subject += QStringLiteral("word%1 ü ").arg(k);
    // The mail is built directly because WriteMail always writes the same short subject.
    TEMXmlParser doc;
    doc.SetFrom(QStringLiteral("other@example.com"));
    doc.SetToItem(0, Account);
    doc.SetSubject(subject);
    doc.Body() << QStringLiteral("<p>Hello</p>");
    const QString file = Program.Folder() + QStringLiteral("long.xml");
    doc.SaveToFile(file);

    auto window = Open(TfrmNewEmail::etView, file);
    // The edit holds only the start of the subject, so the check is a prefix test, not an
    // equality.
    EXPECT_TRUE(subject.startsWith(window->edtSubject->text()));
    window->ReplyBtnClick();
    window->tbSendClick();
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    EXPECT_EQ(WrittenMail(Outbox())->Subject(), subject);
    // Sent again after the send (the window's mail is now the one written): still whole.
    window->tbSaveClick();
    // LastMail reads the newest draft, since the Drafts folder gains a file with each Save in this
    // test.
    EXPECT_EQ(LastMail(Drafts())->Subject(), subject);

    // An edited subject is the text of the edit.
    window->edtSubject->setText(QStringLiteral("Re: short"));
    window->tbSaveClick();
    EXPECT_EQ(LastMail(Drafts())->Subject(), QStringLiteral("Re: short"));
}

TEST_F(NewEmailTest, ReplyToOnesOwnMailKeepsTheRecipients)
{
    // When the sender is the account itself, the reply goes to the old recipients joined with ";"
    // instead of back to the sender.
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("own.xml"), Account, { QStringLiteral("a@example.com"), QStringLiteral("b@example.com") }, {}));
    window->ReplyBtnClick();
    EXPECT_EQ(window->mmToAddr->toPlainText(), "a@example.com;b@example.com");
}

// The picker hook records each contact file it is asked about, so an empty PickedFiles shows the
// picker was never reached.
TEST_F(NewEmailTest, ThePickerOnlyInAReply)
{
    Picked = QStringLiteral("p@example.com;q@example.com;");
    auto fresh = Open(TfrmNewEmail::etNew);
    fresh->Label3Click();
    // A new mail does not open the picker, and neither does a mail only being viewed (two lines
    // below).
    EXPECT_TRUE(PickedFiles.isEmpty());
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("p.xml"), QStringLiteral("o@example.com"), { Account }, {}));
    window->Label3Click();
    EXPECT_TRUE(PickedFiles.isEmpty());
    window->ReplyBtnClick();
    window->mmCcAddr->setPlainText(QStringLiteral("old@example.com"));
    window->Label3Click();
    // The picker is given the contact file at data/PostOfc/LinkMan/LinkMan.xml under the program
    // folder.
    ASSERT_EQ(PickedFiles, QStringList { Program.Folder() + "data/PostOfc/LinkMan/LinkMan.xml" });
    EXPECT_EQ(window->mmCcAddr->toPlainText(), Picked);
    // Nothing chosen leaves the field as it was.
    Picked.clear();
    window->Label4Click();
    window->ToLabelClick();
    EXPECT_EQ(window->mmToAddr->toPlainText(), "o@example.com");
    // The two clicks with an empty answer still call the picker, making three calls, but neither
    // Bcc nor To changes.
    EXPECT_EQ(PickedFiles.size(), 3);
}

TEST_F(NewEmailTest, ThePickerOverARealAndAMissingContactFile)
{
    // The real picker from before SetUp is restored, so the contact list form itself is built and
    // shown through the modal runner below.
    NewEmailHooks().PickAddresses = Previous.PickAddresses; // the contact list's own picker
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("p.xml"), QStringLiteral("o@example.com"), { Account }, {}));
    window->ReplyBtnClick();
    window->mmCcAddr->setPlainText(QStringLiteral("old@example.com"));
    QList<QDialog*> shown;
    // The runner stands in for running the dialog modally: it records the dialog, adds every
    // contact, confirms with BitBtn1 and returns at once. The cast relies on the picker being the
    // only dialog run here.
    const TClientModalRunner previous = SetClientModalRunner([&shown](QDialog* dialog) {
        shown << dialog;
        auto* picker = static_cast<TlinkManForm*>(dialog);
        picker->AddAllBtnClick();
        picker->BitBtn1Click();
        return 0;
    });
    // No contact file: an empty picker, the field stays.
    window->Label3Click();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(window->mmCcAddr->toPlainText(), "old@example.com");
    // Two contacts with an email address each; the picked text lists them, each followed by ";".
    testsupport::writeFile(LinkManFileName(), "<LinkMan><attribute id=\"PH260101\"><firstname>Ann</firstname><lastname>Berg</lastname>"
                                              "<emailaddr>ann@example.com</emailaddr></attribute><attribute id=\"PH260101\"><firstname>Bo</firstname>"
                                              "<lastname>Lind</lastname><emailaddr>bo@example.com</emailaddr></attribute></LinkMan>");
    window->Label3Click();
    EXPECT_EQ(window->mmCcAddr->toPlainText(), "ann@example.com;bo@example.com;");
    // A contact file that cannot be read: its error is shown, the field stays.
    testsupport::writeFile(LinkManFileName(), "<LinkMan><attribute>");
    window->Label4Click();
    // The count stays at two after the third click: a contact file that fails to read shows its
    // error as a message instead of the picker.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(window->mmBccAddr->toPlainText(), "");
    // The modal runner is global and is restored by hand; the checks above are EXPECTs, so this
    // line is always reached.
    SetClientModalRunner(previous);
}

TEST_F(NewEmailTest, TheMainWindowsFactoryOpensTheWindowModally)
{
    const QString file = WriteMail(QStringLiteral("f.xml"), QStringLiteral("o@example.com"), { Account }, {});
    QStringList seen;
    // The runner shows the window and waits for its start itself, because it replaces the modal
    // run that would otherwise show it.
    const TClientModalRunner previous = SetClientModalRunner([&seen](QDialog* dialog) {
        auto* window = qobject_cast<TfrmNewEmail*>(dialog);
        EXPECT_NE(window, nullptr);
        if (!window)
            return 0;
        window->show();
        EXPECT_TRUE(testsupport::waitUntil([window] { return window->Started(); }));
        seen << QString::number(window->FEmailType) + "|" + window->FXmlFullFileName + "|" + window->edtFrom->text();
        return 0;
    });
    ShowEmailWindow(nullptr, file);
    ShowEmailWindow(nullptr, QString());
    SetClientModalRunner(previous);
    // With a file the window opens as type 2 (etView) with the file's sender; without one it opens
    // as type 0 (etNew) with an empty From.
    EXPECT_EQ(seen, QStringList({ "2|" + file + "|o@example.com", "0||" }));
    // Settings that cannot be read: the window is not made, the error is shown.
    testsupport::writeFile(TPelvorOpt::SettingsFileName(), "[Outbox]\nOutBoxDir=/proc/no/such/folder/\n");
    ShowEmailWindow(nullptr, file);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(seen.size(), 2);
}
