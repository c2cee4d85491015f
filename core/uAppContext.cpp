/*
 * Loads and stores the mail processor's settings in Pelvor.ini, which sits in the program's folder
 * unless SetSettingsFolder names another. ReadSettings reads each key with its default and turns
 * an unreadable password into a warning. It then gives each folder one trailing slash, raises log
 * limits below 1 to their defaults, and calls SetDefaultDirs, which fills in and creates the main
 * folders. SaveSettings writes the same keys under the same sections, passing the password through
 * Encrypt, which Decrypt reverses. The override folder is one static value shared by every caller.
 */
#include "uAppContext.h"
#include "platform/uIniFile.h"
#include "platform/uSysUtils.h"
#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <optional>

namespace {

// A function-local static is built on first use, so the override exists before any other static
// needs it; it stays empty until SetSettingsFolder is called.
QString& settingsFolderOverride()
{
    static QString folder;
    return folder;
}

// A folder setting ends with exactly one "/", since file names are appended to it directly.
QString withOneSlash(const QString& folder)
{
    // An empty folder stays empty, so the callers can still tell "not set" from a set folder.
    if (folder.isEmpty())
        return folder;
    // Strips every trailing "/" and appends one: "C:/Mail//" gives "C:/Mail/", and "/" gives "/".
    qsizetype end = folder.size();
    while (end > 0 && folder[end - 1] == QLatin1Char('/'))
        --end;
    return folder.left(end) + QLatin1Char('/');
}

// These are the section names; the key names are written inline. "DispatchMode" is both a section
// and a key in it.
const QString sDispatchMode = QStringLiteral("DispatchMode");
const QString sConnection = QStringLiteral("Connection");
const QString sInbox = QStringLiteral("Inbox");
const QString sOutbox = QStringLiteral("Outbox");
const QString sSentFiles = QStringLiteral("SentFiles");
const QString sInboxError = QStringLiteral("InboxError");
const QString sDrafts = QStringLiteral("Drafts");
const QString sAttFiles = QStringLiteral("AttFiles");
const QString sOperationLog = QStringLiteral("OperationLog");

} // namespace

QString TPelvorOpt::SettingsFolder()
{
    const QString& folder = settingsFolderOverride();
    // An empty override means no folder was set, and the program's own folder is used.
    return folder.isEmpty() ? withOneSlash(QCoreApplication::applicationDirPath()) : folder;
}

QString TPelvorOpt::SettingsFileName()
{
    return SettingsFolder() + QStringLiteral("Pelvor.ini");
}

void TPelvorOpt::SetSettingsFolder(const QString& folder)
{
    // Passing an empty folder clears the override, since withOneSlash keeps it empty.
    settingsFolderOverride() = withOneSlash(folder);
}

void TPelvorOpt::ReadSettings()
{
    // Cleared first, so the warnings describe only the latest read.
    FWarnings.clear();
    const TIniFile ini(SettingsFileName());
    FDispatchMode = ini.ReadInteger(sDispatchMode, QStringLiteral("DispatchMode"), 0);
    // Only the low byte of the stored number is kept before the cast.
    FEMailType = static_cast<TEmailType>(ini.ReadInteger(sDispatchMode, QStringLiteral("EMailType"), 0) & 0xFF);
    FIdleSecs = ini.ReadInteger(sConnection, QStringLiteral("IdleSecs"), 1);
    FSMTPPort = ini.ReadInteger(sConnection, QStringLiteral("SMTPPort"), 25);
    FSMTPHost = ini.ReadString(sConnection, QStringLiteral("SMTPHost"), QString());
    FPOP3Port = ini.ReadInteger(sConnection, QStringLiteral("POP3Port"), 110);
    FPOP3Host = ini.ReadString(sConnection, QStringLiteral("POP3Host"), QString());
    FInboxDir = ini.ReadString(sInbox, QStringLiteral("InboxDir"), QString());
    FAccountName = ini.ReadString(sInbox, QStringLiteral("AccountName"), QString());
    try {
        FPassword = Decrypt(ini.ReadString(sInbox, QStringLiteral("Password"), QString()));
    } catch (const EConvertError&) {
        // A damaged password must not keep the other settings from loading; the user enters it anew.
        FPassword.clear();
        FWarnings.append(QStringLiteral("The password stored in %1 cannot be read and is taken as empty; "
                                        "enter it again in the settings.")
                             .arg(ini.FileName()));
        qWarning("%s", qPrintable(FWarnings.last()));
    }
    FEMailAddr = ini.ReadString(sInbox, QStringLiteral("EMailAddr"), QString());
    FSMTPSSL = ini.ReadBool(sInbox, QStringLiteral("SMTPSSL"), false);
    FPOP3SSL = ini.ReadBool(sInbox, QStringLiteral("POP3SSL"), false);
    FOutboxDir = ini.ReadString(sOutbox, QStringLiteral("OutBoxDir"), QString());
    FReceiverName = ini.ReadString(sOutbox, QStringLiteral("ReceiverName"), QString());
    FReceiverAddr = ini.ReadString(sOutbox, QStringLiteral("ReceiverAddr"), QString());
    FSentFilesDir = ini.ReadString(sSentFiles, QStringLiteral("SentFilesDir"), QString());
    FInboxErrorDir = ini.ReadString(sInboxError, QStringLiteral("InboxErrorDir"), QString());
    FDraftsDir = ini.ReadString(sDrafts, QStringLiteral("DraftsDir"), QString());
    FAttFilesDir = ini.ReadString(sAttFiles, QStringLiteral("AttFilesDir"), QString());
    FLogFilePath = ini.ReadString(sOperationLog, QStringLiteral("LogFilePath"), QString());
    FLogFileMaxSizeKB = ini.ReadInteger(sOperationLog, QStringLiteral("LogFileMaxSizeKB"), 30);
    FLogFileMaxCount = ini.ReadInteger(sOperationLog, QStringLiteral("LogFileMaxCount"), 50);

    // Normalised before SetDefaultDirs, so the fallbacks are applied only to folders that are
    // truly empty and paths are created in their final form.
    for (QString* folder : { &FInboxDir, &FOutboxDir, &FDraftsDir, &FAttFilesDir, &FSentFilesDir, &FInboxErrorDir, &FLogFilePath })
        *folder = withOneSlash(*folder);

    // The limits come before the folders so that a folder that cannot be created leaves no
    // limit below 1 behind.
    if (FLogFileMaxSizeKB < 1)
        FLogFileMaxSizeKB = 30;
    if (FLogFileMaxCount < 1)
        FLogFileMaxCount = 50;
    // May raise EInOutError. By then every field is already loaded and the fallback folders are
    // filled in.
    SetDefaultDirs();
}

void TPelvorOpt::SetDefaultDirs()
{
    const QString base = SettingsFolder();
    const struct {
        QString* folder;
        const char* fallback;
    } folders[] = {
        { &FInboxDir, "Pelvor/PostOfc/Inbox/" },
        { &FOutboxDir, "Pelvor/PostOfc/Outbox/" },
        { &FSentFilesDir, "Pelvor/PostOfc/SentFiles/" },
        { &FLogFilePath, "Logs/" },
    };
    // Only these four folders get fallbacks under the settings folder; Drafts, AttFiles and
    // InboxError stay empty when unset.
    for (const auto& f : folders)
        if (f.folder->isEmpty())
            *f.folder = base + QLatin1String(f.fallback);

    // Every folder is tried, so one that cannot be made does not keep the others from existing;
    // the first failure is reported.
    std::optional<EInOutError> failure;
    for (const auto& f : folders) {
        if (FolderExists(*f.folder))
            continue;
        // errno is reset so that a value left over from an earlier call is not reported; when
        // mkpath leaves it at 0, EIO is used instead.
        errno = 0;
        if (!QDir().mkpath(*f.folder) && !failure)
            failure = EInOutError::fromErrno(errno ? errno : EIO, *f.folder);
    }
    // Raised only after all four folders have been tried.
    if (failure)
        throw *failure;
}

void TPelvorOpt::SaveSettings()
{
    // Writes every field back as it stands now. Folders are neither checked nor created here.
    TIniFile ini(SettingsFileName());
    ini.WriteInteger(sDispatchMode, QStringLiteral("DispatchMode"), FDispatchMode);
    ini.WriteInteger(sDispatchMode, QStringLiteral("EMailType"), static_cast<int>(FEMailType));
    ini.WriteInteger(sConnection, QStringLiteral("IdleSecs"), FIdleSecs);
    ini.WriteInteger(sConnection, QStringLiteral("SMTPPort"), FSMTPPort);
    ini.WriteString(sConnection, QStringLiteral("SMTPHost"), FSMTPHost);
    ini.WriteInteger(sConnection, QStringLiteral("POP3Port"), FPOP3Port);
    ini.WriteString(sConnection, QStringLiteral("POP3Host"), FPOP3Host);
    ini.WriteString(sInbox, QStringLiteral("InboxDir"), FInboxDir);
    ini.WriteString(sInbox, QStringLiteral("AccountName"), FAccountName);
    // Only the scrambled form reaches the file; ReadSettings passes it through Decrypt.
    ini.WriteString(sInbox, QStringLiteral("Password"), Encrypt(FPassword));
    ini.WriteString(sInbox, QStringLiteral("EMailAddr"), FEMailAddr);
    ini.WriteBool(sInbox, QStringLiteral("SMTPSSL"), FSMTPSSL);
    ini.WriteBool(sInbox, QStringLiteral("POP3SSL"), FPOP3SSL);
    ini.WriteString(sOutbox, QStringLiteral("OutBoxDir"), FOutboxDir);
    ini.WriteString(sOutbox, QStringLiteral("ReceiverName"), FReceiverName);
    ini.WriteString(sOutbox, QStringLiteral("ReceiverAddr"), FReceiverAddr);
    ini.WriteString(sSentFiles, QStringLiteral("SentFilesDir"), FSentFilesDir);
    ini.WriteString(sInboxError, QStringLiteral("InboxErrorDir"), FInboxErrorDir);
    ini.WriteString(sDrafts, QStringLiteral("DraftsDir"), FDraftsDir);
    ini.WriteString(sAttFiles, QStringLiteral("AttFilesDir"), FAttFilesDir);
    ini.WriteString(sOperationLog, QStringLiteral("LogFilePath"), FLogFilePath);
    ini.WriteInteger(sOperationLog, QStringLiteral("LogFileMaxSizeKB"), FLogFileMaxSizeKB);
    ini.WriteInteger(sOperationLog, QStringLiteral("LogFileMaxCount"), FLogFileMaxCount);
}

// Keyless scrambling: each UTF-16 code unit moves by one, up at odd and down at even positions,
// and is written as a decimal number closed by ".".
QString TPelvorOpt::Encrypt(const QString& AString)
{
    QString result;
    for (qsizetype i = 0; i < AString.size(); ++i) {
        // The first position (i = 0) is odd counting from 1. For example, "ab" gives 97+1 and
        // 98−1, which is "98.97.".
        const int code = AString[i].unicode() + ((i + 1) % 2 == 1 ? 1 : -1);
        result += QString::number(code) + QLatin1Char('.');
    }
    return result;
}

// Each token up to a "." is one code unit; what follows the last "." is ignored. A token that is
// not an integer raises EConvertError.
QString TPelvorOpt::Decrypt(const QString& AString)
{
    QString result;
    QString rest = AString;
    int n = 0;
    // Each pass takes the text before the next "." and removes it together with the "."; the loop
    // ends when no "." is left.
    for (qsizetype dot = rest.indexOf(QLatin1Char('.')); dot >= 0; dot = rest.indexOf(QLatin1Char('.'))) {
        ++n;
        // Token n counts from 1, and odd tokens move down by one, undoing Encrypt: "98.97." gives
        // back "ab". The sum is made in 64 bits before it is masked to one code unit.
        const qint64 code = qint64(StrToInt(rest.left(dot))) + (n % 2 == 1 ? -1 : 1);
        result += QChar(static_cast<char16_t>(code & 0xFFFF));
        rest.remove(0, dot + 1);
    }
    return result;
}

// This is the check SetDefaultDirs uses to decide whether a folder must be created.
bool FolderExists(const QString& path)
{
    // The listing includes "." of the folder itself, so any folder that exists and can be
    // listed counts, an empty one too.
    return !QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
}
