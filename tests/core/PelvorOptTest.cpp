/*
 * Checks how the program's options are read from and saved to Pelvor.ini: the defaults when no
 * file exists, the layout and permissions of a first save, how bad or out-of-range values fall
 * back, the scrambled password and its damaged forms, and how folders are completed and created.
 * Each fixture test points the static settings folder at its own temporary directory in SetUp and
 * clears it in TearDown, so every read and save works on a fresh file. read() builds a new
 * TPelvorOpt and calls ReadSettings, so each check sees only what is on disk. The last test checks
 * FolderExists alone.
 */
#include "core/uAppContext.h"
#include "platform/uSysUtils.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each test has its own program folder holding "Pelvor.ini" and the default folders.
class PelvorOptTest : public ::testing::Test {
protected:
    // Removed with its contents when the fixture is destroyed, which is after TearDown has already
    // pointed the settings folder away from it.
    QTemporaryDir dir;
    // The temporary folder with a trailing slash: the form SettingsFolder() returns and the prefix
    // of every default folder checked below.
    QString base;

    void SetUp() override
    {
        base = dir.path() + QLatin1Char('/');
        // The folder is static for every TPelvorOpt, so it must be set before the first read or
        // save of the test.
        TPelvorOpt::SetSettingsFolder(base);
    }
    // An empty folder returns the setting to the application's own folder, so no later test writes
    // into a directory that is about to be removed.
    void TearDown() override { TPelvorOpt::SetSettingsFolder(QString()); }

    void writeIni(const QByteArray& content) const { writeFile(TPelvorOpt::SettingsFileName(), content); }
    QByteArray iniBytes() const { return readFile(TPelvorOpt::SettingsFileName()); }
    // A fresh object for each read, so nothing an earlier read or setter left in memory, such as
    // warnings, reaches the result.
    TPelvorOpt read() const
    {
        TPelvorOpt opt;
        opt.ReadSettings();
        return opt;
    }
};

} // namespace

// A path given without a trailing slash comes back with one; an empty one falls back to the
// application's folder.
TEST_F(PelvorOptTest, SettingsFileLiesInTheProgramFolder)
{
    TPelvorOpt::SetSettingsFolder(QString());
    EXPECT_EQ(TPelvorOpt::SettingsFileName(), QCoreApplication::applicationDirPath() + "/Pelvor.ini");
    TPelvorOpt::SetSettingsFolder(dir.path());
    EXPECT_EQ(TPelvorOpt::SettingsFolder(), base);
    EXPECT_EQ(TPelvorOpt::SettingsFileName(), base + "Pelvor.ini");
}

// Beyond the values, reading must create the four default folders under base but never the
// settings file itself.
TEST_F(PelvorOptTest, NoFileGivesEveryDefaultAndCreatesTheFolders)
{
    const TPelvorOpt opt = read();
    EXPECT_EQ(opt.DispatchMode(), 0);
    EXPECT_EQ(opt.EMailType(), TEmailType::Standard);
    EXPECT_EQ(opt.IdleSecs(), 1);
    EXPECT_EQ(opt.SMTPPort(), 25);
    EXPECT_EQ(opt.POP3Port(), 110);
    EXPECT_EQ(opt.SMTPHost(), "");
    EXPECT_EQ(opt.POP3Host(), "");
    EXPECT_EQ(opt.AccountName(), "");
    EXPECT_EQ(opt.Password(), "");
    EXPECT_EQ(opt.EMailAddr(), "");
    EXPECT_FALSE(opt.SMTPSSL());
    EXPECT_FALSE(opt.POP3SSL());
    EXPECT_EQ(opt.InboxDir(), base + "Pelvor/PostOfc/Inbox/");
    EXPECT_EQ(opt.OutboxDir(), base + "Pelvor/PostOfc/Outbox/");
    EXPECT_EQ(opt.SentFilesDir(), base + "Pelvor/PostOfc/SentFiles/");
    EXPECT_EQ(opt.LogFilePath(), base + "Logs/");
    EXPECT_EQ(opt.DraftsDir(), "");
    EXPECT_EQ(opt.AttFilesDir(), "");
    EXPECT_EQ(opt.InboxErrorDir(), "");
    EXPECT_EQ(opt.LogFileMaxSizeKB(), 30);
    EXPECT_EQ(opt.LogFileMaxCount(), 50);
    EXPECT_TRUE(opt.Warnings().isEmpty());
    // The missing parent "Pelvor/PostOfc" is made along with the folders.
    for (const QString& folder : { opt.InboxDir(), opt.OutboxDir(), opt.SentFilesDir(), opt.LogFilePath() })
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_FALSE(QFile::exists(TPelvorOpt::SettingsFileName())) << "reading creates no file";
}

// A save right after a default read writes nine sections in a fixed order with LF line ends, every
// key present, the password and receiver keys as empty values and the folders as absolute paths
// under base.
TEST_F(PelvorOptTest, FirstSaveWritesEveryKeyInOrderToAnOwnerOnlyFile)
{
    TPelvorOpt opt = read();
    opt.SaveSettings();
    const QByteArray expected = "[DispatchMode]\nDispatchMode=0\nEMailType=0\n"
                                "[Connection]\nIdleSecs=1\nSMTPPort=25\nSMTPHost=\nPOP3Port=110\nPOP3Host=\n"
                                "[Inbox]\nInboxDir=" + (base + "Pelvor/PostOfc/Inbox/").toUtf8()
        + "\nAccountName=\nPassword=\nEMailAddr=\nSMTPSSL=0\nPOP3SSL=0\n"
          "[Outbox]\nOutBoxDir=" + (base + "Pelvor/PostOfc/Outbox/").toUtf8()
        + "\nReceiverName=\nReceiverAddr=\n"
          "[SentFiles]\nSentFilesDir=" + (base + "Pelvor/PostOfc/SentFiles/").toUtf8()
        + "\n[InboxError]\nInboxErrorDir=\n[Drafts]\nDraftsDir=\n[AttFiles]\nAttFilesDir=\n"
          "[OperationLog]\nLogFilePath=" + (base + "Logs/").toUtf8()
        + "\nLogFileMaxSizeKB=30\nLogFileMaxCount=50\n";
    EXPECT_EQ(iniBytes(), expected);
    // Mask 0x7077 keeps the owner, group and other bits but not the user bits, so the file must be
    // read and write for the owner only, with no execute bit and nothing for group or others.
    EXPECT_EQ(QFile::permissions(TPelvorOpt::SettingsFileName()) & QFileDevice::Permissions(0x7077),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Rules shown by the cases: a limit of 0 or below and a port or idle time that is no number fall
// back to the default, a hexadecimal port such as 0x1A reads as 26, an SSL flag is true for any
// nonzero number and false for text, and section and key names match in any case.
TEST_F(PelvorOptTest, ValuesThatAreNotNumbersOrOutOfRangeReadAsTheRulesSay)
{
    const struct {
        QByteArray lines; // section and key
        std::function<bool(const TPelvorOpt&)> check;
        const char* what;
    } cases[] = {
        { "[OperationLog]\nLogFileMaxSizeKB=0\n", [](auto& o) { return o.LogFileMaxSizeKB() == 30; }, "size 0 -> 30" },
        { "[OperationLog]\nLogFileMaxCount=-5\n", [](auto& o) { return o.LogFileMaxCount() == 50; }, "count -5 -> 50" },
        { "[OperationLog]\nLogFileMaxSizeKB=1\nLogFileMaxCount=7\n",
            [](auto& o) { return o.LogFileMaxSizeKB() == 1 && o.LogFileMaxCount() == 7; }, "limits kept" },
        { "[Connection]\nSMTPPort=abc\n", [](auto& o) { return o.SMTPPort() == 25; }, "port abc -> 25" },
        { "[Connection]\nSMTPPort=0x1A\n", [](auto& o) { return o.SMTPPort() == 26; }, "port 0x1A -> 26" },
        { "[Connection]\nPOP3Port=\n", [](auto& o) { return o.POP3Port() == 110; }, "empty port -> 110" },
        { "[Connection]\nIdleSecs=x\n", [](auto& o) { return o.IdleSecs() == 1; }, "idle x -> 1" },
        { "[Inbox]\nSMTPSSL=2\n", [](auto& o) { return o.SMTPSSL(); }, "SSL 2 -> true" },
        { "[Inbox]\nSMTPSSL=yes\n", [](auto& o) { return !o.SMTPSSL(); }, "SSL yes -> false" },
        { "[inbox]\npop3ssl=1\n", [](auto& o) { return o.POP3SSL(); }, "names in any case" },
        { "[DispatchMode]\nEMailType=257\n", [](auto& o) { return o.EMailType() == TEmailType::NoReply; }, "257 -> 1" },
        { "[DispatchMode]\nDispatchMode=2\n", [](auto& o) { return o.DispatchMode() == 2; }, "mode 2" },
    };
    // writeIni replaces the whole file, so each case sees only its own lines and every other key
    // stays at its default.
    for (const auto& c : cases) {
        writeIni(c.lines);
        EXPECT_TRUE(c.check(read())) << c.what;
    }
}

// The fallback applies only on reading: a zero set in memory is written as it is, and only the
// next read turns it into 30.
TEST_F(PelvorOptTest, LimitOfZeroIsSavedAsZeroAndReadAgainAsDefault)
{
    TPelvorOpt opt = read();
    opt.SetLogFileMaxSizeKB(0);
    opt.SaveSettings();
    EXPECT_TRUE(iniBytes().contains("\nLogFileMaxSizeKB=0\n"));
    EXPECT_EQ(read().LogFileMaxSizeKB(), 30);
}

// Each UTF-16 unit becomes a number and a dot, with 1 added at the first place, subtracted at the
// second, and so on: 'a' 97 gives 98, 'b' 98 gives 97, 'c' 99 gives 100. A last token without its
// dot is dropped.
TEST_F(PelvorOptTest, PasswordScrambling)
{
    EXPECT_EQ(TPelvorOpt::Encrypt("abc"), "98.97.100.");
    EXPECT_EQ(TPelvorOpt::Decrypt("98.97.100."), "abc");
    EXPECT_EQ(TPelvorOpt::Decrypt("98.97"), "a");
    EXPECT_EQ(TPelvorOpt::Decrypt("98"), "");
    EXPECT_EQ(TPelvorOpt::Encrypt(""), "");
    EXPECT_EQ(TPelvorOpt::Decrypt(""), "");
    // Code units, not characters: a surrogate pair is two tokens; a 0 at an even place is -1.
    const QString odd = QStringLiteral("пароль😀") + QChar(u'a') + QChar(0) + QChar(0xFFFF);
    // One dot per code unit: the emoji is a surrogate pair and so gives two tokens, making
    // odd.size() the token count.
    EXPECT_EQ(TPelvorOpt::Encrypt(odd).count(QLatin1Char('.')), odd.size());
    EXPECT_EQ(TPelvorOpt::Decrypt(TPelvorOpt::Encrypt(odd)), odd);
    EXPECT_EQ(TPelvorOpt::Encrypt(QString(QChar(u'a')) + QChar(0)), "98.-1.");
    // An empty token between dots and a token that is no number both throw rather than being
    // skipped.
    EXPECT_THROW(TPelvorOpt::Decrypt("1..2."), EConvertError);
    EXPECT_THROW(TPelvorOpt::Decrypt("98.x."), EConvertError);
}

// Reading unscrambles the stored value; an empty password is saved as an empty value and reads
// back empty.
TEST_F(PelvorOptTest, StoredPasswordIsReadAndAnEmptyOneWrittenEmpty)
{
    writeIni("[Inbox]\nPassword=98.97.100.\n");
    TPelvorOpt opt = read();
    EXPECT_EQ(opt.Password(), "abc");
    opt.SetPassword(QString());
    opt.SaveSettings();
    EXPECT_TRUE(iniBytes().contains("\nPassword=\n"));
    EXPECT_EQ(read().Password(), "");
}

TEST_F(PelvorOptTest, DamagedPasswordReadsAsEmptyWithAWarningAndTheRestStillLoads)
{
    for (const QByteArray& stored : { QByteArray("1..2"), QByteArray("98.x.100."), QByteArray(".") }) {
        // Each damaged form, an empty token, a non-number or a lone dot, leaves the password empty
        // with one warning naming the password and the settings file. The keys after it, a later
        // section and the range rule for LogFileMaxCount still take effect.
        writeIni("[Inbox]\nAccountName=me\nPassword=" + stored + "\nEMailAddr=me@example.org\nPOP3SSL=1\n"
                 "[OperationLog]\nLogFileMaxCount=0\n");
        const TPelvorOpt opt = read();
        EXPECT_EQ(opt.Password(), "") << stored.constData();
        ASSERT_EQ(opt.Warnings().size(), 1) << stored.constData();
        EXPECT_TRUE(opt.Warnings().first().contains("password")) << opt.Warnings().first().toStdString();
        EXPECT_TRUE(opt.Warnings().first().contains(TPelvorOpt::SettingsFileName()));
        EXPECT_EQ(opt.AccountName(), "me");
        EXPECT_EQ(opt.EMailAddr(), "me@example.org");
        EXPECT_TRUE(opt.POP3SSL());
        EXPECT_EQ(opt.LogFileMaxCount(), 50);
        EXPECT_EQ(opt.OutboxDir(), base + "Pelvor/PostOfc/Outbox/");
    }
    // The next clean read forgets the warning.
    writeIni("[Inbox]\nPassword=98.\n");
    // "98." decodes to "a" without throwing, and the new object starts with no warnings.
    EXPECT_TRUE(read().Warnings().isEmpty());
}

// Every configured folder gets one trailing slash and a doubled slash is collapsed; inbox and
// outbox are created with missing parents, while drafts, attachment and inbox-error folders are
// only completed, not created.
TEST_F(PelvorOptTest, ConfiguredFoldersAreCompletedAndCreated)
{
    const QString inbox = base + "mail/in";       // missing, parent missing too
    const QString outbox = base + "out//";        // missing, doubled slash
    const QString drafts = base + "drafts";       // missing, left alone
    writeIni(("[Inbox]\nInboxDir=" + inbox + "\n[Outbox]\nOutBoxDir=" + outbox + "\n[Drafts]\nDraftsDir=" + drafts
                 + "\n[AttFiles]\nAttFilesDir=" + base + "att/\n[InboxError]\nInboxErrorDir=" + base + "err\n")
                 .toUtf8());
    const TPelvorOpt opt = read();
    EXPECT_EQ(opt.InboxDir(), inbox + "/");
    EXPECT_EQ(opt.OutboxDir(), base + "out/");
    EXPECT_EQ(opt.DraftsDir(), drafts + "/");
    EXPECT_EQ(opt.AttFilesDir(), base + "att/");
    EXPECT_EQ(opt.InboxErrorDir(), base + "err/");
    EXPECT_TRUE(QDir(inbox).exists());
    EXPECT_TRUE(QDir(base + "out").exists());
    EXPECT_FALSE(QDir(drafts).exists());
    EXPECT_FALSE(QDir(base + "att").exists());
    EXPECT_FALSE(QDir(base + "err").exists());
}

TEST_F(PelvorOptTest, FolderThatCannotBeMadeRaisesAfterEverythingElseIsSet)
{
    // A plain file where a parent folder should be makes the inbox impossible to create.
    writeFile(base + "blocker", "a file, not a folder");
    const QString inbox = base + "blocker/Inbox/";
    writeIni(("[Inbox]\nInboxDir=" + inbox + "\nEMailAddr=me@example.org\n").toUtf8());
    // Declared outside the try so its state can still be checked after the exception.
    TPelvorOpt opt;
    try {
        opt.ReadSettings();
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(inbox)) << e.Message().toStdString();
        EXPECT_NE(e.ErrorCode(), 0);
    }
    // The other values and the default folders are already in place, so the exception comes only
    // after everything else is set.
    EXPECT_EQ(opt.EMailAddr(), "me@example.org");
    EXPECT_EQ(opt.SentFilesDir(), base + "Pelvor/PostOfc/SentFiles/");
    EXPECT_TRUE(QDir(opt.SentFilesDir()).exists());
    EXPECT_TRUE(QDir(opt.LogFilePath()).exists());
    EXPECT_EQ(opt.LogFileMaxSizeKB(), 30);
    EXPECT_EQ(opt.LogFileMaxCount(), 50);
}

// Every setter's value must come back unchanged, including a password with a space, non-ASCII
// letters, '=', ';' and a quote.
TEST_F(PelvorOptTest, EveryValueSurvivesASaveAndARead)
{
    TPelvorOpt opt = read();
    opt.SetDispatchMode(2);
    opt.SetEMailType(TEmailType::NoReply);
    opt.SetIdleSecs(45);
    opt.SetSMTPHost("smtp.example.org");
    opt.SetSMTPPort(587);
    opt.SetPOP3Host("pop.example.org");
    opt.SetPOP3Port(995);
    opt.SetInboxDir(base + "in/");
    opt.SetAccountName("account");
    opt.SetPassword(QStringLiteral("p ä=ß;\"x"));
    opt.SetEMailAddr("me@example.org");
    opt.SetSMTPSSL(true);
    opt.SetPOP3SSL(true);
    opt.SetOutboxDir(base + "out/");
    opt.SetReceiverName(QStringLiteral("Zoë Receiver"));
    opt.SetReceiverAddr("you@example.org");
    opt.SetSentFilesDir(base + "sent/");
    opt.SetInboxErrorDir(base + "err/");
    opt.SetDraftsDir(base + "drafts/");
    opt.SetAttFilesDir(base + "att/");
    opt.SetLogFilePath(base + "log/");
    opt.SetLogFileMaxSizeKB(100);
    opt.SetLogFileMaxCount(9);
    opt.SaveSettings();
    // Only the scrambled numbers are stored, so the password's 'ä' must not appear in the file's
    // bytes.
    EXPECT_FALSE(iniBytes().contains("ä")) << "the password is stored scrambled";

    const TPelvorOpt back = read();
    EXPECT_EQ(back.DispatchMode(), 2);
    EXPECT_EQ(back.EMailType(), TEmailType::NoReply);
    EXPECT_EQ(back.IdleSecs(), 45);
    EXPECT_EQ(back.SMTPHost(), "smtp.example.org");
    EXPECT_EQ(back.SMTPPort(), 587);
    EXPECT_EQ(back.POP3Host(), "pop.example.org");
    EXPECT_EQ(back.POP3Port(), 995);
    EXPECT_EQ(back.InboxDir(), base + "in/");
    EXPECT_EQ(back.AccountName(), "account");
    EXPECT_EQ(back.Password(), QStringLiteral("p ä=ß;\"x"));
    EXPECT_EQ(back.EMailAddr(), "me@example.org");
    EXPECT_TRUE(back.SMTPSSL());
    EXPECT_TRUE(back.POP3SSL());
    EXPECT_EQ(back.OutboxDir(), base + "out/");
    EXPECT_EQ(back.ReceiverName(), QStringLiteral("Zoë Receiver"));
    EXPECT_EQ(back.ReceiverAddr(), "you@example.org");
    EXPECT_EQ(back.SentFilesDir(), base + "sent/");
    EXPECT_EQ(back.InboxErrorDir(), base + "err/");
    EXPECT_EQ(back.DraftsDir(), base + "drafts/");
    EXPECT_EQ(back.AttFilesDir(), base + "att/");
    EXPECT_EQ(back.LogFilePath(), base + "log/");
    EXPECT_EQ(back.LogFileMaxSizeKB(), 100);
    EXPECT_EQ(back.LogFileMaxCount(), 9);
    EXPECT_TRUE(back.Warnings().isEmpty());
}

// Saving merges into the existing file: the comment, the unknown key and the unknown section stay
// where they are, the first missing key IdleSecs follows the section's last key, missing sections
// go after the last one, and new lines take the file's CRLF ends.
TEST_F(PelvorOptTest, SaveKeepsOtherLinesOfTheFile)
{
    writeIni("; written by hand\r\n[Connection]\r\nSMTPHost=mail.example.org\r\nExtra=keep\r\n\r\n[Other]\r\nx=1\r\n");
    TPelvorOpt opt = read();
    opt.SaveSettings();
    const QByteArray bytes = iniBytes();
    EXPECT_TRUE(bytes.startsWith("; written by hand\r\n[Connection]\r\nSMTPHost=mail.example.org\r\nExtra=keep\r\nIdleSecs=1\r\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("\r\n\r\n[Other]\r\nx=1\r\n[DispatchMode]\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n")) << "no bare line feeds in a CRLF file";
}

// FolderExists accepts a folder with or without a trailing slash and rejects both a missing path
// and a plain file.
TEST(FolderExistsTest, ExistingFoldersOnly)
{
    QTemporaryDir dir;
    EXPECT_TRUE(FolderExists(dir.path() + "/"));
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FolderExists(dir.path() + "/missing/"));
    testsupport::writeFile(dir.path() + "/file", "x");
    EXPECT_FALSE(FolderExists(dir.path() + "/file"));
}
