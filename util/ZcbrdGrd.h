// The clipboard grid: a small in-memory table of named, typed fields and records of typed
// values. The mail client keeps one as its file clipboard ("Name", "Date", "Size") and shows the
// record count from OnRecordCountChanged.
//
// Values and field definitions line up by position only: a record gets one value per field
// definition when it is added, and later changes of the fields do not reach it. Indexes are
// checked everywhere; a bad one raises the owning class's error naming the routine. Everything
// runs on the GUI thread: each notification lets pending events run before the table goes on.
#pragma once
#include "platform/uSysUtils.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>


enum TzClpBrdGridFieldDataType : quint8 {
    cbgrUnknown = 0,
    cbgrString = 1,
    cbgrInteger = 2,
    cbgrFloat = 3,
    cbgrDateTime = 4,
};

class TzClpBrdGridError : public Exception {
public:
    using Exception::Exception;
};
class TzClpBrdRecError : public Exception {
public:
    using Exception::Exception;
};
class TzClpBrdGridFieldListError : public Exception {
public:
    using Exception::Exception;
};
class TzClpBrdGridFieldDataError : public Exception {
public:
    using Exception::Exception;
};

// One field definition. The table sets all but InhibitAutoCopyToDataset, which it never reads.
struct TzClpBrdGridField {
    QString FieldName;
    TzClpBrdGridFieldDataType DataType = cbgrUnknown;
    qint32 DataSize = 0;
    bool InhibitAutoCopyToDataset = false;
};

// One value. The tag is the type last written, whatever the field definition says; a value reads
// back only under its tag (no conversion), and a fresh one under none.
class TzClpBrdGridFieldData {
public:
    TzClpBrdGridFieldDataType DataType() const { return FClpBrdGridFieldDataType; }

    QString AsString() const;
    void SetAsString(const QString& Value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 Value);
    long double AsFloat() const;
    void SetAsFloat(long double Value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);

    [[noreturn]] void Error(const QString& Msg) const;

private:
    // Raises Text, translated, unless the tag is Wanted.
    void CheckType(TzClpBrdGridFieldDataType Wanted, const char* Text) const;

    TzClpBrdGridFieldDataType FClpBrdGridFieldDataType = cbgrUnknown;
    QString FString;
    qint32 FInteger = 0;
    long double FFloat = 0;
    TDateTime FDatetime = 0;
};

// The field definitions in the order of adding, each under its name upper-cased (a to z only).
// Equal names are allowed; a lookup by name finds the first.
class TzClpBrdGridFieldList {
public:
    TzClpBrdGridFieldList();
    ~TzClpBrdGridFieldList();
    TzClpBrdGridFieldList(const TzClpBrdGridFieldList&) = delete;
    TzClpBrdGridFieldList& operator=(const TzClpBrdGridFieldList&) = delete;

    void ClearFields();
    qint32 FieldCount() const { return static_cast<qint32>(FFieldList.size()); }
    // A definition with empty name, type cbgrUnknown and size 0; its index, or -1 when the list
    // cannot grow.
    qint32 AddField();
    TzClpBrdGridField& Get(qint32 Index);
    void DeleteField(qint32 Index);
    void SetDataType(qint32 Index, TzClpBrdGridFieldDataType Value);
    void SetDataSize(qint32 Index, qint32 Value);
    void SetFieldName(qint32 Index, const QString& Value);
    // The first definition whose key equals FieldName upper-cased, ignoring case in the collation
    // of the user's locale; -1 when none does.
    qint32 IndexByFieldName(const QString& FieldName) const;

    [[noreturn]] void Error(const QString& Msg) const;

private:
    struct TEntry {
        QString Key;
        std::unique_ptr<TzClpBrdGridField> Field;
    };
    void CheckIndex(qint32 Index, const char* Routine) const;
    qint32 SearchKey(const QString& Key) const;

    std::vector<TEntry> FFieldList;
    // Answers of IndexByFieldName since the keys last changed: the collation is dear, and a
    // table is read field by field, record after record, under the same few names.
    mutable std::vector<std::pair<QString, qint32>> FLookups;
};

// One record: a value per field definition at the time it was added.
class TzClpBrdRec {
public:
    TzClpBrdRec();
    ~TzClpBrdRec();
    TzClpBrdRec(const TzClpBrdRec&) = delete;
    TzClpBrdRec& operator=(const TzClpBrdRec&) = delete;

    void ClearFieldDataList();
    qint32 FieldDataCount() const { return static_cast<qint32>(FFieldDataList.size()); }
    // An unwritten value; its index, or -1 when the list cannot grow.
    qint32 AddFieldData();
    TzClpBrdGridFieldData& Get(qint32 Index);
    void DeleteFieldData(qint32 Index);

    [[noreturn]] void Error(const QString& Msg) const;

private:
    void CheckIndex(qint32 Index, const char* Routine) const;

    std::vector<std::unique_ptr<TzClpBrdGridFieldData>> FFieldDataList;
};

class TzClpBrdGrid;
// Called with the table as Sender after every change of the record count.
using TzClpBrdGridNotifyEvent = std::function<void(TzClpBrdGrid* Sender)>;

class TzClpBrdGrid {
public:
    TzClpBrdGrid();
    // Sends no notification.
    ~TzClpBrdGrid();
    TzClpBrdGrid(const TzClpBrdGrid&) = delete;
    TzClpBrdGrid& operator=(const TzClpBrdGrid&) = delete;

    const TzClpBrdGridNotifyEvent& OnRecordCountChanged() const { return FOnRecordCountChanged; }
    void SetOnRecordCountChanged(TzClpBrdGridNotifyEvent Handler) { FOnRecordCountChanged = std::move(Handler); }

    // The records, then the field definitions; notifies after each.
    void ClearAll();
    // Notifies once, also when there were no records.
    void ClearRecs();
    qint32 RecCount() const { return static_cast<qint32>(FRecsList.size()); }
    // Appends a record holding one unwritten value per field definition and notifies twice; the
    // record is complete before the first notification, so a handler sees it whole. Its index, or
    // -1 after one notification when it cannot be added whole.
    qint32 AddEmptyRec();
    TzClpBrdRec& Get(qint32 Index);
    TzClpBrdGridFieldData& GetFieldData(qint32 RecIndex, qint32 FieldIndex);
    // The name is looked up first: an unknown name is reported even when RecIndex is bad too.
    TzClpBrdGridFieldData& DataByName(qint32 RecIndex, const QString& FName);
    TzClpBrdGridField& FieldByName(const QString& FName);
    // Notifies once the record is gone.
    void DeleteRec(qint32 Index);
    // Field definitions; names are not checked. No notification.
    bool AddStringField(const QString& Fname);
    bool AddIntegerField(const QString& Fname);
    bool AddFloatField(const QString& Fname);
    bool AddDateTimeField(const QString& Fname);

    [[noreturn]] void Error(const QString& Msg) const;

private:
    bool AddField(const QString& Name, qint32 Size, TzClpBrdGridFieldDataType Type);
    // A complete record appended, or -1 when it could not be added whole.
    qint32 AddRec();
    bool FieldIndexByName(const QString& FName, qint32& Index) const;
    qint32 FindFieldIndex(const QString& FName) const;
    void DoRecordCountChanged();
    void CheckIndex(qint32 Index, const char* Routine) const;

    std::unique_ptr<TzClpBrdGridFieldList> FFields;
    std::vector<std::unique_ptr<TzClpBrdRec>> FRecsList;
    TzClpBrdGridNotifyEvent FOnRecordCountChanged;
};
