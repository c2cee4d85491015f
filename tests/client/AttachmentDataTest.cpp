// An attachment that carries data is always its data, whatever its name: no file of this machine
// and no file of the current folder stands in for it. Only an attachment without data whose name
// is the full path of a regular file (the form of the processor's inbox files) is that file.
#include "NewEmailFixture.h"
#include <QFile>

using namespace clienttest;

namespace {

class AttachmentDataTest : public NewEmailTest {
protected:
    void SetUp() override
    {
        NewEmailTest::SetUp();
        FCurrent = QDir::currentPath();
        // A file of the current folder that a relative name would reach.
        ASSERT_TRUE(QDir::setCurrent(Program.Folder()));
        testsupport::writeFile(Program.Folder() + "local-secret.txt", "SECRET OF THE CURRENT FOLDER");
    }
    void TearDown() override
    {
        QDir::setCurrent(FCurrent);
        NewEmailTest::TearDown();
    }

    // Opens and saves the entry of row; gives the bytes the desktop got and the bytes saved.
    std::pair<QByteArray, QByteArray> OpenAndSave(TfrmNewEmail& window, int row)
    {
        Select(window, row);
        window.OpenAttachment();
        const QByteArray opened = Opened.isEmpty() ? QByteArray("(nothing opened)") : testsupport::readFile(Opened.last());
        const QString target = Program.Folder() + QStringLiteral("saved-%1").arg(row);
        SaveNames << target;
        window.mmSaveClick();
        return { opened, QFileInfo::exists(target) ? testsupport::readFile(target) : QByteArray("(nothing saved)") };
    }

    QString FCurrent;
};

} // namespace

TEST_F(AttachmentDataTest, DataIsNeverTakenFromAFileOfItsName)
{
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("/etc/passwd"), "DATA-2-NOT-PASSWD" },
                                                        { QStringLiteral("local-secret.txt"), "DATA-NOT-SECRET" } }));
    ASSERT_EQ(Captions(*window), QStringList({ "passwd", "local-secret.txt" }));
    EXPECT_EQ(OpenAndSave(*window, 0), std::make_pair(QByteArray("DATA-2-NOT-PASSWD"), QByteArray("DATA-2-NOT-PASSWD")));
    EXPECT_EQ(OpenAndSave(*window, 1), std::make_pair(QByteArray("DATA-NOT-SECRET"), QByteArray("DATA-NOT-SECRET")));
    for (const QString& opened : Opened)
        EXPECT_EQ(QFileInfo(opened).dir(), QDir(AttachmentFiles())) << opened.toStdString();

    // A reply carries the data under the outbox folder, never the files of those names.
    window->ReplyBtnClick();
    window->mmCancelClick();
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 2) << Messages.join('|').toStdString();
    EXPECT_EQ(mail->GetAttachment(0)->Filename(), Outbox() + "passwd");
    EXPECT_EQ(Decoded(*mail, 0), "DATA-2-NOT-PASSWD");
    EXPECT_EQ(mail->GetAttachment(1)->Filename(), Outbox() + "local-secret.txt");
    EXPECT_EQ(Decoded(*mail, 1), "DATA-NOT-SECRET");
}

TEST_F(AttachmentDataTest, WithoutDataOnlyAFullPathOfARegularFileIsAFile)
{
    const QString received = Program.Folder() + "AttFiles/report.txt";
    testsupport::writeFile(received, "RECEIVED");
    QDir().mkpath(Program.Folder() + "AttFiles/folder.txt");
    ASSERT_TRUE(QFile::link(received, Program.Folder() + "AttFiles/link.txt"));
    const struct {
        QString Name;
        bool IsFile;
    } cases[] = {
        { received, true },                                     // as the processor's inbox files name them
        { QStringLiteral("local-secret.txt"), false },          // a file of the current folder
        { QStringLiteral("./local-secret.txt"), false },
        { Program.Folder() + "AttFiles/folder.txt", false },    // a folder
        { Program.Folder() + "AttFiles/link.txt", false },      // a symbolic link
        { Program.Folder() + "AttFiles/missing.txt", false },
        { QStringLiteral("C:\\mail\\local-secret.txt"), false },
    };
    QList<TTestAttachment> attachments;
    for (const auto& c : cases)
        attachments << TTestAttachment { c.Name, QByteArray() };
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, attachments));
    ASSERT_EQ(EntryCount(*window), int(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].Name.toStdString());
        Messages.clear();
        Opened.clear();
        const auto [opened, saved] = OpenAndSave(*window, row);
        if (cases[row].IsFile) {
            EXPECT_EQ(Opened, QStringList { received });
            EXPECT_EQ(saved, "RECEIVED");
            EXPECT_EQ(Messages, QStringList { "Save Attchment File Success!" });
        } else {
            EXPECT_TRUE(Opened.isEmpty());
            EXPECT_EQ(Messages, QStringList({ "Can not Extract the attachment file.", "Not Save Attchment File!" }));
        }
    }
    EXPECT_TRUE(!QFileInfo::exists(AttachmentFiles()) || QDir(AttachmentFiles()).isEmpty());

    // Send and Save stop at an entry that stands for no data, naming it; the file entry alone goes.
    window->ReplyBtnClick();
    window->mmCancelClick();
    Messages.clear();
    window->tbSendClick();
    EXPECT_EQ(Messages, QStringList { "Can not find the attachment: local-secret.txt" });
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
    for (int row = int(std::size(cases)) - 1; row > 0; --row) {
        Select(*window, row);
        window->mmDelClick();
    }
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 1);
    EXPECT_EQ(mail->GetAttachment(0)->Filename(), received);
    EXPECT_EQ(Decoded(*mail, 0), "RECEIVED");
}
