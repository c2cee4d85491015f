// A POP3 server without UIDL whose session drops after a deletion: the receiver knows the messages
// stored before by their digest and stores none of them twice.
#include "FakePop3Mailbox.h"
#include "ReceiverTestContext.h"
#include "processor/uReceiver.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ReceiverNoUidlTest, DroppedSessionStoresNothingTwice)
{
    const auto Message = &TFakePop3Mailbox::Message;
    TFakePop3Mailbox server({Message("one"), Message("two"), Message("three")}, {"UIDL"});
    server.SetDropAfter("DELE 2");
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    TPelvorOpt options = FakeServerReceiverOptions(server.Port(), folder.path());
    TMailReceiver receiver;

    // Messages 3 and 2 are stored; the session drops before its QUIT, so both stay.
    TRecordingContext first(options);
    receiver.ReceiveMails(first);
    EXPECT_EQ(first.Succeeded, 2) << first.Logs.join('\n').toStdString();
    EXPECT_EQ(first.Failed, 1);
    EXPECT_EQ(server.MessageCount(), 3);

    TRecordingContext second(options);
    receiver.ReceiveMails(second);
    EXPECT_EQ(second.Logs.filter(QStringLiteral("Deleting mail stored before")),
              (QStringList{"Deleting mail stored before, mail No.: 3", "Deleting mail stored before, mail No.: 2"}))
        << second.Logs.join('\n').toStdString();
    EXPECT_EQ(second.Succeeded, 1);
    EXPECT_EQ(second.Failed, 0);
    EXPECT_EQ(server.MessageCount(), 0);

    const QString inbox = options.InboxDir();
    EXPECT_EQ(InboxSubjects(inbox), (QStringList{"one", "three", "two"}));
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no journal left once QUIT was confirmed";
}

// Known by its digest, a message equal to one stored earlier in the same pass was stored before,
// though its files were written ahead, before that one was recorded; as after a dropped session.
TEST(ReceiverNoUidlTest, MessageEqualToOneStoredInThePassStoredBefore)
{
    const auto Message = &TFakePop3Mailbox::Message;
    TFakePop3Mailbox server({Message("same"), Message("same"), Message("other")}, {"UIDL"});
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    TPelvorOpt options = FakeServerReceiverOptions(server.Port(), folder.path());
    TRecordingContext ctx(options);
    TMailReceiver().ReceiveMails(ctx);
    EXPECT_EQ(ctx.Logs.filter(QStringLiteral("Deleting mail stored before")), QStringList{"Deleting mail stored before, mail No.: 1"})
        << ctx.Logs.join('\n').toStdString();
    EXPECT_EQ(ctx.Succeeded, 2);
    EXPECT_EQ(ctx.Failed, 0);
    EXPECT_EQ(server.MessageCount(), 0);
    EXPECT_EQ(QDir(options.InboxDir()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing left but the two inbox files";
}

} // namespace
