// A POP3 server that does not know TOP: the receiver takes the header with the whole message (RETR)
// in the same session, and every message is stored and deleted by that session's QUIT.
#include "FakePop3Mailbox.h"
#include "ReceiverTestContext.h"
#include "processor/uReceiver.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ReceiverNoTopTest, HeaderComesByRetrInTheSameSession)
{
    const auto Message = &TFakePop3Mailbox::Message;
    TFakePop3Mailbox server({Message("one"), Message("two"), Message("three")}, {"TOP"});
    QTemporaryDir folder;
    PrepareReceiverFolders(folder.path());
    TPelvorOpt options = FakeServerReceiverOptions(server.Port(), folder.path());
    TRecordingContext ctx(options);
    TMailReceiver().ReceiveMails(ctx);

    EXPECT_EQ(ctx.Succeeded, 3) << ctx.Logs.join('\n').toStdString();
    EXPECT_EQ(ctx.Failed, 0);
    EXPECT_EQ(server.MessageCount(), 0) << "the session's QUIT carried out its deletions";
    const QString inbox = options.InboxDir();
    EXPECT_EQ(InboxSubjects(inbox), (QStringList{"one", "three", "two"}));

    const QStringList commands = server.Commands();
    EXPECT_EQ(commands.count(QStringLiteral("CONNECT")), 1) << "the refusal keeps the session: " << commands.join(' ').toStdString();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^TOP "))).join(", ").toStdString(), "TOP 3 0")
        << "TOP is not asked again in the pass";
    const qsizetype top = commands.indexOf(QStringLiteral("TOP 3 0"));
    // The header of the message refused TOP for comes by RETR before it is deleted.
    EXPECT_GT(commands.indexOf(QStringLiteral("RETR 3"), top), top) << commands.join(' ').toStdString();
    for (const char* dele : {"DELE 3", "DELE 2", "DELE 1"})
        EXPECT_GT(commands.indexOf(QString::fromLatin1(dele)), top) << dele;
    EXPECT_EQ(commands.last(), QStringLiteral("QUIT"));
}

} // namespace
