/*
 * Writes text entries to log files in one folder; each entry may be typed, time-stamped and
 * indented. Files are named either by day or by their creation second. In the second form,
 * FFileNames keeps the folder's log files ordered oldest first, and the count and size limits
 * rotate and delete files through it. LogMsg picks the file, builds the text, and writes it either
 * directly (open, write, close) or batched: the file then stays open in FLogFile until FBatchSize
 * entries or the size limit close it through SubmitBatch. Message types pair an abbreviation with
 * a description and a count used by the counts report.
 */
#include "uLogger.h"
#include "uSysUtils.h"
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>

namespace {

const QString FrameLine = QString(43, QLatin1Char('='));
const QString LogExt = QStringLiteral(".Log");

// Trim in the sense of the log format: every character up to the space counts as blank.
QString TrimBlank(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // Control characters such as NUL count as blank here; a no-break space does not.
    while (b < e && s.at(b).unicode() <= ' ')
        ++b;
    while (e > b && s.at(e - 1).unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

QString Framed(const QString& text)
{
    return FrameLine + QLatin1String("\r\n") + text + QLatin1String("\r\n") + FrameLine;
}

QString TwoDigits(int n)
{
    // Zero-padded to two places: 7 gives "07".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// "DDMMMYYYY" with the abbreviated month name of the application's locale.
QString DayMonthYear(const QDate& d)
{
    // No separators: two-digit day, the month abbreviation, then the year. The month text depends
    // on the locale at the time of the call.
    return TwoDigits(d.day()) + QLocale().monthName(d.month(), QLocale::ShortFormat) + QString::number(d.year());
}

QString HourMinSec24(const QTime& t, const QString& separator)
{
    return TwoDigits(t.hour()) + separator + TwoDigits(t.minute()) + separator + TwoDigits(t.second());
}

[[noreturn]] void RaiseFileError(const QString& action, const QString& fileName, const QString& reason, int err)
{
    throw EInOutError(QStringLiteral("Cannot %1 log file \"%2\". %3").arg(action, fileName, reason), err);
}

[[noreturn]] void RaiseFileError(const QFile& file, const QString& action)
{
    RaiseFileError(action, file.fileName(), file.errorString(), errno);
}

// Shows the busy cursor while a folder is scanned, on the GUI thread only.
class BusyCursor {
public:
    // The cursor is changed only when a GUI application exists and this is its thread; in a
    // console run or on a worker thread nothing changes.
    BusyCursor()
        : FActive(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                  && QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (FActive)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (FActive)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool FActive;
};

} // namespace

TLogger::TLogger(QObject* AOwner)
    : QObject(AOwner)
{
    FFilePath = QCoreApplication::applicationDirPath() + QLatin1String("/Temp/Log/");
    ValidatePath();
    AddDefMsgTypes();
}

TLogger::~TLogger()
{
    if (FBatchUpdate) {
        try {
            SubmitBatch();
        } catch (...) {
            // The last lines could not be flushed; a destructor cannot report it.
        }
    }
    FFileNames.clear();
    ClearMsgTypes();
}

// ---- properties -------------------------------------------------------------------------------

void TLogger::SetMaxCount(int value)
{
    // A value outside 0 to 512, such as -1 or 600, is stored as 0 rather than clamped.
    if (value < 0 || value > 512)
        value = 0;
    FMaxCount = value;
}

void TLogger::SetMaxSize(int value)
{
    // FMaxSize is in kilobytes (TooBigFile multiplies it by 1024). Out of range it becomes 0, and
    // WriteLine then skips its size check.
    if (value < 0 || value > 1024)
        value = 0;
    FMaxSize = value;
}

void TLogger::SetFilePath(const QString& value)
{
    // The path is kept with a trailing slash so that file names can be appended to it directly;
    // "Logs" and "Logs/" count as the same folder.
    QString path = value.trimmed();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (path == FFilePath)
        return;
    FFilePath = path;
    ValidatePath();
    // The old folder's list goes before the batch is closed: a close that fails must not leave
    // names of the old folder to be counted and deleted in the new one.
    FFileNames.clear();
    FCurrFileName.clear();
    // Closing the batch only flushes the handle opened earlier, so its pending lines still land in
    // the old folder's file.
    if (FBatchUpdate)
        SubmitBatch();
}

void TLogger::SetBatchUpdate(bool value)
{
    if (value == FBatchUpdate)
        return;
    // Switching batching off flushes and closes the file kept open; switching it on needs nothing,
    // because the next entry opens the file.
    if (FBatchUpdate)
        SubmitBatch();
    FBatchUpdate = value;
}

void TLogger::SetBatchSize(TBatchSize value)
{
    // For example, 1 becomes 2 and 500 becomes 100.
    FBatchSize = std::clamp<TBatchSize>(value, 2, 100);
}

QString TLogger::FullFileName()
{
    if (FCurrFileName.isEmpty())
        GetCurrFileName();
    return FFilePath + FCurrFileName;
}

int TLogger::GrandTotal() const
{
    int total = 0;
    for (const auto& type : FMsgTypes)
        total += type->MsgCount();
    return total;
}

QDateTime TLogger::Now() const
{
    // FNow, when set, replaces the system clock for every stamp and file name made here.
    return FNow ? FNow() : QDateTime::currentDateTime();
}

// ---- entries ----------------------------------------------------------------------------------

void TLogger::LogMsg(const QString& AMsgType, const QString& AMsg, TIndentLevel ALevel)
{
    // AddIndent reads the level from FIndentLevel, so it is stored before the text is built.
    FIndentLevel = ALevel;
    // Choosing the path may create, rotate or delete files, and it closes an open batch when a new
    // day file is made.
    const QString path = FLogByDate ? GetDateFileName() : FFilePath + GetCurrFileName();
    // The description goes first, then the stamp, then the indent. TypedMsg raises for an unknown
    // abbreviation before any file is touched. At level 1 with a unit of 2, the text comes out as
    // "  [12:00:01], Error: x".
    const QString text = AddIndent(AddTimeStamp(TypedMsg(AMsgType, AMsg)));
    // The first entry of a logger that goes into an existing rotating file gets a title block
    // of its own; new files get theirs when they are created.
    if (!FLogByDate && FTitled && !FTitleLogged) {
        // WriteDirect ends with CloseLogFile, so the title also closes any batch file left open.
        WriteDirect(path, TitleBlock());
        FTitleLogged = true;
    }
    if (FBatchUpdate)
        WriteBatched(path, text);
    else
        WriteDirect(path, text);
}

TMsgType* TLogger::FindMsgType(const QString& abbr) const
{
    for (const auto& type : FMsgTypes)
        if (type->Abbr().compare(abbr, Qt::CaseInsensitive) == 0)
            return type.get();
    return nullptr;
}

QString TLogger::TypedMsg(const QString& AMsgType, const QString& AMsg)
{
    // A blank type such as "" or " " gives the message untyped and counts nothing.
    const QString abbr = TrimBlank(AMsgType);
    if (abbr.isEmpty())
        return AMsg;
    TMsgType* type = FindMsgType(abbr);
    if (!type)
        RaiseError(QStringLiteral("TypedMsg"), QStringLiteral("Message Type abbreviation not found: %1").arg(AMsgType));
    // The count grows before the entry is written, so an entry whose write fails is still counted.
    type->IncCount();
    return QStringLiteral("%1: %2").arg(type->Descr(), AMsg);
}

QString TLogger::AddTimeStamp(const QString& text) const
{
    if (FDateTimed) {
        const QDateTime now = Now();
        // The result reads "[DDMMMYYYY][HH:MM:SS], text"; when both flags are set, the date-time
        // form wins.
        return QStringLiteral("[%1][%2], %3").arg(DayMonthYear(now.date()), HourMinSec24(now.time(), QStringLiteral(":")), text);
    }
    if (FTimed)
        return QStringLiteral("[%1], %2").arg(HourMinSec24(Now().time(), QStringLiteral(":")), text);
    return text;
}

int TLogger::GetIndentUnit() const
{
    // FIndent picks a power of two per level: 0 gives 2 spaces, 1 gives 4 and 2 gives 8.
    return 1 << (FIndent + 1);
}

QString TLogger::GetIndent() const
{
    return QString(GetIndentUnit() * FIndentLevel, QLatin1Char(' '));
}

QString TLogger::AddIndent(const QString& text) const
{
    if (FIndentLevel == ilRoot)
        return text;
    const QString indent = GetIndent();
    QString result = text;
    // Each line after a CRLF gets the indent too, so a multi-line entry stays aligned; a lone LF
    // is not indented.
    result.replace(QLatin1String("\r\n"), QLatin1String("\r\n") + indent);
    return indent + result;
}

QString TLogger::GetComputerName() const
{
    const QString name = FComputerName ? FComputerName() : QSysInfo::machineHostName();
    // FComputerName, when set, replaces the host name; an empty name is written as "Unknown".
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QString TLogger::TitleBlock() const
{
    const QDateTime now = Now();
    const QTime t = now.time();
    // 12-hour clock: hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString when = QStringLiteral("%1, %2, %3:%4:%5 %6")
                             .arg(QLocale().dayName(now.date().dayOfWeek(), QLocale::ShortFormat), DayMonthYear(now.date()),
                                  TwoDigits(hour12), TwoDigits(t.minute()), TwoDigits(t.second()),
                                  t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    return Framed(QStringLiteral("Log Creation Info:\r\n    Date Time:\t%1\r\n    Computer:\t%2\r\n    User:\t%3\r\n    Program:\t%4")
                      .arg(when, GetComputerName(), FTitleUser, FTitleProgram));
}

// ---- files ------------------------------------------------------------------------------------

QString DateLogFileName(const QString& folder, const QString& prefix, const QDate& day)
{
    // Day files use the locale-free yyyyMMdd form, unlike the rotating names.
    return folder + prefix + day.toString(QStringLiteral("yyyyMMdd")) + LogExt;
}

QString TLogger::GetDateFileName()
{
    // An empty list is filled from the folder first, when a limit is set, so that older day files
    // count toward the count limit.
    if (FFileNames.empty())
        ScanLogFiles();
    const QString path = DateLogFileName(FFilePath, FPrefix, Now().date());
    // An existing day file is appended to as it is; only a day without a file makes a new one.
    if (QFileInfo::exists(path))
        return path;
    // The open batch belongs to the previous day's file, so it is closed before the new file is
    // made.
    if (FBatchUpdate)
        SubmitBatch();
    StartNewFile(path, QString());
    if (!QFileInfo::exists(path))
        RaiseError(QStringLiteral("CreateNewFile"), QStringLiteral("Log file not found: %1").arg(path));
    // Adding the new file may delete the oldest files once the count limit is passed.
    AddFileName(path);
    return path;
}

QString TLogger::GetCurrFileName()
{
    QString name;
    // Without any limit, one file is reused: the newest listed one, or a new file when none is
    // listed.
    if (IsLimited())
        name = GetRotatedFileName();
    else if (FFileNames.empty())
        name = CreateNewFile(QString());
    else
        name = GetNewestFileName();
    FCurrFileName = name;
    return name;
}

QString TLogger::GetRotatedFileName()
{
    // The loop repeats only to skip listed files that have vanished; each such pass drops one
    // name.
    for (;;) {
        if (FFileNames.empty()) {
            ScanLogFiles();
            if (FFileNames.empty())
                return CreateNewFile(QString());
        }
        const bool tooMany = TooManyFiles();
        if (tooMany)
            DeleteOldFiles(FMaxCount);
        const QString newest = GetNewestFileName();
        // A listed file that was removed from the folder is forgotten, and the next one taken.
        if (IsSizeLimited() && !QFileInfo::exists(FFilePath + newest)) {
            FFileNames.pop_back();
            continue;
        }
        // Under the size limit the newest file is reused. TooBigFile has just stored its size in
        // FFileSize for the batch size check.
        if (!TooBigFile(newest))
            return newest;
        // One more old file goes before the new one is made, so that with it the folder holds
        // FMaxCount files again: with a limit of 5, 4 are kept and the new file makes 5.
        if (tooMany)
            DeleteOldFiles(FMaxCount - 1);
        // The full file's name is passed on, so that a chained log can link the two files.
        return CreateNewFile(newest);
    }
}

bool TLogger::TooBigFile(const QString& fileName)
{
    if (!IsSizeLimited())
        return false;
    const QFileInfo info(FFilePath + fileName);
    // The stored size is capped at INT_MAX so that a file over 2 GB does not overflow the int; the
    // comparison below uses the full 64-bit size.
    FFileSize = static_cast<int>(std::min<qint64>(info.size(), INT_MAX));
    // With FMaxSize 100, a file of 102400 bytes or more is too big.
    return info.size() >= qint64(FMaxSize) * 1024;
}

bool TLogger::TooManyFiles() const
{
    // The count must be passed, not just reached: with FMaxCount 5, six listed files are too many.
    return IsCountLimited() && static_cast<int>(FFileNames.size()) > FMaxCount;
}

QString TLogger::CreateNewFile(const QString& prevFileName)
{
    const auto buildPath = [this](const QDateTime& when) {
        return FFilePath + FPrefix + DayMonthYear(when.date()) + HourMinSec24(when.time(), QString()) + LogExt;
    };
    // Names have one-second steps: a name already taken waits for the clock's next second. A
    // clock that does not get past taken names within a second (it was set back) would freeze
    // the program; then the next free second after it is taken instead.
    QDateTime stamp = Now();
    QString path = buildPath(stamp);
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo::exists(path)) {
        if (waited.elapsed() < 1100) {
            QThread::yieldCurrentThread();
            stamp = Now();
        } else {
            // From here on each pass steps the stamp by one second instead of reading the clock.
            stamp = stamp.addSecs(1);
        }
        path = buildPath(stamp);
    }
    StartNewFile(path, prevFileName);
    if (!QFileInfo::exists(path))
        RaiseError(QStringLiteral("CreateNewFile"), QStringLiteral("Log file not found: %1").arg(path));
    AddFileName(path);
    // Only the name is returned; callers put FFilePath in front themselves.
    return QFileInfo(path).fileName();
}

void TLogger::StartNewFile(const QString& fullPath, const QString& prevFileName)
{
    // Chaining needs a non-blank previous name, so the first file of a run gets no link.
    const bool chain = FChained && !TrimBlank(prevFileName).isEmpty();
    // A log folder removed while the program runs is made again rather than failing every entry.
    ValidatePath();
    // The head is made before the file: a failure in making it leaves no empty file that later
    // entries would take for a titled one.
    QString head;
    if (chain)
        head += QStringLiteral("======  Previous File Name: %1  ======\r\n").arg(prevFileName);
    if (FTitled)
        head += TitleBlock() + QLatin1String("\r\n");
    const QByteArray bytes = head.toUtf8();
    {
        QFile file(fullPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            RaiseFileError(file, QStringLiteral("create"));
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString reason = file.errorString();
            const int err = errno;
            file.close();
            QFile::remove(fullPath); // no half-made file that would count as a log
            RaiseFileError(QStringLiteral("write"), fullPath, reason, err);
        }
        file.close();
        // FTitleLogged tells LogMsg that this file already has its title, so the title is not
        // written again before the first entry.
        if (FTitled)
            FTitleLogged = true;
    }
    if (chain) {
        // The old file ends with the new file's name; a failure here does not stop the logging.
        QFile previous(FFilePath + prevFileName);
        // Each entry ends with CRLF, so the link stands on a line of its own; the result of its
        // write is not checked.
        if (previous.exists() && previous.open(QIODevice::WriteOnly | QIODevice::Append))
            previous.write(QStringLiteral("======  Next File Name: %1  ======").arg(QFileInfo(fullPath).fileName()).toUtf8());
    }
}

void TLogger::ScanLogFiles()
{
    // Only a count or size limit needs the list; without one, the folder is not read.
    if (!IsLimited())
        return;
    BusyCursor busy;
    FFileNames.clear();
    // Without QDir::CaseSensitive the pattern matches the extension in any case, so "a.LOG" is
    // listed too; hidden files count as well.
    const QFileInfoList files = QDir(FFilePath).entryInfoList(QStringList { QStringLiteral("*") + LogExt }, QDir::Files | QDir::Hidden);
    // Each name goes through AddFileName, so the count limit may already delete files during the
    // scan.
    for (const QFileInfo& info : files)
        AddFileName(info.filePath());
}

void TLogger::AddFileName(const QString& fullPath)
{
    const QFileInfo info(fullPath);
    // The key is the last-write time and then the name, so the front of the list is the oldest
    // file and the back the newest.
    TFileKey key { info.lastModified().toMSecsSinceEpoch(), info.fileName() };
    // A name stands for one file: a file made again under a listed name (the day's file removed
    // and written anew) replaces its entry; counted twice, it would push a file out that the
    // count limit keeps.
    std::erase_if(FFileNames, [&key](const TFileKey& listed) { return listed.Name == key.Name; });
    const auto before = [](const TFileKey& a, const TFileKey& b) {
        if (a.Time != b.Time)
            return a.Time < b.Time;
        // Equal times fall back to the name compared without case: "a.Log" sorts before "B.Log".
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    };
    // lower_bound keeps the vector sorted without a full sort; a key equal to a listed one goes in
    // before it.
    FFileNames.insert(std::lower_bound(FFileNames.begin(), FFileNames.end(), key, before), std::move(key));
    if (TooManyFiles())
        DeleteOldFiles(FMaxCount);
}

void TLogger::DeleteOldFiles(int keep)
{
    // A negative keep, which FMaxCount - 1 gives when FMaxCount is 0, deletes nothing.
    if (keep < 0)
        return;
    while (static_cast<int>(FFileNames.size()) > keep) {
        // A removal that fails still drops the name from the list.
        QFile::remove(FFilePath + GetOldestFileName());
        FFileNames.erase(FFileNames.begin());
    }
}

QString TLogger::GetOldestFileName() const
{
    return FFileNames.empty() ? QString() : FFileNames.front().Name;
}

QString TLogger::GetNewestFileName() const
{
    return FFileNames.empty() ? QString() : FFileNames.back().Name;
}

void TLogger::ValidatePath()
{
    // A folder that cannot be made is reported by the first write into it.
    QDir().mkpath(FFilePath);
}

// ---- writing ----------------------------------------------------------------------------------

void TLogger::OpenLogFile(const QString& fullPath)
{
    // In batch mode the file stays open across entries, so a second open is skipped.
    if (FFileOpened)
        return;
    auto file = std::make_unique<QFile>(fullPath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        RaiseFileError(*file, QStringLiteral("open"));
    FLogFile = std::move(file);
    // The counters restart with each opening, because they measure what went through this handle.
    FPendingCnt = 0;
    FPendingSize = 0;
    FFileOpened = true;
}

// The state is cleared before the file is handed over, so even a close that fails leaves the
// logger ready to open afresh.
std::unique_ptr<QFile> TLogger::DetachLogFile()
{
    FPendingCnt = 0;
    FPendingSize = 0;
    FFileSize = 0;
    FFileOpened = false;
    return std::move(FLogFile);
}

void TLogger::CloseLogFile()
{
    std::unique_ptr<QFile> file = DetachLogFile();
    if (!file)
        return;
    // QFile buffers writes, so an error such as a full disk may show up only when the buffer is
    // flushed.
    if (!file->flush()) {
        const QString reason = file->errorString();
        const int err = errno;
        file->close();
        RaiseFileError(QStringLiteral("write"), file->fileName(), reason, err);
    }
    file->close();
}

void TLogger::SubmitBatch()
{
    CloseLogFile();
}

void TLogger::WriteLine(const QString& text)
{
    if (!FFileOpened)
        return;
    const QByteArray bytes = (text + QLatin1String("\r\n")).toUtf8();
    if (FLogFile->write(bytes) != bytes.size()) {
        // Give the file up so that the next entry opens it afresh.
        std::unique_ptr<QFile> file = DetachLogFile();
        const QString reason = file->errorString();
        const int err = errno;
        file->close();
        RaiseFileError(QStringLiteral("write"), file->fileName(), reason, err);
    }
    if (FBatchUpdate) {
        ++FPendingCnt;
        if (FMaxSize > 0) {
            FPendingSize += static_cast<int>(bytes.size());  // in bytes, as the file grows
            // FFileSize is the size TooBigFile read when the file was chosen: with FMaxSize 100
            // and a 100000-byte file, 2400 more bytes close the batch.
            if (qint64(FFileSize) + FPendingSize >= qint64(FMaxSize) * 1024)
                SubmitBatch();
        }
    }
}

void TLogger::WriteDirect(const QString& fullPath, const QString& text)
{
    OpenLogFile(fullPath);
    // The file is closed on success and on failure alike, so direct writing never keeps a handle
    // open.
    try {
        WriteLine(text);
    } catch (...) {
        CloseLogFile();
        throw;
    }
    CloseLogFile();
}

void TLogger::WriteBatched(const QString& fullPath, const QString& text)
{
    if (!FFileOpened)
        OpenLogFile(fullPath);
    WriteLine(text);
    // With FBatchSize 10, the tenth line closes the file and the next entry reopens it.
    if (FPendingCnt >= FBatchSize)
        SubmitBatch();
}

// ---- message types and counts -----------------------------------------------------------------

void TLogger::AddDefMsgTypes()
{
    // Any types added before are dropped, together with their counts.
    ClearMsgTypes();
    AddMsgType(QStringLiteral("E"), QStringLiteral("Error"));
    AddMsgType(QStringLiteral("W"), QStringLiteral("Warning"));
    AddMsgType(QStringLiteral("S"), QStringLiteral("Success"));
}

void TLogger::AddMsgType(const QString& AAbbr, const QString& ADescr)
{
    // A blank abbreviation is ignored without an error, but a blank description raises one.
    const QString abbr = TrimBlank(AAbbr);
    if (abbr.isEmpty())
        return;
    if (TrimBlank(ADescr).isEmpty())
        RaiseError(QStringLiteral("AddMsgType"), QStringLiteral("Blank Message Type description not allowed"));
    // Abbreviations must be unique regardless of case: "e" clashes with "E".
    if (FindMsgType(abbr))
        RaiseError(QStringLiteral("AddMsgType"), QStringLiteral("Message Type already exists: %1 -- %2").arg(AAbbr, ADescr));
    auto type = std::make_unique<TMsgType>();
    type->SetAbbr(abbr);
    type->SetDescr(ADescr);
    FMsgTypes.push_back(std::move(type));
}

void TLogger::ClearMsgTypes()
{
    while (!FMsgTypes.empty())
        FMsgTypes.pop_back();
}

void TLogger::ClearMsgCounts()
{
    for (const auto& type : FMsgTypes)
        type->ClearCount();
}

void TLogger::LogMsgCounts()
{
    // The report is written without stamps; the flags are put back on failure too.
    const bool dateTimed = FDateTimed;
    const bool timed = FTimed;
    FDateTimed = false;
    FTimed = false;
    try {
        // The empty abbreviation keeps the report itself from counting toward any type.
        LogMsg(QString(), CountsReport(), ilRoot);
    } catch (...) {
        FDateTimed = dateTimed;
        FTimed = timed;
        throw;
    }
    FDateTimed = dateTimed;
    FTimed = timed;
}

QString TLogger::CountsReport() const
{
    if (FMsgTypes.empty())
        return QString();
    QString report = QStringLiteral("Record Counts: \r\n");
    for (const auto& type : FMsgTypes)
        report += FormatCountLine(*type) + QLatin1String("\r\n");
    report += GrandTotalLine();
    return Framed(TrimBlank(report));
}

QString TLogger::FormatCountLine(const TMsgType& type) const
{
    return QStringLiteral("    %1 %2").arg(PadCount(type.MsgCount()), type.Descr());
}

QString TLogger::PadCount(int count)
{
    // Right-aligned in 9 columns: 42 gives seven spaces and then "42".
    return QString::number(count).rightJustified(9, QLatin1Char(' '));
}

QString TLogger::GrandTotalLine() const
{
    return QStringLiteral("    %1 %2").arg(PadCount(GrandTotal()), QStringLiteral("Grand Total"));
}

void TLogger::RaiseError(const QString& tag, const QString& detail) const
{
    // The message reads "TLogger.<tag> Error:", then CRLF and the detail; it is raised as
    // Exception, not EInOutError.
    throw Exception(QStringLiteral("%1.%2 Error:\r\n%3").arg(QStringLiteral("TLogger"), tag, detail));
}
