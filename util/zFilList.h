// The folder-scan file list: scans a folder, and on request its sub-folders, for the files that
// fit a set of masks and keeps one record per file taken (name, folder, size, date-time), with
// totals of the last scan, index-guarded access, lookup by full name and four sorts.
// It runs on the GUI thread: the scan lets pending events run every sixth entry and a handler
// run there may stop it through Abort.
#pragma once
#include "platform/uSysUtils.h"
#include "zQSort.h"
#include <QString>
#include <vector>


struct TzFileInfoRec {
    QString FileName;          // without folder
    QString FilePath;          // the folder it was found in, ending in "/"
    double FileSize = 0;       // bytes
    // The scan stores the last-write time here, in local time cut to even seconds.
    TDateTime CreationDateTime = 0;
};

class TzFileListError : public Exception {
public:
    using Exception::Exception;
};

class TzFileMatchList;

class TzFileList {
public:
    TzFileList();
    virtual ~TzFileList();
    TzFileList(const TzFileList&) = delete;
    TzFileList& operator=(const TzFileList&) = delete;

    int FileCount() const { return static_cast<int>(FFileInfoRecList.size()); }
    bool IsExecuting() const { return FIsExecuting; }
    double MatchedTotalFiles() const { return FMatchedTotalFiles; }
    double MatchedTotalFilesSize() const { return FMatchedTotalFilesSize; }
    const QString& SearchPath() const { return FSearchPath; }
    void SetSearchPath(const QString& value) { FSearchPath = value; }
    const QString& IncludeMask() const { return FIncludeMask; }
    void SetIncludeMask(const QString& value) { FIncludeMask = value; }
    const QString& ExcludeMask() const { return FExcludeMask; }
    void SetExcludeMask(const QString& value) { FExcludeMask = value; }
    const QString& ExcludeExceptMask() const { return FExcludeExceptMask; }
    void SetExcludeExceptMask(const QString& value) { FExcludeExceptMask = value; }
    bool Recursion() const { return FRecursion; }
    void SetRecursion(bool value) { FRecursion = value; }
    bool Abort() const { return FAbort; }
    void SetAbort(bool value) { FAbort = value; }

    // Frees every record; the totals stay.
    void ClearRecs();
    // Scans SearchPath (an empty one is the root folder). True when the scan ran to its end;
    // false when refused (a scan is running) or stopped by Abort. The records come in the order
    // found: a folder's files, then each sub-folder's records in turn.
    bool Execute();
    bool IsAborted() const { return FAbort; }

    // Appends an empty record and answers its index; -1 when the list cannot grow.
    int AddRec();
    void DeleteRec(int Index);
    QString GetFileName(int Index) const;
    QString GetFilePath(int Index) const;
    double GetFileSize(int Index) const;
    TDateTime GetCreationDateTime(int Index) const;
    QString GetFullFileName(int Index) const;
    void SetFileName(int Index, const QString& Value);
    void SetFilePath(int Index, const QString& Value);
    void SetFileSize(int Index, double Value);
    void SetCreationDateTime(int Index, TDateTime Value);

    // The index of the first record whose full name equals FullFileName in the user's locale,
    // letter case ignored; -1 when there is none.
    int IndexByFullFileName(const QString& FullFileName) const;
    // By full name in the user's locale, letter case ignored; equal names in no defined order.
    void SortByFullFileName();
    // Ascending through the sorter: names A to Z (ASCII letters folded), oldest first, smallest first.
    void SortByFileName();
    void SortByCreationDateTime();
    void SortByFileSize();

private:
    struct TzFileListEntry {
        // Folder and name, ASCII upper-cased, made when first asked for (again after a setter
        // changed either), as most lists are never searched by full name.
        mutable QString Key;
        mutable bool KeyMade = false;
        TzFileInfoRec Rec;
    };

    [[noreturn]] void Error(const QString& text) const;
    void CheckIndex(int Index, const char* Routine) const;
    // The record at Index, after CheckIndex in the name of Routine.
    const TzFileInfoRec& RecAt(int Index, const char* Routine) const;
    TzFileInfoRec& RecAt(int Index, const char* Routine);
    int CompareRecs(int Index1, int Index2, int SortOrder) const;
    void ExchangeRecs(int Index1, int Index2);
    void CountFinding();
    bool ScanFolder(const QString& Path, const TzFileMatchList& include, const TzFileMatchList& exclude,
        const TzFileMatchList& except);
    // Takes a file the scan found: a record filled at once, the totals counted.
    void TakeFile(const QString& folder, const QString& name, qint64 size, TDateTime modified);
    // The record key at Index, made now when the record has none yet.
    const QString& KeyAt(int Index) const;

    std::vector<TzFileListEntry> FFileInfoRecList;
    bool FIsExecuting = false;
    int FindingCounter = 0;
    QString FSearchPath;
    QString FIncludeMask;
    QString FExcludeMask;
    QString FExcludeExceptMask;
    double FMatchedTotalFiles = 0;
    double FMatchedTotalFilesSize = 0;
    bool FRecursion = false;
    bool FAbort = false;
    TzQuickSort FQuickSort;
};
