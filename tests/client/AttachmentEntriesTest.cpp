// Each entry of the mail window's attachment list stands for its own attachment for its whole
// life: whatever names the other entries have, whichever of them are deleted, across Reply,
// Cancel and Send, it opens, saves and sends its own bytes.
#include "NewEmailFixture.h"

using namespace clienttest;

namespace {

// An attachment of the mail viewed. "{P}" in the name stands for the case's folder; Local, when
// set, is written at that path first (a file of this machine).
struct TMixedAttachment {
    QString Filename;
    QByteArray Data;
    QByteArray Local = QByteArray();
};

struct TMixedCase {
    const char* Name;
    QList<TMixedAttachment> Mail;
    // Files of the case's folder added after Reply and Cancel: path and bytes.
    QList<std::pair<QString, QByteArray>> Added;
    // Rows deleted in turn after Reply and Cancel, then brought back by a second Cancel.
    QList<int> DeletedThenCancelled;
    // Rows deleted in turn before the first Send, and the bytes of the entries left.
    QList<int> DeletedBeforeSend;
    QList<QByteArray> FirstSend;
    // Rows deleted in turn after the first Send and a Cancel (the list of the mail sent), and the
    // bytes of the entries left.
    QList<int> DeletedAfterSend;
    QList<QByteArray> SecondSend;
};

class AttachmentEntriesTest : public NewEmailTest {
protected:
    void Delete(TfrmNewEmail& window, const QList<int>& rows)
    {
        for (const int row : rows) {
            Select(window, row);
            window.mmDelClick();
        }
    }

    // Every entry opens and saves its own bytes, and Send writes them in the order of the list.
    void ExpectEntries(TfrmNewEmail& window, const QList<QByteArray>& expected, const QString& stage)
    {
        SCOPED_TRACE(stage.toStdString());
        ASSERT_EQ(EntryCount(window), expected.size()) << Captions(window).join('|').toStdString();
        for (int row = 0; row < expected.size(); ++row) {
            SCOPED_TRACE(row);
            Select(window, row);
            const qsizetype opened = Opened.size();
            window.OpenAttachment();
            ASSERT_EQ(Opened.size(), opened + 1) << Messages.join('|').toStdString();
            EXPECT_EQ(testsupport::readFile(Opened.last()), expected[row]);
            const QString target = Program.Folder() + QStringLiteral("saved-%1-%2").arg(++FSaved).arg(row);
            SaveNames << target;
            window.mmSaveClick();
            EXPECT_EQ(testsupport::readFile(target), expected[row]);
        }
        const qsizetype written = MailFiles(Outbox()).size();
        window.tbSendClick();
        ASSERT_EQ(MailFiles(Outbox()).size(), written + 1) << Messages.join('|').toStdString();
        auto mail = LastMail(Outbox());
        ASSERT_EQ(mail->AttachmentCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(Decoded(*mail, i), expected[i]) << "sent attachment " << i;
    }

    int FSaved = 0;
};

} // namespace

TEST_F(AttachmentEntriesTest, TheSameBareNameTwiceKeepsTheEntryLeft)
{
    // The first deleted: the second opens and goes out, not the first.
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("C:\\one\\a.bin"), "FIRST" },
                                                        { QStringLiteral("C:\\two\\a.bin"), "SECOND" } }));
    window->ReplyBtnClick();
    window->mmCancelClick();
    Select(*window, 0);
    window->mmDelClick();
    ASSERT_EQ(Captions(*window), QStringList { "a.bin" });
    Select(*window, 0);
    window->OpenAttachment();
    ASSERT_EQ(Opened.size(), 1) << Messages.join('|').toStdString();
    EXPECT_EQ(testsupport::readFile(Opened[0]), "SECOND");
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 1);
    EXPECT_EQ(mail->GetAttachment(0)->Filename(), Outbox() + "a.bin");
    EXPECT_EQ(Decoded(*mail, 0), "SECOND");
}

TEST_F(AttachmentEntriesTest, AnEntryOfTheMailBesideALocalFileOfItsName)
{
    const QString local = Program.Folder() + "sub/x.txt";
    testsupport::writeFile(local, "LOCAL A");
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { local, "STORED A" }, { QStringLiteral("C:\\w\\x.txt"), "STORED B" } }));
    ASSERT_EQ(Captions(*window), QStringList({ "x.txt", "x.txt" }));
    Select(*window, 1);
    window->OpenAttachment();
    ASSERT_EQ(Opened.size(), 1) << Messages.join('|').toStdString();
    EXPECT_EQ(testsupport::readFile(Opened[0]), "STORED B");
    window->ReplyBtnClick();
    window->mmCancelClick();
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 2);
    EXPECT_EQ(Decoded(*mail, 0), "STORED A");
    EXPECT_EQ(mail->GetAttachment(1)->Filename(), Outbox() + "x.txt");
    EXPECT_EQ(Decoded(*mail, 1), "STORED B");
}

TEST_F(AttachmentEntriesTest, MixedEntriesOpenSaveAndSendTheirOwnBytes)
{
    const QList<TMixedCase> cases {
        { "two of one name, the first deleted",
          { { "C:\\one\\a.bin", "FIRST" }, { "C:\\two\\a.bin", "SECOND" } }, {}, {}, { 0 }, { "SECOND" }, {}, { "SECOND" } },
        { "two of one name, the second deleted",
          { { "C:\\one\\a.bin", "FIRST" }, { "C:\\two\\a.bin", "SECOND" } }, {}, {}, { 1 }, { "FIRST" }, {}, { "FIRST" } },
        { "three of one name, the middle one deleted, then the first",
          { { "a/x.txt", "1" }, { "b/x.txt", "2" }, { "x.txt", "3" } }, {}, {}, { 1 }, { "1", "3" }, { 0 }, { "3" } },
        { "a local file, an entry of the mail and an added file of one name",
          { { "{P}in/a.bin", "", "LOCAL" }, { "C:\\x\\a.bin", "MAIL" }, { "b.bin", "B" } },
          { { "added/a.bin", "ADDED" } }, { 0, 0 }, { 1 }, { "LOCAL", "B", "ADDED" }, { 0 }, { "B", "ADDED" } },
        { "two local files of one name and the mail's entry of it",
          { { "{P}one/r.txt", "", "R1" }, { "{P}two/r.txt", "", "R2" }, { "r.txt", "R3" } },
          {}, { 2 }, { 0 }, { "R2", "R3" }, { 1 }, { "R2" } },
        { "different names, a local file deleted",
          { { "p.pdf", "P" }, { "q.txt", "Q" }, { "{P}r.txt", "", "R" } }, { { "s.txt", "S" } }, {}, { 2 }, { "P", "Q", "S" },
          { 0, 1 }, { "Q" } },
        { "one name with the same bytes twice and other bytes once",
          { { "x.bin", "SAME" }, { "y/x.bin", "SAME" }, { "z\\x.bin", "OTHER" } }, {}, {}, { 0 }, { "SAME", "OTHER" }, { 1 }, { "SAME" } },
    };
    int n = 0;
    for (const TMixedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = Program.Folder() + QStringLiteral("case%1/").arg(++n);
        QList<TTestAttachment> attachments;
        for (const TMixedAttachment& a : c.Mail) {
            const QString name = QString(a.Filename).replace(QStringLiteral("{P}"), folder);
            if (!a.Local.isNull())
                testsupport::writeFile(name, a.Local);
            attachments << TTestAttachment { name, a.Data };
        }
        auto window = Open(TfrmNewEmail::etView,
                           WriteMail(QStringLiteral("m%1.xml").arg(n), QStringLiteral("o@example.com"), { Account }, {}, attachments));
        window->ReplyBtnClick();
        window->mmCancelClick();
        for (const auto& [path, bytes] : c.Added) {
            testsupport::writeFile(folder + path, bytes);
            OpenNames << folder + path;
            window->btAttachmentsClick();
        }
        Delete(*window, c.DeletedThenCancelled);
        if (!c.DeletedThenCancelled.isEmpty()) {
            // Cancel brings back the mail's attachments, without the files added.
            window->mmCancelClick();
            ASSERT_EQ(EntryCount(*window), c.Mail.size());
            for (const auto& [path, bytes] : c.Added) {
                OpenNames << folder + path;
                window->btAttachmentsClick();
            }
        }
        Delete(*window, c.DeletedBeforeSend);
        ExpectEntries(*window, c.FirstSend, QStringLiteral("first send"));
        // The mail sent is the window's mail now: Cancel lists its attachments.
        window->mmCancelClick();
        Delete(*window, c.DeletedAfterSend);
        ExpectEntries(*window, c.SecondSend, QStringLiteral("second send"));
    }
}

TEST_F(AttachmentEntriesTest, AnEntryRenamedToAnotherEntrysNameTakesNothingOfIt)
{
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("a.bin"), "A" }, { QStringLiteral("b.bin"), "B" } }));
    window->ReplyBtnClick();
    window->mmCancelClick();
    QAbstractItemModel* entries = window->lvAttachments->model();
    entries->setData(entries->index(0, 0), QStringLiteral("b.bin"));
    Select(*window, 0);
    window->OpenAttachment();
    EXPECT_TRUE(Opened.isEmpty());
    SaveNames << Program.Folder() + "saved.bin";
    window->mmSaveClick();
    EXPECT_EQ(Messages, QStringList { "Not Save Attchment File!" });
    EXPECT_FALSE(QFileInfo::exists(Program.Folder() + "saved.bin"));
    Messages.clear();
    window->tbSendClick();
    EXPECT_EQ(Messages, QStringList { "Can not find the attachment: b.bin" });
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
    // The other entry of that name kept its own attachment all along.
    Select(*window, 1);
    window->OpenAttachment();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(testsupport::readFile(Opened[0]), "B");
    // Named back, the first entry is its attachment again.
    entries->setData(entries->index(0, 0), QStringLiteral("a.bin"));
    Messages.clear();
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 2) << Messages.join('|').toStdString();
    EXPECT_EQ(Decoded(*mail, 0), "A");
    EXPECT_EQ(Decoded(*mail, 1), "B");
}
