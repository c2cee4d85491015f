// The mail window and the real program Pelvor together: a mail composed with a UTF-8 subject, a
// large binary file and a PDF-named file goes out through the outbox over TLS, comes back into the
// inbox, is viewed with its attachments opened and saved byte for byte, and is answered with them
// again. Pelvor's attachment folder is set as a relative one, from Pelvor's own folder.
#include "ReceiverTestContext.h"
#include "TestSupport.h"
#include "client/fNewEmail.h"
#include "client/uClientBoxes.h"
#include "client/uMailHtmlView.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include <QDir>
#include <QFile>
#include <QListView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

// The fixture owns a temporary folder that holds a copy of Pelvor, its settings and its mail
// folders. It also replaces message boxes, file dialogs and document opening with lists that the
// test fills and reads.
class ComposerE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        Servers = testsupport::mailServers();
        if (!Servers.available)
            GTEST_SKIP() << "the local test mail servers are not running (scripts/test starts them)";
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(testsupport::copyBuiltProgram(QStringLiteral("processor/pelvor"), Path("pelvor")));
        Address = Servers.uniqueAddress(QStringLiteral("composer"));
        // The inbox account and the sender are the same unique address, so what goes out comes
        // back to this test's own inbox. SMTP and POP3 both use TLS here, and IdleSecs=1 keeps
        // Pelvor's cycles short.
        writeFile(Path("Pelvor.ini"),
                  QStringLiteral("[DispatchMode]\r\nDispatchMode=2\r\n[Connection]\r\nIdleSecs=1\r\nSMTPHost=%1\r\nSMTPPort=%2\r\n"
                                 "POP3Host=%1\r\nPOP3Port=%3\r\n[Inbox]\r\nInboxDir=%4\r\nAccountName=%5\r\nPassword=%6\r\nEMailAddr=%5\r\n"
                                 "SMTPSSL=1\r\nPOP3SSL=1\r\n[Outbox]\r\nOutBoxDir=%7\r\n[Drafts]\r\nDraftsDir=%8\r\n[AttFiles]\r\nAttFilesDir=%9\r\n")
                      .arg(Servers.host)
                      .arg(Servers.smtpPort)
                      .arg(Servers.pop3Port)
                      .arg(Inbox(), Address, TPelvorOpt::Encrypt(Servers.password), Path("Outbox/"), Path("Drafts/"), QStringLiteral("AttFiles/"))
                      .toUtf8());
        // The folders must exist before Pelvor starts.
        for (const char* folder : { "Inbox", "Outbox", "Drafts", "AttFiles" })
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
        // Points the window's settings at the same folder that holds Pelvor.ini.
        TPelvorOpt::SetSettingsFolder(Dir.path() + QLatin1Char('/'));
        // Records the text of each message box in Messages and answers No, so no dialog waits for
        // a user. The handler it replaces is kept for TearDown.
        PreviousBox = SetClientMessageBox([this](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            Messages << text;
            return QMessageBox::No;
        });
        PreviousHooks = NewEmailHooks();
        // Each file dialog takes the next queued path. An empty queue gives an empty string.
        NewEmailHooks().OpenFileName = [this](QWidget*) { return ToAttach.isEmpty() ? QString() : ToAttach.takeFirst(); };
        NewEmailHooks().SaveFileName = [this](QWidget*, const QString&) { return SaveAs.isEmpty() ? QString() : SaveAs.takeFirst(); };
        // Documents the window would open are only recorded.
        NewEmailHooks().OpenDocument = [this](const QString& path) { Opened << path; };
        // TearDown puts the delay back to 1000.
        TfrmNewEmail::SetStartDelay(0);
    }
    void TearDown() override
    {
        StopPelvor();
        // After a skip, SetUp never saved PreviousBox or PreviousHooks. Restoring them then would
        // install default-built ones, so TearDown returns here.
        if (!Servers.available)
            return;
        SetClientMessageBox(PreviousBox);
        NewEmailHooks() = PreviousHooks;
        TfrmNewEmail::SetStartDelay(1000);
        TPelvorOpt::SetSettingsFolder(QString());
    }

    QString Path(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
    QString Path(const char* name) const { return Path(QString::fromUtf8(name)); }
    QString Inbox() const { return Path("Inbox/"); }
    // Only *.xml files, sorted by name. The test takes the last name as the reply.
    QStringList InboxFiles() const { return QDir(Inbox()).entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name); }

    // The window has no parent, and the caller owns it through the unique_ptr. The mail type and
    // file are set before show(). If Started() never comes, the failure is recorded but the window
    // is still returned.
    std::unique_ptr<TfrmNewEmail> Open(TfrmNewEmail::TEmailType type, const QString& file = QString())
    {
        auto window = std::make_unique<TfrmNewEmail>(nullptr);
        window->FEmailType = type;
        window->FXmlFullFileName = file;
        window->show();
        EXPECT_TRUE(waitUntil([&] { return window->Started(); }));
        return window;
    }

    // Runs Pelvor ("1": the cycle starts at once) until the inbox holds count mail files.
    void DeliverUntilInboxHolds(int count)
    {
        // The override lasts until this function returns. Pelvor is killed before then, at
        // StopPelvor below.
        const TCertFileOverride trustTestCA(Servers.caFile); // the child inherits it
        FPelvor = std::make_unique<QProcess>();
        FPelvor->setProgram(Path("pelvor"));
        FPelvor->setArguments({ QStringLiteral("1") });
        FPelvor->setWorkingDirectory(Dir.path());
        FPelvor->start();
        ASSERT_TRUE(FPelvor->waitForStarted());
        // Waits up to 60 s and prints Pelvor's logs on a timeout. Each delivery then kills the
        // process, so every call runs a fresh Pelvor.
        EXPECT_TRUE(waitUntil([&] { return InboxFiles().size() >= count; }, 60000)) << LogText().toStdString();
        StopPelvor();
    }
    void StopPelvor()
    {
        // Kills only a running process and waits up to 5 s. The reset makes a second call do
        // nothing.
        if (FPelvor && FPelvor->state() != QProcess::NotRunning) {
            FPelvor->kill();
            FPelvor->waitForFinished(5000);
        }
        FPelvor.reset();
    }
    QString LogText() const
    {
        QString text;
        // Pelvor's working folder is Dir, so its Logs folder lands there.
        for (const QString& name : QDir(Path("Logs")).entryList(QDir::Files))
            text += QString::fromUtf8(readFile(Path("Logs/") + name));
        return text;
    }

    // Opens every entry of the window's list and saves it to a file of its own; gives the bytes
    // saved in order, each checked against the bytes of the file the desktop got.
    QList<QByteArray> OpenAndSaveEach(TfrmNewEmail& window, const QString& tag)
    {
        QList<QByteArray> saved;
        for (int i = 0; i < window.AttachmentEntries()->rowCount(); ++i) {
            // Clearing first leaves only row i selected, whatever the previous round selected.
            window.lvAttachments->clearSelection();
            window.lvAttachments->setCurrentIndex(window.AttachmentEntries()->index(i));
            Opened.clear();
            window.OpenAttachment();
            EXPECT_EQ(Opened.size(), 1) << Messages.join('|').toStdString();
            const QString target = Path(QStringLiteral("saved-%1-%2").arg(tag).arg(i));
            SaveAs << target;
            Messages.clear();
            window.mmSaveClick();
            EXPECT_EQ(Messages, QStringList { "Save Attchment File Success!" });
            saved << readFile(target);
            // If nothing was opened, the EXPECT above has already reported it. Otherwise the
            // opened file must hold the same bytes as the saved one.
            EXPECT_TRUE(Opened.isEmpty() || readFile(Opened[0]) == saved.last()) << "entry " << i;
        }
        return saved;
    }

    testsupport::MailServers Servers;
    QTemporaryDir Dir;
    QString Address;
    QStringList Messages;
    // Paths handed to the open-file dialog in order.
    QStringList ToAttach;
    // Paths handed to the save dialog in order.
    QStringList SaveAs;
    // Paths the window tried to open as documents.
    QStringList Opened;
    TClientMessageBox PreviousBox;
    TNewEmailHooks PreviousHooks;
    std::unique_ptr<QProcess> FPelvor;
};

TEST_F(ComposerE2e, ComposedMailGoesOutComesBackAndIsAnsweredByteForByte)
{
    // 5 MiB filled from seed 7, so every run has the same bytes: 5242880 / 4 = 1310720 words. The
    // leading NUL and the appended "  \r\n" make the file start with a zero byte and end in spaces
    // and CRLF, 5242884 bytes in all.
    QByteArray binary(5 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(binary.data()), binary.size() / 4);
    binary[0] = '\0';
    binary.append("  \r\n");
    // The PDF header and trailer wrap testsupport::allByteValues(1000).
    const QByteArray pdf = "%PDF-1.4\n" + testsupport::allByteValues(1000) + "\n%%EOF\n";
    writeFile(Path("local/big.bin"), binary);
    writeFile(Path("local/Report Q1.PDF"), pdf);
    const QList<QByteArray> originals { binary, pdf };
    // The subject mixes accented Latin, CJK and a symbol.
    const QString subject = QStringLiteral("Grüße – 月报 ✓");

    auto compose = Open(TfrmNewEmail::etNew);
    ToAttach << Path("local/big.bin") << Path("local/Report Q1.PDF");
    // Each click takes one queued path, so big.bin comes first and the PDF second. The viewer's
    // captions are checked in that order.
    compose->btAttachmentsClick();
    compose->btAttachmentsClick();
    compose->mmToAddr->setPlainText(Address);
    compose->edtSubject->setText(subject);
    compose->Web1->WriteHtml(QStringLiteral("<p>Hello <b>there</b></p>"));
    compose->tbSendClick();
    // This message text is the only sign that the mail was written to the outbox.
    ASSERT_EQ(Messages, QStringList { "Create xml File success!You can find it in the outbox." });
    compose.reset();

    // One run sends from the outbox and fetches into the inbox.
    DeliverUntilInboxHolds(1);
    ASSERT_EQ(InboxFiles().size(), 1);
    const QString received = Inbox() + InboxFiles().first();
    auto view = Open(TfrmNewEmail::etView, received);
    EXPECT_EQ(view->edtSubject->text(), subject);
    EXPECT_EQ(view->edtFrom->text(), Address);
    ASSERT_EQ(view->AttachmentEntries()->rowCount(), 2);
    EXPECT_EQ(view->AttachmentEntries()->Caption(0), "big.bin");
    EXPECT_EQ(view->AttachmentEntries()->Caption(1), "Report Q1.PDF");
    EXPECT_TRUE(OpenAndSaveEach(*view, "received") == originals);

    // A reply starts with no attachments. After Cancel the test expects both back, and sending
    // then carries them again.
    view->ReplyBtnClick();
    EXPECT_EQ(view->AttachmentEntries()->rowCount(), 0);
    view->mmCancelClick();
    ASSERT_EQ(view->AttachmentEntries()->rowCount(), 2);
    Messages.clear();
    view->tbSendClick();
    ASSERT_EQ(Messages, QStringList { "Create xml File success!You can find it in the outbox." });
    view.reset();

    // The first mail stays in the inbox, so the count to wait for is two.
    DeliverUntilInboxHolds(2);
    ASSERT_EQ(InboxFiles().size(), 2);
    // The reply is taken to be the last file by name, and its subject is expected unchanged.
    auto reply = Open(TfrmNewEmail::etView, Inbox() + InboxFiles().last());
    EXPECT_EQ(reply->edtSubject->text(), subject);
    EXPECT_TRUE(OpenAndSaveEach(*reply, "reply") == originals);
}

} // namespace
