// The attachment list of the mail window: adding, deleting, opening, saving and carrying
// attachments into the mail written, on real mail files.
#include "NewEmailFixture.h"
#include "client/uMailCompose.h"
#include <QAction>
#include <QFile>
#include <QKeyEvent>

using namespace clienttest;

namespace {

// Bytes that a trimming or a text conversion would change: a NUL first, every byte value, blanks last.
QByteArray EdgeBytes()
{
    // The NUL comes before the full byte range so that a reader stopping at the first zero byte
    // loses everything, and the closing blanks, CR and LF catch any trimming or line-ending
    // conversion.
    return QByteArray(1, '\0') + testsupport::allByteValues(256) + QByteArray("  \r\n ");
}

} // namespace

// Opening an attachment writes its decoded bytes once under the bare name in the attachment
// folder. A second open reuses that file, and the same bytes survive a reply and two sends.
TEST_F(NewEmailTest, OpenExtractsExactBytesOnce)
{
    const QByteArray bytes = EdgeBytes();
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("C:\\mail\\data.bin"), bytes } }));
    // The caption drops the Windows-style folder of the stored name and keeps only data.bin.
    ASSERT_EQ(Captions(*window), QStringList { "data.bin" });
    Select(*window, 0);
    window->OpenAttachment();
    ASSERT_EQ(Opened, QStringList { AttachmentFiles() + "data.bin" });
    EXPECT_EQ(testsupport::readFile(Opened[0]), bytes);
    const QDateTime written = QFileInfo(Opened[0]).lastModified();
    QFile::setPermissions(Opened[0], QFileDevice::ReadOwner); // a second write would fail
    window->OpenAttachment();
    EXPECT_EQ(Opened.size(), 2);
    EXPECT_EQ(Opened[1], Opened[0]);
    // The unchanged time and the single file in the folder show that the second open wrote
    // nothing.
    EXPECT_EQ(QFileInfo(Opened[0]).lastModified(), written);
    EXPECT_EQ(QDir(AttachmentFiles()).entryList(QDir::Files).size(), 1);
    // The attachment keeps its name: a reply carries it under it.
    window->ReplyBtnClick();
    // Cancel after Reply must bring the viewed mail's attachment entry back, as the assertion that
    // follows requires, so that Send has it to carry.
    window->mmCancelClick();
    ASSERT_EQ(Captions(*window), QStringList { "data.bin" });
    window->tbSendClick();
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    auto mail = WrittenMail(Outbox());
    ASSERT_EQ(mail->AttachmentCount(), 1);
    // A carried attachment is written under the Outbox folder, keyed by its bare name.
    EXPECT_EQ(mail->GetAttachment(0)->Filename(), Outbox() + "data.bin");
    EXPECT_EQ(Decoded(*mail, 0), bytes);
    // After Send the window's mail is the one written: its entry still opens the same bytes, and
    // Cancel rebuilds the list from it without decoding twice.
    window->mmCancelClick();
    Select(*window, 0);
    window->OpenAttachment();
    EXPECT_EQ(testsupport::readFile(Opened.last()), bytes);
    window->tbSendClick();
    // The second Send adds a second mail file rather than replacing the first.
    EXPECT_EQ(MailFiles(Outbox()).size(), 2);
    EXPECT_EQ(Decoded(*LastMail(Outbox()), 0), bytes) << "second send";
}

TEST_F(NewEmailTest, ExtractionNameClashes)
{
    QDir().mkpath(AttachmentFiles());
    // The name a.bin is taken by other bytes, so the first attachment may not use it. The name a
    // (1).bin already holds exactly "first", so it is reused rather than written again.
    testsupport::writeFile(AttachmentFiles() + "a.bin", "another mail's file");
    testsupport::writeFile(AttachmentFiles() + "a (1).bin", "first");
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("a.bin"), "first" },
                                                        { QStringLiteral("/elsewhere/a.bin"), "second" },
                                                        { QStringLiteral("../.."), "dots" } }));
    // A name of ../.. is shown by its last part only.
    ASSERT_EQ(Captions(*window), QStringList({ "a.bin", "a.bin", ".." }));
    for (int row = 0; row < 3; ++row) {
        Select(*window, row);
        window->OpenAttachment();
    }
    ASSERT_EQ(Opened.size(), 3) << Messages.join('|').toStdString();
    EXPECT_EQ(Opened[0], AttachmentFiles() + "a (1).bin"); // the file holding the same bytes
    EXPECT_EQ(Opened[1], AttachmentFiles() + "a (2).bin"); // the second of the name, written
    EXPECT_EQ(testsupport::readFile(Opened[1]), "second");
    // The dots name stays inside the attachment folder: its file lands directly in it.
    EXPECT_EQ(QFileInfo(Opened[2]).dir(), QDir(AttachmentFiles()));
    EXPECT_EQ(testsupport::readFile(Opened[2]), "dots");
    // The file that clashed on name keeps its own bytes.
    EXPECT_EQ(testsupport::readFile(AttachmentFiles() + "a.bin"), "another mail's file");
    // Both of one name are carried, each with its own data.
    window->ReplyBtnClick();
    window->mmCancelClick();
    window->tbSendClick();
    auto mail = WrittenMail(Outbox());
    // The third entry, the dots name, is carried as well, so all three are in the mail.
    ASSERT_EQ(mail->AttachmentCount(), 3);
    EXPECT_EQ(Decoded(*mail, 0), "first");
    EXPECT_EQ(Decoded(*mail, 1), "second");
}

TEST_F(NewEmailTest, UndecodableDataIsNeverWritten)
{
    const QString file = WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { QStringLiteral("x.bin"), "x" } });
    QByteArray text = testsupport::readFile(file);
    // Replacing the exact encoded data leaves the rest of the file intact. Since @ is outside the
    // Base64 alphabet, only this attachment becomes undecodable.
    text.replace("<filedata>" + EncodeBase64Str("x"), "<filedata>@@@@");
    testsupport::writeFile(file, text);
    auto window = Open(TfrmNewEmail::etView, file);
    Select(*window, 0);
    window->OpenAttachment();
    EXPECT_EQ(Messages, QStringList { "Can not Extract the attachment file." });
    EXPECT_TRUE(Opened.isEmpty());
    Messages.clear();
    // Even with a target name chosen, the failed decode must leave no file there and none in the
    // attachment folder.
    SaveNames << Program.Folder() + "saved.bin";
    window->mmSaveClick();
    EXPECT_EQ(Messages, QStringList { "Not Save Attchment File!" });
    EXPECT_FALSE(QFileInfo::exists(Program.Folder() + "saved.bin"));
    EXPECT_FALSE(QFileInfo::exists(AttachmentFiles() + "x.bin"));
}

TEST_F(NewEmailTest, AnAttachmentFolderThatCannotBeMade)
{
    // The data directory lies under a folder that does not exist, so extraction reports the same
    // message as a failed decode and opens nothing.
    ProjectVar->PostOfficeDataDirectory = Program.Folder() + "missing/PostOfc/";
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { QStringLiteral("e.txt"), "e" } }));
    Select(*window, 0);
    window->OpenAttachment();
    EXPECT_EQ(Messages, QStringList { "Can not Extract the attachment file." });
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(NewEmailTest, SaveToAChosenFile)
{
    const QByteArray bytes = EdgeBytes();
    const QString local = Program.Folder() + "local.dat";
    testsupport::writeFile(local, "local bytes");
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {},
                                                      { { QStringLiteral("doc.pdf"), bytes }, { local, "" } }));
    ASSERT_EQ(Captions(*window), QStringList({ "doc.pdf", "local.dat" }));
    EXPECT_EQ(EntryData(*window, 1, TAttachmentEntries::ImageIndexRole), 1); // its type's icon
    EXPECT_FALSE(EntryData(*window, 1, Qt::DecorationRole).value<QIcon>().isNull());
    Select(*window, 0);
    SaveNames << Program.Folder() + "out.pdf";
    window->mmSaveClick();
    // The save dialog proposes the bare attachment name.
    EXPECT_EQ(Proposed, QStringList { "doc.pdf" });
    EXPECT_EQ(testsupport::readFile(Program.Folder() + "out.pdf"), bytes);
    // A local-file entry (every attachment of a received mail) copies its file.
    Select(*window, 1);
    SaveNames << Program.Folder() + "copy.dat";
    window->mmSaveClick();
    EXPECT_EQ(testsupport::readFile(Program.Folder() + "copy.dat"), "local bytes");
    // Cancelled.
    window->mmSaveClick();
    // The two saves that had a name each report success. The third click had no name queued and
    // reports the failure message.
    EXPECT_EQ(Messages, QStringList({ "Save Attchment File Success!", "Save Attchment File Success!", "Not Save Attchment File!" }));
    // Opening a local-file entry opens the file itself.
    window->OpenAttachment();
    EXPECT_EQ(Opened, QStringList { local });
}

TEST_F(NewEmailTest, SaveProposesTheNameExtractionUses)
{
    // A name no honest sender uses: control characters, a line break, 1,004 characters.
    const QString raw = QStringLiteral("C:\\in\\a\u009Bb\tc\nd") + QString(993, QLatin1Char('n')) + QStringLiteral(".txt");
    ASSERT_EQ(BareName(raw).size(), 1004);
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { raw, "raw" } }));
    Select(*window, 0);
    window->OpenAttachment();
    ASSERT_EQ(Opened.size(), 1) << Messages.join('|').toStdString();
    SaveNames << Program.Folder() + "saved.txt";
    window->mmSaveClick();
    ASSERT_EQ(Proposed.size(), 1);
    // Save proposes exactly the name that extraction already used. That name is under 255
    // characters and free of the tab, the line break and the U+009B control.
    EXPECT_EQ(Proposed[0], QFileInfo(Opened[0]).fileName());
    EXPECT_LT(Proposed[0].size(), 255);
    for (const QChar c : { QChar(u'\n'), QChar(u'\t'), QChar(0x9B) })
        EXPECT_FALSE(Proposed[0].contains(c)) << int(c.unicode());
    EXPECT_EQ(testsupport::readFile(Program.Folder() + "saved.txt"), "raw");
}

TEST_F(NewEmailTest, ViewedFileMovedBeforeSendStillCarriesItsAttachments)
{
    const QByteArray bytes = EdgeBytes();
    const QString file = WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { QStringLiteral("k.bin"), bytes } });
    auto window = Open(TfrmNewEmail::etView, file);
    window->ReplyBtnClick();
    window->mmCancelClick();
    // Send still carries the bytes after the viewed file has been moved away, so they cannot be
    // read again from that path at Send.
    ASSERT_TRUE(QFile::rename(file, Program.Folder() + "moved.xml"));
    window->tbSendClick();
    ASSERT_TRUE(window->HadSaved()) << Messages.join('|').toStdString();
    EXPECT_EQ(Decoded(*WrittenMail(Outbox()), 0), bytes);
}

TEST_F(NewEmailTest, ARenamedEntryStopsSendAndARefusedSendKeepsTheMail)
{
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { QStringLiteral("k.bin"), "k" } }));
    window->ReplyBtnClick();
    window->mmCancelClick();
    // Renaming the entry through the model leaves a caption that names no attachment Send can
    // find, so Send stops with that name in its message.
    window->lvAttachments->model()->setData(window->lvAttachments->model()->index(0, 0), QStringLiteral("renamed.bin"));
    window->tbSendClick();
    EXPECT_EQ(Messages, QStringList { "Can not find the attachment: renamed.bin" });
    EXPECT_FALSE(window->HadSaved());
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
    // A refused Send leaves the mail shown: Cancel restores the entry and it opens.
    window->mmToAddr->setPlainText(QStringLiteral("bad"));
    window->tbSendClick();
    window->mmCancelClick();
    Select(*window, 0);
    window->OpenAttachment();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(testsupport::readFile(Opened[0]), "k");
}

TEST_F(NewEmailTest, AddedFilesAreSentWithTheirPathAndBytes)
{
    // The payload is 262 edge bytes followed by 786,437 bytes.
    const QByteArray bytes = EdgeBytes() + testsupport::allByteValues(3 * 256 * 1024 + 5); // more than one read
    const QString local = Program.Folder() + "my file.bin";
    testsupport::writeFile(local, bytes);
    auto window = Open(TfrmNewEmail::etNew);
    // The empty second name makes the second click a cancel.
    OpenNames << local << QString();
    window->btAttachmentsClick();
    window->btAttachmentsClick(); // cancelled: nothing added
    ASSERT_EQ(Captions(*window), QStringList { "my file.bin" });
    EXPECT_EQ(EntryData(*window, 0, TAttachmentEntries::ImageIndexRole), 1);
    window->mmToAddr->setPlainText(QStringLiteral("a@example.com"));
    window->tbSaveClick();
    auto mail = WrittenMail(Drafts());
    ASSERT_EQ(mail->AttachmentCount(), 1);
    // An added file is stored under its full local path, whereas a carried attachment takes the
    // Outbox folder.
    EXPECT_EQ(mail->GetAttachment(0)->Filename(), local);
    EXPECT_EQ(Decoded(*mail, 0), bytes);
    // A local file gone before Send ends it with the file system's message.
    QFile::remove(local);
    Messages.clear();
    window->tbSendClick();
    ASSERT_EQ(Messages.size(), 1);
    // The message names the missing path, and no mail reaches the Outbox.
    EXPECT_TRUE(Messages[0].contains(local)) << Messages[0].toStdString();
    EXPECT_TRUE(MailFiles(Outbox()).isEmpty());
}

TEST_F(NewEmailTest, DeleteSelectsTheEntryBefore)
{
    QList<TTestAttachment> three { { "1.txt", "1" }, { "2.txt", "2" }, { "3.txt", "3" } };
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, three));
    window->ReplyBtnClick();
    window->mmCancelClick();
    Select(*window, 0);
    // Row 0 has no entry before it, so the new row 0 is selected.
    window->mmDelClick();
    EXPECT_EQ(Captions(*window), QStringList({ "2.txt", "3.txt" }));
    EXPECT_EQ(SelectedRows(*window), QList<int> { 0 });
    Select(*window, 1);
    // Deleting row 1 selects row 0, the entry before it.
    window->mmDelClick();
    EXPECT_EQ(SelectedRows(*window), QList<int> { 0 });
    window->mmDelClick();
    // Deleting the last entry leaves the list empty with nothing selected, and a further delete is
    // harmless.
    EXPECT_EQ(EntryCount(*window), 0);
    EXPECT_TRUE(SelectedRows(*window).isEmpty());
    window->mmDelClick(); // nothing selected: nothing happens
}

TEST_F(NewEmailTest, BackspaceDeletesOnlyInAReply)
{
    const QString local = Program.Folder() + "f.txt";
    testsupport::writeFile(local, "f");
    auto fresh = Open(TfrmNewEmail::etNew);
    OpenNames << local;
    fresh->btAttachmentsClick();
    Select(*fresh, 0);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // In a new mail, Backspace on the list leaves the entry in place.
    QCoreApplication::sendEvent(fresh->lvAttachments, &backspace);
    EXPECT_EQ(EntryCount(*fresh), 1);
    auto reply = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("m.xml"), QStringLiteral("o@example.com"), { Account }, {}, { { "a.txt", "a" } }));
    reply->ReplyBtnClick();
    reply->mmCancelClick();
    Select(*reply, 0);
    // After Reply and Cancel, the same key deletes the selected entry.
    QCoreApplication::sendEvent(reply->lvAttachments, &backspace);
    EXPECT_EQ(EntryCount(*reply), 0);
}

TEST_F(NewEmailTest, AttachmentListGrowsByRowsUpTo55)
{
    QList<TTestAttachment> many;
    for (int i = 0; i < 60; ++i)
        many << TTestAttachment { QStringLiteral("attachment-%1.txt").arg(i), "x" };
    auto window = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("one.xml"), QStringLiteral("o@example.com"), { Account }, {}, many.mid(0, 1)));
    // A single attachment gives a list of 21 pixels.
    EXPECT_EQ(window->lvAttachments->height(), 21);
    auto full = Open(TfrmNewEmail::etView, WriteMail(QStringLiteral("many.xml"), QStringLiteral("o@example.com"), { Account }, {}, many));
    const int h = full->lvAttachments->height();
    // Sixty entries grow the list to between 55 and 94 pixels, not to sixty rows.
    EXPECT_GE(h, 55);
    EXPECT_LT(h, 55 + 40);
    // The header makes room for it: the body starts below the list (once the window's layout ran).
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return full->Web1->mapTo(full.get(), QPoint()).y() >= full->lvAttachments->mapTo(full.get(), QPoint(0, h)).y();
    }));
}
