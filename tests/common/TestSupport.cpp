/*
 * Implements the helpers declared in TestSupport.h: reading and writing whole files, a wait that
 * keeps the Qt event loop running, and running work on a thread with a chosen stack size,
 * optionally inside a forked child whose exit status carries the verdict back to the calling test.
 * It also reads the mail-server state file into MailServers and provides guards that make paths
 * unwritable for as long as they live. runsInChildOnStack builds on runOnStack, and mailServers
 * builds on readMailServers and mailServersRequired. The only state kept across calls is the run
 * number and counter that uniqueAddress holds in static variables.
 */
#include "TestSupport.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened (missing, unreadable, a folder) gives an empty array, which the
    // caller cannot tell apart from an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool makeFifo(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only the owner may read or write the pipe; mkfifo fails, and this returns false, also when
    // something already exists at path.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QByteArray allByteValues(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The value wraps every 256 bytes: size 300 gives 0 to 255 and then 0 to 43 again.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i & 0xFF);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be opened is skipped without a word; a caller learns of it only by
    // reading the file back.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QString shownToolTip(const QString& tip)
{
    // Only text that Qt's guess takes for rich text goes through QTextDocument, which parses it as
    // HTML and gives back its plain text; any other text is returned unchanged.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // On timeout cond is asked once more, so a condition that became true during the last
        // round still counts as met.
        if (deadline.hasExpired())
            return cond();
        // Each round handles pending events for at most 20 ms, then sleeps 5 ms, so cond is
        // checked roughly every 25 ms plus the time it takes itself.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The environment variable wins when it is set; the default compiled into the test programs is
// used only when it is unset.
QString buildDir() { return qEnvironmentVariable("TARNWICK_BUILD_DIR", QStringLiteral(TARNWICK_BUILD_DIR_DEFAULT)); }
QString sourceDir() { return qEnvironmentVariable("TARNWICK_SOURCE_DIR", QStringLiteral(TARNWICK_SOURCE_DIR_DEFAULT)); }

bool mailServersRequired()
{
    // Any value that reads as a nonzero integer turns the requirement on; unset or non-numeric
    // values read as 0.
    return qEnvironmentVariableIntValue("TARNWICK_REQUIRE_MAILSERVERS") != 0;
}

bool runOnStack(size_t stackSize, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // A lambda without captures converts to the plain function pointer pthread_create takes; its
    // argument is the caller's work, which stays alive because pthread_join waits below.
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    pthread_t thread;
    // The thread is only created when the stack size was accepted; pthread_attr_setstacksize
    // rejects sizes below PTHREAD_STACK_MIN.
    const bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0
        && pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)) == 0;
    if (started)
        pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return started;
}

bool runsInChildOnStack(size_t stackSize, const std::function<void()>& work, std::string& why)
{
    // Output still buffered at fork would otherwise be printed twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        // A child that hangs ends with the test that the time limit stops.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl; the child then has a new parent and
        // would never get the signal, so it ends at once.
        if (getppid() != parent)
            _exit(1);
        // Exceptions are caught on the thread itself, because one that leaves a thread's function
        // ends the whole process.
        const bool started = runOnStack(stackSize, [&work] {
            try {
                work();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "exception: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "an exception of an unknown type";
            }
        });
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the static destructors and exit handlers of the child's copy of the program;
        // status 0 only when the thread ran and no check failed, including checks that failed
        // before the fork.
        _exit(started && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    // A signal that interrupts waitpid is not a failure; the wait is simply retried.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            why = std::string("waiting for the child failed: ") + std::strerror(errno);
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // A stack overflow in work usually ends the child by SIGSEGV, which is reported as signal 11
    // with its name from strsignal.
    if (WIFSIGNALED(status))
        why = "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else
        why = "the child ended with status " + std::to_string(WEXITSTATUS(status)) + " (its failed checks are printed above)";
    return false;
}

namespace {

MailServers readMailServers(const QString& state)
{
    MailServers m;
    // A missing or empty path gives a default MailServers whose available stays false.
    if (state.isEmpty() || !QFileInfo::exists(state))
        return m;
    QSettings s(state, QSettings::IniFormat);
    m.host = s.value("host").toString();
    m.smtpPort = s.value("smtp_port").toInt();
    m.pop3Port = s.value("pop3_port").toInt();
    m.user = s.value("user").toString();
    m.password = s.value("password").toString();
    m.caFile = s.value("ca_file").toString();
    m.maildir = s.value("maildir").toString();
    m.mailRoot = s.value("mail_root").toString();
    m.envelopes = s.value("envelopes").toString();
    // Availability rests on both ports alone being positive; every other key may be empty.
    m.available = m.smtpPort > 0 && m.pop3Port > 0;
    return m;
}

} // namespace

MailServers mailServers()
{
    const QString state = qEnvironmentVariable("TARNWICK_MAILSERVERS");
    MailServers m = readMailServers(state);
    // A failure is only added under the test command; the caller still gets m and decides for
    // itself whether to skip.
    if (!m.available && mailServersRequired())
        ADD_FAILURE() << "the local test mail servers are missing (TARNWICK_MAILSERVERS=\"" << qPrintable(state)
                      << "\"), and the test command requires them (TARNWICK_REQUIRE_MAILSERVERS=1)";
    return m;
}

QString MailServers::uniqueAddress(const QString& tag) const
{
    // The random part keeps addresses apart even when a later test process gets a recycled pid.
    static const quint32 run = QRandomGenerator::global()->generate();
    // Atomic so that calls from several threads still get distinct numbers.
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2-%3-%4@tarnwick.test")
        .arg(tag.toLower())
        .arg(QCoreApplication::applicationPid())
        .arg(run, 8, 16, QLatin1Char('0'))
        .arg(++counter);
}

QString MailServers::maildirOf(const QString& address) const
{
    // The address is lower-cased so that the same account in any case names the same folder.
    return mailRoot + QLatin1Char('/') + address.toLower();
}

QString MailServers::dropAfterSender(int n)
{
    return QStringLiteral("drop-after-%1@tarnwick.test").arg(n);
}

bool copyBuiltProgram(const QString& built, const QString& target)
{
    const QString from = buildDir() + QLatin1Char('/') + built;
    // Permissions are copied so that the execute bits survive; QFile::copy fails when target
    // already exists.
    return QFile::copy(from, target) && QFile::setPermissions(target, QFile::permissions(from));
}

UnwritablePaths::UnwritablePaths(const QStringList& paths)
    : FPaths(paths)
{
    // Without root, each path gets mode 0500; chmod is called before && FOk, so every path is
    // tried even after one fails, and FOk stays true only when all succeeded.
    if (::geteuid() != 0) {
        for (const QString& path : FPaths)
            FOk = ::chmod(QFile::encodeName(path).constData(), 0500) == 0 && FOk;
        return;
    }
    // As root, one chattr +i call covers all paths; it counts only when chattr exits with 0, and
    // fails where the tool cannot start or the file system lacks the attribute.
    FOk = QProcess::execute(QStringLiteral("chattr"), QStringList { QStringLiteral("+i") } + FPaths) == 0;
}

UnwritablePaths::~UnwritablePaths()
{
    // Mode 0700 is set whatever the mode was before, and also when the constructor failed.
    if (::geteuid() != 0) {
        for (const QString& path : FPaths)
            ::chmod(QFile::encodeName(path).constData(), 0700);
    } else {
        QProcess::execute(QStringLiteral("chattr"), QStringList { QStringLiteral("-i") } + FPaths);
    }
}

// The folder keeps the file from being replaced or removed, and the file's own mode or attribute
// keeps it from being written in place.
UnwritableFile::UnwritableFile(const QString& file)
    : UnwritablePaths({ QFileInfo(file).absolutePath(), file })
{
}

} // namespace testsupport
