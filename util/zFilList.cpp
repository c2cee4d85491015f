#include "zFilList.h"
#include "Zstrrtns.h"
#include "ZMatch.h"
#include "platform/uFolderReader.h"
#include <QCollator>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <new>
#include <optional>

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr qint64 UnixEpochDays = 25569;

inline char16_t UpperAsciiUnit(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

// Ordinal comparison of two texts with "a" to "z" upper-cased; a prefix comes first.
int CompareUpperAscii(QStringView a, QStringView b)
{
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t ux = UpperAsciiUnit(x[k]);
        const char16_t uy = UpperAsciiUnit(y[k]);
        if (ux != uy)
            return ux < uy ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, any year.
qint64 DaysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A last-write time as the list keeps it: local time, cut to the two-second steps of the DOS
// date-time format, whatever the year. Before 1899-12-30 the time of day counts away from the
// day, as the run-time's date-times do.
TDateTime ListDateTimeOf(qint64 unixSeconds)
{
    const TLocalDateTime local = LocalDateTimeOf(unixSeconds);
    const double date = static_cast<double>(DaysFromCivil(local.Year, local.Month, local.Day) + UnixEpochDays);
    const double time = (local.Hour * 3600 + local.Minute * 60 + (local.Second & ~1)) / 86400.0;
    return date >= 0 ? date + time : date - time;
}

// The last conversion kept: files written together share their second, and the time zone
// lookup costs more than the rest of taking a file.
class TListDateTimes {
public:
    TDateTime Of(qint64 unixSeconds)
    {
        if (!FHas || unixSeconds != FSeconds) {
            FSeconds = unixSeconds;
            FValue = ListDateTimeOf(unixSeconds);
            FHas = true;
        }
        return FValue;
    }

private:
    bool FHas = false;
    qint64 FSeconds = 0;
    TDateTime FValue = 0;
};

bool IsDotOrDotDot(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// The application's override cursor as a scan found it, put back when the scan of a folder
// ends: a handler that ran in a pump may have changed it.
class TCursorNote {
public:
    void Note()
    {
        FHasGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (!FHasGui)
            return;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        FCursor = cursor != nullptr ? std::optional<QCursor>(*cursor) : std::nullopt;
    }

    void PutBack() const
    {
        if (!FHasGui)
            return;
        const QCursor* now = QGuiApplication::overrideCursor();
        if (!FCursor) {
            // There was none: take away what handlers set (a later restore of theirs does nothing).
            while (QGuiApplication::overrideCursor() != nullptr)
                QGuiApplication::restoreOverrideCursor();
        } else if (now == nullptr) {
            QGuiApplication::setOverrideCursor(*FCursor);
        } else if (now->shape() != FCursor->shape() || FCursor->shape() == Qt::BitmapCursor) {
            QGuiApplication::changeOverrideCursor(*FCursor);
        }
    }

private:
    bool FHasGui = false;
    std::optional<QCursor> FCursor;
};

// One folder of a scan: read and closed at once, its sub-folders entered one after the other.
struct TScanFrame {
    QString Folder;
    TFolderIdentity Identity;
    std::vector<QString> SubFolders; // in enumeration order, "." and ".." included
    size_t Next = 0;
    TCursorNote Cursor;
};

// A folder's entries with their names upper-cased one after the other in one text, the key of
// the enumeration order (one allocation for the folder, not one per name).
struct TOrderedNames {
    QString Upper;
    std::vector<qsizetype> Start; // of each entry's name in Upper
    std::vector<const TFolderEntry*> Entries;

    void Assign(const std::vector<TFolderEntry>& entries)
    {
        qsizetype total = 0;
        for (const TFolderEntry& e : entries)
            total += e.Name.size();
        Upper.resize(total);
        Start.clear();
        Entries.clear();
        char16_t* out = reinterpret_cast<char16_t*>(Upper.data());
        qsizetype at = 0;
        for (const TFolderEntry& e : entries) {
            Start.push_back(at);
            Entries.push_back(&e);
            const char16_t* in = QStringView(e.Name).utf16();
            for (qsizetype k = 0, n = e.Name.size(); k < n; ++k)
                out[at + k] = UpperAsciiUnit(in[k]);
            at += e.Name.size();
        }
    }
    QStringView NameUpper(size_t i) const { return QStringView(Upper).sliced(Start[i], Entries[i]->Name.size()); }
};

// What the folder order sorts: four units of an upper-cased name packed so that comparing the
// numbers compares the units (a missing unit counts as 0, and no name holds a 0), and the
// entry's place. The sort moves 16 bytes, not texts, and never touches a text to compare.
struct TNameHead {
    quint64 Units;
    quint32 Index;
};

// Sorts the heads by the names' units from offset on, four at a time: a run of equal heads is
// sorted again by the next four units, until the names end (they are then equal but for letter
// case, and go by their own ordinal order).
void SortNameHeads(TNameHead* begin, TNameHead* end, const TOrderedNames& names, qsizetype offset)
{
    for (TNameHead* h = begin; h != end; ++h) {
        const QStringView name = names.NameUpper(h->Index);
        const char16_t* units = name.utf16();
        quint64 packed = 0;
        for (qsizetype k = offset; k < offset + 4; ++k)
            packed = (packed << 16) | (k < name.size() ? units[k] : 0u);
        h->Units = packed;
    }
    std::sort(begin, end, [](const TNameHead& a, const TNameHead& b) { return a.Units < b.Units; });
    for (TNameHead* run = begin; run != end;) {
        TNameHead* runEnd = run + 1;
        while (runEnd != end && runEnd->Units == run->Units)
            ++runEnd;
        if (runEnd - run > 1) {
            if ((run->Units & 0xFFFF) != 0)
                SortNameHeads(run, runEnd, names, offset + 4);
            else
                std::sort(run, runEnd, [&names](const TNameHead& a, const TNameHead& b) {
                    return names.Entries[a.Index]->Name < names.Entries[b.Index]->Name;
                });
        }
        run = runEnd;
    }
}

// The places of a folder's entries in ordinal order of their upper-cased names.
void OrderFolderEntries(const TOrderedNames& names, std::vector<TNameHead>& order)
{
    order.resize(names.Entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i].Index = static_cast<quint32>(i);
    if (order.size() > 1)
        SortNameHeads(order.data(), order.data() + order.size(), names, 0);
}

} // namespace

TzFileList::TzFileList()
{
    FQuickSort.SetCompareFunction([this](int Index1, int Index2, int SortOrder) {
        return CompareRecs(Index1, Index2, SortOrder);
    });
    FQuickSort.SetExchangeProcedure([this](int Index1, int Index2) { ExchangeRecs(Index1, Index2); });
}

TzFileList::~TzFileList()
{
    ClearRecs();
}

void TzFileList::Error(const QString& text) const
{
    throw TzFileListError(QStringLiteral("(TzFileList) Error:\r") + text);
}

void TzFileList::CheckIndex(int Index, const char* Routine) const
{
    if (Index < 0 || Index >= FileCount())
        Error(QStringLiteral("Index out of bounds :") + QString::number(Index) + QStringLiteral("\rin rtn: ")
            + QLatin1String(Routine));
}

const TzFileInfoRec& TzFileList::RecAt(int Index, const char* Routine) const
{
    CheckIndex(Index, Routine);
    return FFileInfoRecList[Index].Rec;
}

TzFileInfoRec& TzFileList::RecAt(int Index, const char* Routine)
{
    CheckIndex(Index, Routine);
    return FFileInfoRecList[Index].Rec;
}

const QString& TzFileList::KeyAt(int Index) const
{
    const TzFileListEntry& entry = FFileInfoRecList[Index];
    if (!entry.KeyMade) {
        entry.Key = UpperCaseAscii(entry.Rec.FilePath) + UpperCaseAscii(entry.Rec.FileName);
        entry.KeyMade = true;
    }
    return entry.Key;
}

void TzFileList::ClearRecs()
{
    FFileInfoRecList.clear();
}

int TzFileList::AddRec()
{
    if (FFileInfoRecList.size() >= static_cast<size_t>(INT_MAX))
        return -1;
    try {
        FFileInfoRecList.emplace_back();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return FileCount() - 1;
}

void TzFileList::DeleteRec(int Index)
{
    CheckIndex(Index, "DeleteRec");
    FFileInfoRecList.erase(FFileInfoRecList.begin() + Index);
}

QString TzFileList::GetFileName(int Index) const
{
    return RecAt(Index, "GetFileName").FileName;
}

QString TzFileList::GetFilePath(int Index) const
{
    return RecAt(Index, "GetFilePath").FilePath;
}

double TzFileList::GetFileSize(int Index) const
{
    return RecAt(Index, "GetFileSize").FileSize;
}

TDateTime TzFileList::GetCreationDateTime(int Index) const
{
    return RecAt(Index, "GetCreationDateTime").CreationDateTime;
}

QString TzFileList::GetFullFileName(int Index) const
{
    CheckIndex(Index, "GetFullFileName");
    return GetFilePath(Index) + GetFileName(Index);
}

void TzFileList::SetFileName(int Index, const QString& Value)
{
    CheckIndex(Index, "SetFileName");
    TzFileListEntry& entry = FFileInfoRecList[Index];
    entry.Rec.FileName = Value;
    entry.KeyMade = false;
}

void TzFileList::SetFilePath(int Index, const QString& Value)
{
    CheckIndex(Index, "SetFilePath");
    TzFileListEntry& entry = FFileInfoRecList[Index];
    entry.Rec.FilePath = Value;
    entry.KeyMade = false;
}

void TzFileList::SetFileSize(int Index, double Value)
{
    RecAt(Index, "SetFileSize").FileSize = Value;
}

void TzFileList::SetCreationDateTime(int Index, TDateTime Value)
{
    RecAt(Index, "SetCreationDateTime").CreationDateTime = Value;
}

int TzFileList::IndexByFullFileName(const QString& FullFileName) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString key = UpperCaseAscii(FullFileName);
    for (int i = 0; i < FileCount(); ++i)
        if (collator.compare(KeyAt(i), key) == 0)
            return i;
    return -1;
}

void TzFileList::SortByFullFileName()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One sort key per record, computed once: comparing keys is far cheaper than collating texts.
    struct Keyed {
        QCollatorSortKey SortKey;
        int Index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(FFileInfoRecList.size());
    for (int i = 0; i < FileCount(); ++i)
        keyed.push_back({ collator.sortKey(KeyAt(i)), i });
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.SortKey.compare(b.SortKey) < 0; });
    std::vector<TzFileListEntry> sorted;
    sorted.reserve(FFileInfoRecList.size());
    for (const Keyed& k : keyed)
        sorted.push_back(std::move(FFileInfoRecList[k.Index]));
    FFileInfoRecList.swap(sorted);
}

void TzFileList::SortByFileName()
{
    FQuickSort.Execute(0, FileCount() - 1, 2);
}

void TzFileList::SortByCreationDateTime()
{
    FQuickSort.Execute(0, FileCount() - 1, 3);
}

void TzFileList::SortByFileSize()
{
    FQuickSort.Execute(0, FileCount() - 1, 4);
}

int TzFileList::CompareRecs(int Index1, int Index2, int SortOrder) const
{
    switch (SortOrder & 0xFF) {
    case 2: {
        const TzFileInfoRec& a = RecAt(Index1, "GetFileName");
        const TzFileInfoRec& b = RecAt(Index2, "GetFileName");
        return CompareUpperAscii(a.FileName, b.FileName);
    }
    case 3: {
        const TDateTime a = GetCreationDateTime(Index1);
        const TDateTime b = GetCreationDateTime(Index2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case 4: {
        const double a = GetFileSize(Index1);
        const double b = GetFileSize(Index2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    default:
        return 0;
    }
}

void TzFileList::ExchangeRecs(int Index1, int Index2)
{
    std::swap(FFileInfoRecList[Index1], FFileInfoRecList[Index2]);
}

void TzFileList::CountFinding()
{
    if (FindingCounter > 5) {
        FindingCounter = 0;
        QCoreApplication::processEvents();
    }
    ++FindingCounter;
}

bool TzFileList::Execute()
{
    if (FIsExecuting)
        return false;
    FindingCounter = 0;
    ClearRecs();
    FAbort = false;
    FMatchedTotalFiles = 0;
    FMatchedTotalFilesSize = 0;
    FIsExecuting = true;
    const auto idle = qScopeGuard([this] { FIsExecuting = false; });

    TzFileMatchList include;
    TzFileMatchList exclude;
    TzFileMatchList except;
    include.AssignMaskPatterns(FIncludeMask);
    exclude.AssignMaskPatterns(FExcludeMask);
    except.AssignMaskPatterns(FExcludeExceptMask);
    if (include.Count() == 0)
        include.Add(QStringLiteral("*.*"));
    return ScanFolder(FSearchPath, include, exclude, except);
}

void TzFileList::TakeFile(const QString& folder, const QString& name, qint64 size, TDateTime modified)
{
    const int i = AddRec();
    if (i < 0)
        CheckIndex(i, "SetFileName");
    TzFileListEntry& entry = FFileInfoRecList[i];
    entry.Rec.FileName = name;
    entry.Rec.FilePath = folder;
    entry.Rec.FileSize = static_cast<double>(size);
    entry.Rec.CreationDateTime = modified;
    FMatchedTotalFiles += 1;
    FMatchedTotalFilesSize += static_cast<double>(size);
}

// Depth first, a folder's own files before its sub-folders, as a recursive scan would give
// them; but with a stack of its own, so the depth of a tree cannot exhaust the call stack, and
// each folder is read whole and closed before its sub-folders are entered. A folder reached
// again through a link while it is being scanned (a link loop) is passed over.
bool TzFileList::ScanFolder(const QString& Path, const TzFileMatchList& include, const TzFileMatchList& exclude,
    const TzFileMatchList& except)
{
    std::vector<TScanFrame> stack;
    std::vector<TFolderEntry> entries;
    TOrderedNames names;
    std::vector<TNameHead> order;
    TListDateTimes dateTimes;

    const auto scanFiles = [&](TScanFrame& frame) {
        frame.Cursor.Note();
        TFolderReader reader;
        if (!reader.Open(frame.Folder))
            return;
        frame.Identity = reader.Identity();
        for (size_t k = 0; k + 1 < stack.size(); ++k)
            if (stack[k].Identity == frame.Identity)
                return;
        entries.clear();
        // The folder's entries in ordinal order of their upper-cased names, so time-stamped
        // mail names come in time order; put in order while their status is looked up.
        reader.ReadAll(entries, [&] {
            names.Assign(entries);
            OrderFolderEntries(names, order);
        });
        // Room for every file of the folder, growing as a list grows, not by the folder.
        const size_t needed = FFileInfoRecList.size() + entries.size();
        if (needed > FFileInfoRecList.capacity())
            FFileInfoRecList.reserve(std::max(needed, FFileInfoRecList.capacity() * 2));

        for (const TNameHead& h : order) {
            const TFolderEntry& e = *names.Entries[h.Index];
            if (e.Kind == TFolderEntryKind::Folder)
                continue;
            CountFinding();
            if (FAbort)
                break;
            // Only regular files: opening a fifo or a device would block or read without end.
            if (e.Kind != TFolderEntryKind::File)
                continue;
            if (include.IsMatchMaskList(frame.Folder, e.Name)
                && (except.IsMatchMaskList(frame.Folder, e.Name) || !exclude.IsMatchMaskList(frame.Folder, e.Name)))
                TakeFile(frame.Folder, e.Name, e.Size, dateTimes.Of(e.ModifiedSeconds));
        }
        // Hidden folders are not handed out to the folder pass, so they are never entered.
        if (FRecursion && !FAbort)
            for (const TNameHead& h : order)
                if (names.Entries[h.Index]->Kind == TFolderEntryKind::Folder && !names.Entries[h.Index]->Hidden)
                    frame.SubFolders.push_back(names.Entries[h.Index]->Name);
    };

    const auto putBackAll = qScopeGuard([&stack] {
        // An error leaves the scan: every folder still open puts the cursor back, innermost first.
        while (!stack.empty()) {
            stack.back().Cursor.PutBack();
            stack.pop_back();
        }
    });

    TScanFrame root;
    root.Folder = HasSuffix(Path, QStringLiteral("/")) ? Path : Path + QLatin1Char('/');
    stack.push_back(std::move(root));
    scanFiles(stack.back());

    while (!stack.empty()) {
        TScanFrame& top = stack.back();
        if (FAbort || top.Next >= top.SubFolders.size()) {
            top.Cursor.PutBack();
            stack.pop_back();
            continue;
        }
        const QString name = top.SubFolders[top.Next++];
        CountFinding();
        if (FAbort || IsDotOrDotDot(name))
            continue;
        TScanFrame child;
        child.Folder = top.Folder + name + QLatin1Char('/');
        stack.push_back(std::move(child));
        scanFiles(stack.back());
    }
    return !FAbort;
}
