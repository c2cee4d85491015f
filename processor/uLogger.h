// The operation logger: appends entries to text log files in one folder.
//
// Two ways of keeping files:
// - LogByDate: one file a day, FilePath + Prefix + "YYYYMMDD" + ".Log"; the first entry of a day
//   creates it with the title block, later entries of that day (also from later runs) go below.
// - rotating (LogByDate off): files named FilePath + Prefix + "DDMMMYYYY" + "HHMMSS" + ".Log" by
//   their creation time. Without limits each logger starts one file at its first entry and keeps
//   it. MaxSize (KB) starts a new file once the newest has reached the size; Chained links the old
//   and the new file by a line in each.
// In both ways MaxCount keeps only the newest MaxCount ".Log" files of the folder (whatever their
// prefix); older ones are deleted when the folder is first scanned and when a file is created.
//
// Every file starts with a seven-line title block ("Log Creation Info:", date and time,
// computer, TitleUser, TitleProgram between two lines of 43 "="). An entry is one line (CR LF
// at the end): indentation, optional time stamp, optional message-type description, the text.
// Files are written in UTF-8, the system's charset, so every text arrives as it was; sizes are
// counted in bytes.
//
// BatchUpdate keeps the file open for up to BatchSize entries (or until the size limit is near,
// SubmitBatch, or the logger is freed); with it off every entry is a complete open, append and close,
// so other programs can read the file between entries.
//
// The processor's log: FilePath = the log folder, Prefix "Pelvor_", MaxCount from the settings,
// BatchUpdate off, LogByDate on, TitleUser, TitleProgram; then LogMsg("", text, ilRoot) per line.
//
// Errors: a file that cannot be created, opened or written raises EInOutError; the logger's own
// errors raise Exception("TLogger.<method> Error:\r\n<detail>"). After an error the logger is in
// a usable state: no file is left open and nothing is registered that is not on disk, so the
// next entry tries again. Not thread-safe: callers on more than one thread take turns under one
// lock (the busy cursor of a folder scan shows only when the scan runs on the GUI thread).
#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFile;

// Indent unit: 2, 4, 8 or 16 spaces.
enum TLogIndent : quint8 { liTwo = 0, liFour = 1, liEight = 2, liSixteen = 3 };
// Number of indent units before an entry (the sixth value is spelt liFive).
enum TIndentLevel : quint8 { ilRoot = 0, ilOne = 1, ilTwo = 2, ilThree = 3, ilFour = 4, liFive = 5 };
// Lines written into an open file before it is closed: 2 .. 100.
using TBatchSize = quint8;

// A message type: the description written before a typed entry, the abbreviation callers name
// it by, and how many entries were logged with it.
class TMsgType {
public:
    const QString& Abbr() const { return FAbbr; }
    void SetAbbr(const QString& v) { FAbbr = v; }
    const QString& Descr() const { return FDescr; }
    void SetDescr(const QString& v) { FDescr = v; }
    int MsgCount() const { return FMsgCount; }
    void IncCount() { ++FMsgCount; }
    void ClearCount() { FMsgCount = 0; }

private:
    int FMsgCount = 0;
    QString FDescr;
    QString FAbbr;
};

// The processor's log files begin with this prefix.
inline const QString PelvorLogPrefix = QStringLiteral("Pelvor_");

// The name of a day's file when the files are kept by date: folder + prefix + "YYYYMMDD" + ".Log".
QString DateLogFileName(const QString& folder, const QString& prefix, const QDate& day);

class TLogger : public QObject {
public:
    // Freed with AOwner when one is given. FilePath starts as the program folder + "Temp/Log/",
    // created when missing (a folder that cannot be made is reported by the first entry).
    explicit TLogger(QObject* AOwner = nullptr);
    ~TLogger() override;

    // Writes one entry. AMsgType names a message type by its abbreviation (any letter case) or is
    // blank for an untyped entry; an unknown type raises "TypedMsg" and writes nothing.
    void LogMsg(const QString& AMsgType, const QString& AMsg, TIndentLevel ALevel = ilRoot);

    // Message types: the defaults are "E" Error, "W" Warning, "S" Success.
    void AddDefMsgTypes();
    // A blank abbreviation adds nothing; a blank description or an abbreviation already present
    // (any letter case) raises "AddMsgType".
    void AddMsgType(const QString& AAbbr, const QString& ADescr);
    void ClearMsgTypes();
    void ClearMsgCounts();
    // Writes the counts of every type and their total as one framed entry, without time stamp.
    void LogMsgCounts();
    // Ends the current batch: closes the open file, if any.
    void SubmitBatch();

    int MaxCount() const { return FMaxCount; }
    void SetMaxCount(int value);             // outside 0 .. 512 stores 0 (no limit)
    int MaxSize() const { return FMaxSize; } // kilobytes
    void SetMaxSize(int value);              // outside 0 .. 1024 stores 0 (no limit)
    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& value);  // trimmed, "/" added; the folder is created
    TLogIndent Indent() const { return FIndent; }
    void SetIndent(TLogIndent value) { FIndent = value; }
    const QString& Prefix() const { return FPrefix; }
    void SetPrefix(const QString& value) { FPrefix = value; }
    bool Chained() const { return FChained; }
    void SetChained(bool value) { FChained = value; }
    bool DateTimed() const { return FDateTimed; } // "[DDMMMYYYY][HH:MM:SS], " before entries
    void SetDateTimed(bool value) { FDateTimed = value; }
    bool Timed() const { return FTimed; }         // "[HH:MM:SS], " before entries
    void SetTimed(bool value) { FTimed = value; }
    bool LogByDate() const { return FLogByDate; }
    void SetLogByDate(bool value) { FLogByDate = value; }
    bool Titled() const { return FTitled; }
    void SetTitled(bool value) { FTitled = value; }
    const QString& TitleUser() const { return FTitleUser; }
    void SetTitleUser(const QString& value) { FTitleUser = value; }
    const QString& TitleProgram() const { return FTitleProgram; }
    void SetTitleProgram(const QString& value) { FTitleProgram = value; }
    bool BatchUpdate() const { return FBatchUpdate; }
    void SetBatchUpdate(bool value);
    TBatchSize BatchSize() const { return FBatchSize; }
    void SetBatchSize(TBatchSize value); // kept within 2 .. 100

    // FilePath + the current rotating file's name; determines (and may create) one when none
    // is current yet.
    QString FullFileName();
    int GrandTotal() const;
    TIndentLevel IndentLevel() const { return FIndentLevel; }

    // Where the logger takes the current local time and the computer's name from; tests set
    // their own so that dates and seconds can change without waiting.
    void SetClock(std::function<QDateTime()> now) { FNow = std::move(now); }
    void SetComputerNameSource(std::function<QString()> name) { FComputerName = std::move(name); }

private:
    struct TFileKey {
        qint64 Time; // last-write time, milliseconds since the epoch
        QString Name;
    };

    QString TypedMsg(const QString& AMsgType, const QString& AMsg);
    QString AddTimeStamp(const QString& text) const;
    QString AddIndent(const QString& text) const;
    QString GetIndent() const;
    int GetIndentUnit() const;
    QString TitleBlock() const;
    QString GetComputerName() const;
    QString GetDateFileName();
    QString GetCurrFileName();
    QString GetRotatedFileName();
    QString CreateNewFile(const QString& prevFileName);
    void StartNewFile(const QString& fullPath, const QString& prevFileName);
    void ScanLogFiles();
    void AddFileName(const QString& fullPath);
    void DeleteOldFiles(int keep);
    QString GetOldestFileName() const;
    QString GetNewestFileName() const;
    bool TooBigFile(const QString& fileName);
    bool TooManyFiles() const;
    bool IsLimited() const { return IsCountLimited() || IsSizeLimited(); }
    bool IsCountLimited() const { return FMaxCount > 0; }
    bool IsSizeLimited() const { return FMaxSize > 0; }
    void ValidatePath();
    void OpenLogFile(const QString& fullPath);
    void CloseLogFile();
    // Takes the open log file out of the logger, which then has none open and nothing pending.
    std::unique_ptr<QFile> DetachLogFile();
    void WriteLine(const QString& text);
    void WriteDirect(const QString& fullPath, const QString& text);
    void WriteBatched(const QString& fullPath, const QString& text);
    QString CountsReport() const;
    QString FormatCountLine(const TMsgType& type) const;
    static QString PadCount(int count);
    QString GrandTotalLine() const;
    [[noreturn]] void RaiseError(const QString& tag, const QString& detail) const;
    QDateTime Now() const;
    TMsgType* FindMsgType(const QString& abbr) const;

    bool FTitleLogged = false;
    bool FFileOpened = false;
    int FFileSize = 0;
    int FPendingSize = 0;
    int FPendingCnt = 0;
    QString FCurrFileName;
    std::unique_ptr<QFile> FLogFile;
    std::vector<TFileKey> FFileNames; // oldest first
    std::vector<std::unique_ptr<TMsgType>> FMsgTypes;
    bool FLogByDate = false;
    bool FDateTimed = false;
    int FMaxCount = 0;
    TLogIndent FIndent = liFour;
    QString FPrefix;
    QString FFilePath;
    int FMaxSize = 0;
    bool FTimed = false;
    bool FBatchUpdate = true;
    TBatchSize FBatchSize = 10;
    TIndentLevel FIndentLevel = ilRoot;
    bool FTitled = true;
    bool FChained = false;
    QString FTitleUser;
    QString FTitleProgram;
    std::function<QDateTime()> FNow;
    std::function<QString()> FComputerName;
};
