// Small helpers shared by the tests.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// Reads a whole file as bytes (empty when missing).
QByteArray readFile(const QString& path);
// Writes bytes to a file, creating missing folders.
void writeFile(const QString& path, const QByteArray& bytes);
// Makes a named pipe at path that no one writes to (opening it for reading would wait for ever),
// creating missing folders; false when that failed.
bool makeFifo(const QString& path);
// size bytes of the values 0 to 255, over and over: every byte value in binary test data.
QByteArray allByteValues(qsizetype size);
// Runs the Qt event loop until cond() is true or timeoutMs passes; returns cond().
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// The text a tool tip shows: a tip that Qt takes for rich text read as HTML, any other as it is.
QString shownToolTip(const QString& tip);
// Copies a built program (a path below buildDir(), such as "processor/pelvor") to target with its
// permissions; false when the copy failed.
bool copyBuiltProgram(const QString& built, const QString& target);
// Folder of the built programs (Pelvor, Quendal, PelvorSetup) and of the source tree.
QString buildDir();
QString sourceDir();

// The local test mail servers started by scripts/mailservers (state file named by TARNWICK_MAILSERVERS).
struct MailServers {
    bool available = false;
    QString host;           // always 127.0.0.1
    int smtpPort = 0;
    int pop3Port = 0;
    QString user;           // e-mail address, also the POP3 account name
    QString password;
    QString caFile;         // the test CA that signed the servers' certificate
    QString maildir;        // the Maildir of `user` (the SMTP server delivers into it, dovecot serves it)
    QString mailRoot;       // one Maildir per account: mailRoot/<address>
    QString envelopes;      // JSON lines, one per accepted message: mail_from, rcpt_tos, auth_user, tls, files

    // Every address is an account with `password` and its own Maildir. Tests running in parallel each use
    // their own address (unique per process and call) so they never see each other's mail. `tag` holds only
    // lower-case letters, digits and '-'.
    QString uniqueAddress(const QString& tag) const;
    QString maildirOf(const QString& address) const;
    // A sender address that makes the SMTP server accept n messages in the session and then close the
    // connection, without a reply, at the next MAIL command.
    static QString dropAfterSender(int n);
};
// Reads the state file. A test that needs the servers skips itself when they are missing; but
// under the test command (scripts/test sets TARNWICK_REQUIRE_MAILSERVERS=1) missing servers are a
// fault of the run, so this then also records a failure in the calling test: the skip becomes a
// failure, and a run without servers can never pass.
MailServers mailServers();

// Makes files and folders unwritable while it lives: by their permissions, or for root, whom
// permissions do not bind, by the immutable attribute where the file system has one. Ok() tells
// whether that worked (a test that needs it skips otherwise).
class UnwritablePaths {
public:
    explicit UnwritablePaths(const QStringList& paths);
    ~UnwritablePaths();
    UnwritablePaths(const UnwritablePaths&) = delete;
    UnwritablePaths& operator=(const UnwritablePaths&) = delete;
    bool Ok() const { return FOk; }

private:
    QStringList FPaths;
    bool FOk = true;
};

// A file and its folder.
class UnwritableFile : public UnwritablePaths {
public:
    explicit UnwritableFile(const QString& file);
};

// A folder alone: nothing can be made or removed in it, while the files in it stay writable.
class UnwritableFolder : public UnwritablePaths {
public:
    explicit UnwritableFolder(const QString& folder) : UnwritablePaths({folder}) {}
};
// True under the test command: tests must not skip for want of the mail servers.
bool mailServersRequired();

// Runs work on a thread whose stack holds stackSize bytes and waits for it: work that recursed
// too deep crashes the test program. False when the thread could not be started.
bool runOnStack(size_t stackSize, const std::function<void()>& work);

// Runs work in a child process, on a thread whose stack holds stackSize bytes, so that a crash (a
// stack overflow among them) fails the calling test instead of ending the test program. Checks
// that fail in work are printed as they fail and make the child end with status 1; an exception
// that leaves work counts as a failed check. True when the child ended with status 0; otherwise
// why tells how it ended. A failure of the calling test before the call fails the child too. The
// child's changes to files are there for the caller to look at.
bool runsInChildOnStack(size_t stackSize, const std::function<void()>& work, std::string& why);

} // namespace testsupport
