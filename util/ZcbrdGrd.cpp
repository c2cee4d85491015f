/*
 * Implements the clipboard grid's classes: a tagged value, a list of field definitions with a
 * cached lookup by name, a record of values, and the table that owns the records and one field
 * list. Each class checks indexes with IndexInRange and raises its own error type through
 * RaiseError, which joins the class name with the detail. Lists grow only through Append, which
 * answers -1 instead of throwing when memory or the 32-bit index range runs out. The table calls
 * its handler after each change of the record count. The field list drops its cached name answers
 * whenever fields are added, deleted, renamed or cleared.
 */
#include "ZcbrdGrd.h"
#include "util/Zstrrtns.h"
#include "util/zInter.h"
#include <QCollator>
#include <QCoreApplication>
#include <climits>
#include <new>

namespace {

// "(<class>) Error:" and one carriage return before the detail, in every class of the table.
template <class TError>
[[noreturn]] void RaiseError(const char* className, const QString& detail)
{
    // For example, className "TzClpBrdRec" and detail "x" give "(TzClpBrdRec) Error:\rx".
    throw TError(QLatin1Char('(') + QLatin1String(className) + QLatin1String(") Error:\r") + detail);
}

QString IndexErrorText(qint32 index, const char* routine)
{
    // Index 7 asked of Get gives "Index out of bounds :7\rin rtn: Get".
    return QStringLiteral("Index out of bounds :") + QString::number(index) + QStringLiteral("\rin rtn: ")
        + QLatin1String(routine);
}

bool IndexInRange(qint32 index, std::size_t count)
{
    // A negative index fails before the cast, so it never becomes a huge size_t that would pass
    // the compare.
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

// Appends the item that make gives and answers its index; -1, with the list as it was, when
// the list cannot grow: out of memory, or INT_MAX items already (indexes are 32-bit).
template <class TList, class TMake>
qint32 Append(TList& list, TMake make)
{
    // At most INT_MAX - 1 items before the push, so the new index, size minus one, still fits a
    // qint32.
    if (list.size() >= static_cast<std::size_t>(INT_MAX))
        return -1;
    try {
        // When make throws, nothing is pushed; when the push itself throws, the vector keeps its
        // old contents, since these element types move without throwing. Either way -1 means the
        // list is unchanged.
        list.push_back(make());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<qint32>(list.size()) - 1;
}

// Names asked for since the keys last changed, kept up to this many.
constexpr std::size_t MaxLookups = 32;

} // namespace

// ---- TzClpBrdGridFieldData ----

void TzClpBrdGridFieldData::Error(const QString& Msg) const
{
    RaiseError<TzClpBrdGridFieldDataError>("TzClpBrdGridFieldData", Msg);
}

void TzClpBrdGridFieldData::CheckType(TzClpBrdGridFieldDataType Wanted, const char* Text) const
{
    // A fresh value is tagged cbgrUnknown, so every As... read of it raises.
    if (FClpBrdGridFieldDataType != Wanted)
        Error(TranslateText(QLatin1String(Text)));
}

QString TzClpBrdGridFieldData::AsString() const
{
    CheckType(cbgrString, "unable to access data type as a String");
    return FString;
}

void TzClpBrdGridFieldData::SetAsString(const QString& Value)
{
    FString = Value;
    FClpBrdGridFieldDataType = cbgrString;
}

qint32 TzClpBrdGridFieldData::AsInteger() const
{
    CheckType(cbgrInteger, "unable to access data type as a Integer");
    return FInteger;
}

void TzClpBrdGridFieldData::SetAsInteger(qint32 Value)
{
    FInteger = Value;
    FClpBrdGridFieldDataType = cbgrInteger;
}

long double TzClpBrdGridFieldData::AsFloat() const
{
    CheckType(cbgrFloat, "unable to access data type as a Float");
    return FFloat;
}

void TzClpBrdGridFieldData::SetAsFloat(long double Value)
{
    FFloat = Value;
    FClpBrdGridFieldDataType = cbgrFloat;
}

TDateTime TzClpBrdGridFieldData::AsDateTime() const
{
    CheckType(cbgrDateTime, "unable to access data type as a DateTime");
    return FDatetime;
}

void TzClpBrdGridFieldData::SetAsDateTime(TDateTime Value)
{
    FDatetime = Value;
    FClpBrdGridFieldDataType = cbgrDateTime;
}

// ---- TzClpBrdGridFieldList ----

TzClpBrdGridFieldList::TzClpBrdGridFieldList() = default;

TzClpBrdGridFieldList::~TzClpBrdGridFieldList()
{
    ClearFields();
}

void TzClpBrdGridFieldList::Error(const QString& Msg) const
{
    RaiseError<TzClpBrdGridFieldListError>("TzClpBrdGridFieldList", Msg);
}

void TzClpBrdGridFieldList::CheckIndex(qint32 Index, const char* Routine) const
{
    if (!IndexInRange(Index, FFieldList.size()))
        Error(IndexErrorText(Index, Routine));
}

void TzClpBrdGridFieldList::ClearFields()
{
    FFieldList.clear();
    FLookups.clear();
}

qint32 TzClpBrdGridFieldList::AddField()
{
    const qint32 index = Append(FFieldList, [] { return TEntry{ QString(), std::make_unique<TzClpBrdGridField>() }; });
    // Cached answers were taken against the old list, so they are dropped whenever the list
    // changes.
    FLookups.clear();
    return index;
}

TzClpBrdGridField& TzClpBrdGridFieldList::Get(qint32 Index)
{
    CheckIndex(Index, "Get");
    return *FFieldList[Index].Field;
}

void TzClpBrdGridFieldList::DeleteField(qint32 Index)
{
    CheckIndex(Index, "DeleteField");
    // Every later definition moves down by one, which makes cached indexes wrong.
    FFieldList.erase(FFieldList.begin() + Index);
    FLookups.clear();
}

void TzClpBrdGridFieldList::SetDataType(qint32 Index, TzClpBrdGridFieldDataType Value)
{
    CheckIndex(Index, "SetDataType");
    FFieldList[Index].Field->DataType = Value;
}

void TzClpBrdGridFieldList::SetDataSize(qint32 Index, qint32 Value)
{
    CheckIndex(Index, "SetDataSize");
    FFieldList[Index].Field->DataSize = Value;
}

void TzClpBrdGridFieldList::SetFieldName(qint32 Index, const QString& Value)
{
    CheckIndex(Index, "SetFieldName");
    TEntry& entry = FFieldList[Index];
    entry.Field->FieldName = Value;
    // The key is upper-cased once here; SearchKey receives the query upper-cased the same way.
    entry.Key = UpperCaseAscii(Value);
    FLookups.clear();
}

qint32 TzClpBrdGridFieldList::IndexByFieldName(const QString& FieldName) const
{
    // The cache is keyed on the exact text asked for: "name" and "Name" take two entries, though
    // both reach the same key.
    for (const auto& [name, index] : FLookups)
        if (name == FieldName)
            return index;
    const qint32 index = SearchKey(UpperCaseAscii(FieldName));
    // When the cache is full it is emptied as a whole rather than by one entry, so it never holds
    // more than 32 entries and refills with the names now in use. A -1 answer is cached too.
    if (FLookups.size() >= MaxLookups)
        FLookups.clear();
    FLookups.emplace_back(FieldName, index);
    return index;
}

qint32 TzClpBrdGridFieldList::SearchKey(const QString& Key) const
{
    // Keys are compared as the user's locale collates them, ignoring case; the same text is
    // equal in any collation, so the collator is asked only about the others.
    QCollator collator;
    // A new collator is built for each uncached search. Because it ignores case, keys that differ
    // only in non-ASCII case, which UpperCaseAscii leaves alone, can still be equal.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (std::size_t i = 0; i < FFieldList.size(); ++i)
        if (FFieldList[i].Key == Key || collator.compare(FFieldList[i].Key, Key) == 0)
            return static_cast<qint32>(i);
    return -1;
}

// ---- TzClpBrdRec ----

TzClpBrdRec::TzClpBrdRec() = default;

TzClpBrdRec::~TzClpBrdRec()
{
    ClearFieldDataList();
}

void TzClpBrdRec::Error(const QString& Msg) const
{
    RaiseError<TzClpBrdRecError>("TzClpBrdRec", Msg);
}

void TzClpBrdRec::CheckIndex(qint32 Index, const char* Routine) const
{
    if (!IndexInRange(Index, FFieldDataList.size()))
        Error(IndexErrorText(Index, Routine));
}

void TzClpBrdRec::ClearFieldDataList()
{
    FFieldDataList.clear();
}

qint32 TzClpBrdRec::AddFieldData()
{
    return Append(FFieldDataList, [] { return std::make_unique<TzClpBrdGridFieldData>(); });
}

TzClpBrdGridFieldData& TzClpBrdRec::Get(qint32 Index)
{
    CheckIndex(Index, "Get");
    return *FFieldDataList[Index];
}

void TzClpBrdRec::DeleteFieldData(qint32 Index)
{
    CheckIndex(Index, "DeleteFieldData");
    FFieldDataList.erase(FFieldDataList.begin() + Index);
}

// ---- TzClpBrdGrid ----

TzClpBrdGrid::TzClpBrdGrid()
    : FFields(std::make_unique<TzClpBrdGridFieldList>())
{
}

TzClpBrdGrid::~TzClpBrdGrid()
{
    // The handler is dropped first, so ClearRecs, which always notifies, calls nothing while the
    // table is being destroyed.
    FOnRecordCountChanged = nullptr;
    ClearRecs();
}

void TzClpBrdGrid::Error(const QString& Msg) const
{
    RaiseError<TzClpBrdGridError>("TzClpBrdGrid", Msg);
}

void TzClpBrdGrid::CheckIndex(qint32 Index, const char* Routine) const
{
    if (!IndexInRange(Index, FRecsList.size()))
        Error(IndexErrorText(Index, Routine));
}

void TzClpBrdGrid::DoRecordCountChanged()
{
    if (!FOnRecordCountChanged)
        return;
    // A copy: the handler may assign another handler, or none, while it runs.
    const TzClpBrdGridNotifyEvent handler = FOnRecordCountChanged;
    handler(this);
    // Pending events run here before the caller goes on, so code run by any of them may read or
    // change the table at this point.
    QCoreApplication::processEvents();
}

void TzClpBrdGrid::ClearAll()
{
    ClearRecs();
    FFields->ClearFields();
    DoRecordCountChanged();
}

void TzClpBrdGrid::ClearRecs()
{
    FRecsList.clear();
    DoRecordCountChanged();
}

qint32 TzClpBrdGrid::AddRec()
{
    return Append(FRecsList, [this] {
        auto rec = std::make_unique<TzClpBrdRec>();
        // One value is added per current field definition. A failure throws bad_alloc, which
        // Append catches, so the half-built record is freed and the list stays as it was.
        for (qint32 i = 0; i < FFields->FieldCount(); ++i)
            if (rec->AddFieldData() < 0)
                throw std::bad_alloc();
        return rec;
    });
}

qint32 TzClpBrdGrid::AddEmptyRec()
{
    // The record gets its values before it joins the list: handlers run, and pending events with
    // them, at both notifications, and must never meet a record without its values.
    const qint32 index = AddRec();
    // The first notification comes even when AddRec failed, with the count unchanged; only a
    // successful add brings the second one.
    DoRecordCountChanged();
    if (index < 0)
        return -1;
    DoRecordCountChanged();
    return index;
}

TzClpBrdRec& TzClpBrdGrid::Get(qint32 Index)
{
    CheckIndex(Index, "Get");
    return *FRecsList[Index];
}

TzClpBrdGridFieldData& TzClpBrdGrid::GetFieldData(qint32 RecIndex, qint32 FieldIndex)
{
    CheckIndex(RecIndex, "GetFieldData");
    // The record's own Get checks FieldIndex and raises TzClpBrdRecError. For example, field 3 of
    // a record added while the table had only 2 fields fails there.
    return FRecsList[RecIndex]->Get(FieldIndex);
}

bool TzClpBrdGrid::FieldIndexByName(const QString& FName, qint32& Index) const
{
    Index = FFields->IndexByFieldName(FName);
    return Index >= 0;
}

qint32 TzClpBrdGrid::FindFieldIndex(const QString& FName) const
{
    qint32 index = -1;
    // For an unknown name, the index stays -1 and the error carries the translated text, then " :"
    // and the name.
    if (!FieldIndexByName(FName, index))
        Error(TranslateText(QStringLiteral("Cannot find field")) + QStringLiteral(" :") + FName);
    return index;
}

TzClpBrdGridFieldData& TzClpBrdGrid::DataByName(qint32 RecIndex, const QString& FName)
{
    const qint32 fieldIndex = FindFieldIndex(FName);
    return GetFieldData(RecIndex, fieldIndex);
}

TzClpBrdGridField& TzClpBrdGrid::FieldByName(const QString& FName)
{
    return FFields->Get(FindFieldIndex(FName));
}

void TzClpBrdGrid::DeleteRec(qint32 Index)
{
    CheckIndex(Index, "DeleteRec");
    FRecsList.erase(FRecsList.begin() + Index);
    DoRecordCountChanged();
}

bool TzClpBrdGrid::AddField(const QString& Name, qint32 Size, TzClpBrdGridFieldDataType Type)
{
    // Records already in the table keep their value counts; only records added later get a value
    // for this field.
    const qint32 index = FFields->AddField();
    FFields->SetDataSize(index, Size);
    FFields->SetFieldName(index, Name);
    FFields->SetDataType(index, Type);
    return true;
}

bool TzClpBrdGrid::AddStringField(const QString& Fname)
{
    return AddField(Fname, 0, cbgrString);
}

bool TzClpBrdGrid::AddIntegerField(const QString& Fname)
{
    return AddField(Fname, 0, cbgrInteger);
}

bool TzClpBrdGrid::AddFloatField(const QString& Fname)
{
    return AddField(Fname, 0, cbgrFloat);
}

bool TzClpBrdGrid::AddDateTimeField(const QString& Fname)
{
    return AddField(Fname, 0, cbgrDateTime);
}
