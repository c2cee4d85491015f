// The clipboard grid: its fields, records, typed values, errors and notifications.
#include "LanguageTestSupport.h"
#include "util/ZcbrdGrd.h"
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <new>
#include <typeinfo>
#include <vector>

// Allocation failures on demand, for the cases where a list cannot grow: with FailAllocationIn
// set to n, the n-th allocation through operator new on this thread from then on fails. Qt's
// containers allocate through malloc and are not touched. Every form of new and delete is
// replaced, so that nothing allocated by one form of the library's is freed by one of these (a
// sanitizer reports that as a mismatch).
namespace {
// 0 leaves allocation alone. With n > 0 every allocation through operator new counts it down and
// the one that reaches 0 fails: set to 2, the next allocation succeeds and leaves 1, the one after
// returns nullptr. Being thread_local, allocations on other threads neither fail nor use up the
// count.
thread_local long FailAllocationIn = 0;

// The memory of one allocation, nullptr when it is the one that fails (or there is none).
void* Allocate(std::size_t size, std::size_t alignment = 0)
{
    // The count is only decremented while armed, so after the failing allocation it rests at 0 and
    // every later allocation succeeds until it is set again.
    if (FailAllocationIn > 0 && --FailAllocationIn == 0)
        return nullptr;
    // A request of 0 bytes is raised to 1 so that malloc's answer for zero cannot be read as the
    // failure and turned into bad_alloc.
    size = std::max<std::size_t>(size, 1);
    // Alignments up to max_align_t are what malloc already gives; larger ones go to aligned_alloc,
    // whose size must be a multiple of the alignment, so it is rounded up: 40 bytes at 64 become
    // (40 + 63) / 64 * 64 = 64.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// For the throwing forms of new: a failed allocation becomes std::bad_alloc, as the language
// requires of them, instead of a null pointer.
void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = Allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Plain, array and aligned forms throw; the nothrow forms below return nullptr for the same
// failure.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, std::size_t(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(size, std::size_t(a)); }
// Memory from malloc and from aligned_alloc alike is released with free, so every delete form,
// sized or aligned, goes the same way.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// The mail client's file clipboard: "Name" and "Date" strings, "Size" an integer, with a handler
// that counts the notifications.
struct TClipboard {
    // Fields are added in the order Name, Date, Size, so their indexes are 0, 1 and 2 in the cases
    // below.
    TzClpBrdGrid grid;
    // How often the grid's record-count handler ran; each case expects its own count.
    int notified = 0;

    TClipboard()
    {
        grid.AddStringField(QStringLiteral("Name"));
        grid.AddStringField(QStringLiteral("Date"));
        grid.AddIntegerField(QStringLiteral("Size"));
        // The handler checks that the grid passes itself as the sender and counts each call.
        grid.SetOnRecordCountChanged([this](TzClpBrdGrid* sender) {
            EXPECT_EQ(sender, &grid);
            ++notified;
        });
    }
};

// What an action gave: its answer, or the error class and message it raised.
template <class TAction>
QString Outcome(TAction action)
{
    // Only these four error classes become text; anything else, std::bad_alloc included, leaves
    // Outcome and fails the test. The class name in front lets one expected string check both
    // which class was raised and its message.
    try {
        return action();
    } catch (const TzClpBrdGridError& e) {
        return QStringLiteral("TzClpBrdGridError ") + e.Message();
    } catch (const TzClpBrdRecError& e) {
        return QStringLiteral("TzClpBrdRecError ") + e.Message();
    } catch (const TzClpBrdGridFieldListError& e) {
        return QStringLiteral("TzClpBrdGridFieldListError ") + e.Message();
    } catch (const TzClpBrdGridFieldDataError& e) {
        return QStringLiteral("TzClpBrdGridFieldDataError ") + e.Message();
    }
}

QString Num(long long n) { return QString::number(n); }

// Outcomes joined by spaces; the items of a braced list are worked out from left to right.
QString Join(std::initializer_list<QString> parts)
{
    // Because of that order, Join({ Num(RecCount()), Num(AddEmptyRec()), Num(RecCount()) }) reads
    // 0, 0, 1 on an empty grid, as the first case expects.
    return QStringList(parts).join(QLatin1Char(' '));
}

// One digit per value, each value's DataType in order: a fresh record of three values gives "000",
// since an unwritten value has type 0 whatever its field's type.
QString Types(TzClpBrdRec& rec)
{
    QString types;
    for (qint32 i = 0; i < rec.FieldDataCount(); ++i)
        types += Num(rec.Get(i).DataType());
    return types;
}

struct TGridCase {
    // what labels the case in failure output; act runs on a fresh clipboard; outcome is the
    // expected answer or error text; notifications is how often the handler must have run by the
    // end, errors or not.
    const char* what;
    std::function<QString(TClipboard&)> act;
    const char* outcome;
    int notifications;
};

// The counts follow from the cases: each AddEmptyRec notifies twice, ClearAll twice, ClearRecs and
// a successful DeleteRec once each, and a failed DeleteRec or a lookup not at all; two adds and a
// delete give 2 + 2 + 1 = 5.
const std::vector<TGridCase> GridCases = {
    { "an added record has one unwritten value per field",
      [](TClipboard& c) { return Join({ Num(c.grid.RecCount()), Num(c.grid.AddEmptyRec()), Num(c.grid.RecCount()), Types(c.grid.Get(0)) }); },
      "0 0 1 000", 2 },
    { "a record added to a table without fields has no values",
      [](TClipboard& c) { c.grid.ClearAll(); return Join({ Num(c.grid.AddEmptyRec()), Num(c.grid.Get(0).FieldDataCount()) }); },
      "0 0", 4 },
    { "a field added later does not reach an older record",
      [](TClipboard& c) { c.grid.AddEmptyRec(); c.grid.AddStringField(QStringLiteral("Late")); return c.grid.DataByName(0, QStringLiteral("Late")).AsString(); },
      "TzClpBrdRecError (TzClpBrdRec) Error:\rIndex out of bounds :3\rin rtn: Get", 2 },
    { "a name is found in any letter case",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          // The lower-case "name" and, below, "SiZe" and "NAME" reach the same definitions as
          // "Name" and "Size".
          c.grid.DataByName(0, QStringLiteral("name")).SetAsString(QStringLiteral("a.xml"));
          c.grid.DataByName(0, QStringLiteral("SiZe")).SetAsInteger(-7);
          // FieldByName returns the definition itself: the Integer field has DataType 2 and
          // DataSize 0, and automatic copying is not inhibited.
          const TzClpBrdGridField& size = c.grid.FieldByName(QStringLiteral("size"));
          return Join({ c.grid.DataByName(0, QStringLiteral("NAME")).AsString(), Num(c.grid.GetFieldData(0, 2).AsInteger()), size.FieldName,
                        Num(size.DataType), Num(size.DataSize), Num(size.InhibitAutoCopyToDataset) });
      },
      "a.xml -7 Size 2 0 0", 2 },
    { "an unknown name is reported before a bad record index",
      [](TClipboard& c) { return c.grid.DataByName(5, QStringLiteral("Subject")).AsString(); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rCannot find field :Subject", 0 },
    { "FieldByName with an unknown name",
      [](TClipboard& c) { return c.grid.FieldByName(QStringLiteral("Nam")).FieldName; },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rCannot find field :Nam", 0 },
    { "DataByName with a bad record index names GetFieldData",
      [](TClipboard& c) { return c.grid.DataByName(5, QStringLiteral("Name")).AsString(); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rIndex out of bounds :5\rin rtn: GetFieldData", 0 },
    { "GetFieldData with a negative record index",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return c.grid.GetFieldData(-1, 0).AsString(); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rIndex out of bounds :-1\rin rtn: GetFieldData", 2 },
    { "GetFieldData with a bad value index is the record's error",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return c.grid.GetFieldData(0, 3).AsString(); },
      "TzClpBrdRecError (TzClpBrdRec) Error:\rIndex out of bounds :3\rin rtn: Get", 2 },
    { "Get on an empty table",
      [](TClipboard& c) { return Num(c.grid.Get(0).FieldDataCount()); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rIndex out of bounds :0\rin rtn: Get", 0 },
    { "DeleteFieldData past the values",
      [](TClipboard& c) { c.grid.AddEmptyRec(); c.grid.Get(0).DeleteFieldData(3); return QString(); },
      "TzClpBrdRecError (TzClpBrdRec) Error:\rIndex out of bounds :3\rin rtn: DeleteFieldData", 2 },
    { "DeleteFieldData removes one value",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          TzClpBrdRec& rec = c.grid.Get(0);
          rec.Get(2).SetAsInteger(9);
          // Deleting value 0 shifts the others down, so the 9 written at index 2 is read at index
          // 1 and the next AddFieldData gets index 2, the count before it.
          rec.DeleteFieldData(0);
          return Join({ Num(rec.FieldDataCount()), Num(rec.Get(1).AsInteger()), Num(rec.AddFieldData()) });
      },
      "2 9 2", 2 },
    { "a value reads only as the type last written",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          c.grid.DataByName(0, QStringLiteral("Name")).SetAsString(QStringLiteral("x"));
          // A value is typed by what was last written, not by its field: a String written into
          // Name cannot be read as an Integer.
          return Num(c.grid.DataByName(0, QStringLiteral("Name")).AsInteger());
      },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a Integer", 2 },
    { "writing another type rebinds the value",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          TzClpBrdGridFieldData& value = c.grid.DataByName(0, QStringLiteral("Name"));
          value.SetAsString(QStringLiteral("x"));
          // Writing an Integer makes the value an Integer; the join reads 42 first and then fails
          // on AsString, so the error text is the whole outcome.
          value.SetAsInteger(42);
          return Join({ Num(value.AsInteger()), value.AsString() });
      },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a String", 2 },
    { "float and date-time values",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          TzClpBrdGridFieldData& value = c.grid.GetFieldData(0, 1);
          // Comparing exactly with the long double 1.0L / 3 checks that the value keeps long
          // double precision and is not rounded on the way.
          value.SetAsFloat(1.0L / 3);
          const bool extended = value.AsFloat() == 1.0L / 3;
          // The same value then becomes a DateTime, whose DataType is 4, though it sits in the
          // Date field's slot of a record.
          value.SetAsDateTime(45000.5);
          return Join({ Num(extended), QString::number(value.AsDateTime(), 'f', 1), Num(value.DataType()) });
      },
      "1 45000.5 4", 2 },
    { "a fresh value as a String",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return c.grid.GetFieldData(0, 0).AsString(); },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a String", 2 },
    { "a fresh value as an Integer",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return Num(c.grid.GetFieldData(0, 2).AsInteger()); },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a Integer", 2 },
    { "a fresh value as a Float",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return QString::number(double(c.grid.GetFieldData(0, 2).AsFloat())); },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a Float", 2 },
    { "a fresh value as a DateTime",
      [](TClipboard& c) { c.grid.AddEmptyRec(); return QString::number(c.grid.GetFieldData(0, 1).AsDateTime()); },
      "TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a DateTime", 2 },
    { "DeleteRec at RecCount sends nothing",
      [](TClipboard& c) { c.grid.AddEmptyRec(); c.grid.DeleteRec(c.grid.RecCount()); return QString(); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rIndex out of bounds :1\rin rtn: DeleteRec", 2 },
    { "DeleteRec removes the record and notifies",
      [](TClipboard& c) {
          c.grid.AddEmptyRec();
          c.grid.AddEmptyRec();
          c.grid.GetFieldData(1, 0).SetAsString(QStringLiteral("second"));
          // Deleting record 0 moves the record that was at 1 down to 0, its value with it.
          c.grid.DeleteRec(0);
          return Join({ Num(c.grid.RecCount()), c.grid.GetFieldData(0, 0).AsString() });
      },
      "1 second", 5 },
    { "ClearAll removes records and fields, notifying twice",
      [](TClipboard& c) { c.grid.AddEmptyRec(); c.grid.ClearAll(); return Join({ Num(c.grid.RecCount()), c.grid.FieldByName(QStringLiteral("Name")).FieldName }); },
      "TzClpBrdGridError (TzClpBrdGrid) Error:\rCannot find field :Name", 4 },
    { "ClearRecs on an empty table notifies once",
      [](TClipboard& c) { c.grid.ClearRecs(); return Num(c.grid.RecCount()); },
      "0", 1 },
    { "ClearRecs keeps the fields",
      [](TClipboard& c) { c.grid.AddEmptyRec(); c.grid.ClearRecs(); c.grid.AddEmptyRec(); return Num(c.grid.Get(0).FieldDataCount()); },
      "3", 5 },
    { "equal names: the first is found",
      [](TClipboard& c) { c.grid.AddFloatField(QStringLiteral("NAME")); return Num(c.grid.FieldByName(QStringLiteral("name")).DataType); },
      "1", 0 },
    { "an empty name is a name",
      [](TClipboard& c) { c.grid.AddDateTimeField(QString()); return Num(c.grid.FieldByName(QString()).DataType); },
      "4", 0 },
    { "names are compared ignoring case beyond ASCII",
      [](TClipboard& c) {
          // The umlaut folds to its lower case for field names, while "Anderung" without it is
          // another name; the inner Outcome keeps that second error from replacing the first
          // result.
          c.grid.AddStringField(QStringLiteral("Änderung"));
          return Join({ c.grid.FieldByName(QStringLiteral("änderung")).FieldName,
                        Outcome([&] { return c.grid.FieldByName(QStringLiteral("Anderung")).FieldName; }) });
      },
      "Änderung TzClpBrdGridError (TzClpBrdGrid) Error:\rCannot find field :Anderung", 0 },
};

TEST(ClpBrdGrid, TheTablesCases)
{
    for (const TGridCase& test : GridCases) {
        // Each case gets its own clipboard, so counts and records never carry over from one case
        // to the next.
        SCOPED_TRACE(test.what);
        TClipboard clipboard;
        // Running act inside Outcome turns a raised error into text, compared as std::string so
        // gtest can print both sides.
        EXPECT_EQ(Outcome([&] { return test.act(clipboard); }).toStdString(), test.outcome);
        // Notifications sent before an error still count, as with the failed DeleteRec after one
        // add.
        EXPECT_EQ(clipboard.notified, test.notifications);
    }
}

struct TFieldListCase {
    // Acts on a list that starts with Name at index 0 and Date at 1.
    const char* what;
    std::function<QString(TzClpBrdGridFieldList&)> act;
    const char* outcome;
};

const std::vector<TFieldListCase> FieldListCases = {
    { "a new definition is empty",
      [](TzClpBrdGridFieldList& l) {
          // The new definition goes at index 2 with an empty name, so an empty-name lookup finds
          // it there.
          const qint32 i = l.AddField();
          const TzClpBrdGridField& f = l.Get(i);
          return Join({ Num(i), Num(l.FieldCount()), '[' + f.FieldName + ']', Num(f.DataType), Num(f.DataSize),
                        Num(f.InhibitAutoCopyToDataset), Num(l.IndexByFieldName(QString())) });
      },
      "2 3 [] 0 0 0 2" },
    { "Get past the end", [](TzClpBrdGridFieldList& l) { return l.Get(2).FieldName; },
      "TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :2\rin rtn: Get" },
    { "DeleteField past the end", [](TzClpBrdGridFieldList& l) { l.DeleteField(2); return QString(); },
      "TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :2\rin rtn: DeleteField" },
    { "SetDataType before the start", [](TzClpBrdGridFieldList& l) { l.SetDataType(-1, cbgrFloat); return QString(); },
      "TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :-1\rin rtn: SetDataType" },
    { "SetDataSize before the start", [](TzClpBrdGridFieldList& l) { l.SetDataSize(-1, 4); return QString(); },
      "TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :-1\rin rtn: SetDataSize" },
    { "SetFieldName past the end", [](TzClpBrdGridFieldList& l) { l.SetFieldName(7, QStringLiteral("x")); return QString(); },
      "TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :7\rin rtn: SetFieldName" },
    { "a renamed definition is found by its new name only",
      [](TzClpBrdGridFieldList& l) {
          // Lookups ignore case: "date" finds Date at 1 before the rename; after it, "date" gives
          // -1 and "RECEIVED" gives 1.
          const qint32 before = l.IndexByFieldName(QStringLiteral("date"));
          l.SetFieldName(1, QStringLiteral("Received"));
          l.SetDataSize(1, 20);
          return Join({ Num(before), Num(l.IndexByFieldName(QStringLiteral("date"))), Num(l.IndexByFieldName(QStringLiteral("RECEIVED"))),
                        Num(l.Get(1).DataSize) });
      },
      "1 -1 1 20" },
    { "DeleteField moves the later definitions up",
      [](TzClpBrdGridFieldList& l) {
          // With Name gone, Date moves up to index 0 and the count drops to 1.
          l.DeleteField(0);
          return Join({ Num(l.FieldCount()), Num(l.IndexByFieldName(QStringLiteral("Date"))), Num(l.IndexByFieldName(QStringLiteral("Name"))) });
      },
      "1 0 -1" },
    { "ClearFields", [](TzClpBrdGridFieldList& l) { l.ClearFields(); return Join({ Num(l.FieldCount()), Num(l.IndexByFieldName(QStringLiteral("Name"))) }); },
      "0 -1" },
};

TEST(ClpBrdGrid, TheFieldListsCases)
{
    for (const TFieldListCase& test : FieldListCases) {
        SCOPED_TRACE(test.what);
        TzClpBrdGridFieldList list;
        // AddField's index is passed straight to SetFieldName.
        for (const char* name : { "Name", "Date" })
            list.SetFieldName(list.AddField(), QString::fromLatin1(name));
        EXPECT_EQ(Outcome([&] { return test.act(list); }).toStdString(), test.outcome);
    }
}

TEST(ClpBrdGrid, EveryErrorIsItsClassesOwnWithItsPrefix)
{
    // Each Error call raises its own class's error; the message is the class name in parentheses,
    // " Error:", a carriage return and the given text, which may be empty.
    TzClpBrdGrid grid;
    TzClpBrdRec rec;
    TzClpBrdGridFieldList list;
    TzClpBrdGridFieldData value;
    EXPECT_EQ(Outcome([&]() -> QString { grid.Error(QStringLiteral("a")); }), QStringLiteral("TzClpBrdGridError (TzClpBrdGrid) Error:\ra"));
    EXPECT_EQ(Outcome([&]() -> QString { rec.Error(QStringLiteral("b")); }), QStringLiteral("TzClpBrdRecError (TzClpBrdRec) Error:\rb"));
    EXPECT_EQ(Outcome([&]() -> QString { list.Error(QString()); }), QStringLiteral("TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\r"));
    EXPECT_EQ(Outcome([&]() -> QString { value.Error(QStringLiteral("d")); }),
              QStringLiteral("TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\rd"));
}

TEST(ClpBrdGrid, FreeingTheTableSendsNothing)
{
    int notified = 0;
    {
        // Two adds notify twice each, and the total stays 4 after the grid is destroyed at the
        // closing brace.
        TzClpBrdGrid grid;
        grid.AddStringField(QStringLiteral("Name"));
        grid.SetOnRecordCountChanged([&notified](TzClpBrdGrid*) { ++notified; });
        grid.AddEmptyRec();
        grid.AddEmptyRec();
    }
    EXPECT_EQ(notified, 4);
}

// Pending events run after each notification, and only when a handler is assigned.
TEST(ClpBrdGrid, EachNotificationLetsPendingEventsRunAfterTheHandler)
{
    TzClpBrdGrid grid;
    bool timerRan = false;
    // A zero-delay timer stays pending until events are processed; without a handler the grid does
    // not process them, so the flag is still false after an add and a ClearAll.
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    grid.AddEmptyRec();
    grid.ClearAll();
    EXPECT_FALSE(timerRan);

    std::vector<bool> ranBeforeHandler;
    // With a handler set, the first notification sees the timer not yet run and the second sees it
    // run: pending events are processed between them, after the first handler call.
    grid.SetOnRecordCountChanged([&](TzClpBrdGrid*) { ranBeforeHandler.push_back(timerRan); });
    grid.AddEmptyRec();
    EXPECT_EQ(ranBeforeHandler, (std::vector<bool> { false, true }));
    EXPECT_TRUE(timerRan);
}

// A handler, or an event run in the pump after it, meets the new record with all its values,
// even at the first notification.
TEST(ClpBrdGrid, TheNewRecordIsCompleteAtBothNotifications)
{
    TClipboard clipboard;
    std::vector<qint32> valuesSeen;
    clipboard.grid.SetOnRecordCountChanged([&](TzClpBrdGrid* grid) {
        // Reads the newest record's value count at each notification; 3 both times shows the
        // values exist before the first one is sent.
        valuesSeen.push_back(grid->Get(grid->RecCount() - 1).FieldDataCount());
        // grid is captured by value because the handler's parameter is gone when the timer fires;
        // RecCount is 1 then, so Size ends as the Integer 1, and reading it with AsInteger proves
        // a timer wrote it.
        QTimer::singleShot(0, [&, grid] { grid->DataByName(grid->RecCount() - 1, QStringLiteral("Size")).SetAsInteger(grid->RecCount()); });
    });
    EXPECT_EQ(clipboard.grid.AddEmptyRec(), 0);
    EXPECT_EQ(valuesSeen, (std::vector<qint32> { 3, 3 }));
    EXPECT_EQ(clipboard.grid.DataByName(0, QStringLiteral("Size")).AsInteger(), 1);
}

// A handler clears the table while AddEmptyRec notifies: the table stays whole, the answer is
// the index the record had, and reading it now is a clean index error.
TEST(ClpBrdGrid, AHandlerClearingTheTableDuringAddEmptyRec)
{
    TClipboard clipboard;
    std::vector<qint32> counts;
    clipboard.grid.SetOnRecordCountChanged([&](TzClpBrdGrid* grid) {
        counts.push_back(grid->RecCount());
        // Only the second record's first notification sees 2 and clears; ClearRecs then notifies
        // again, re-entering this handler with 0, which does not clear again.
        if (grid->RecCount() > 1)
            grid->ClearRecs();
    });
    EXPECT_EQ(clipboard.grid.AddEmptyRec(), 0);
    // AddEmptyRec still answers 1, the index the record had, though the table is empty by the time
    // it returns.
    EXPECT_EQ(clipboard.grid.AddEmptyRec(), 1);
    EXPECT_EQ(clipboard.grid.RecCount(), 0);
    // 1, 1 for the first record; 2, then 0 from the nested ClearRecs, then 0 for the second.
    EXPECT_EQ(counts, (std::vector<qint32> { 1, 1, 2, 0, 0 }));
    EXPECT_EQ(Outcome([&] { return clipboard.grid.DataByName(1, QStringLiteral("Name")).AsString(); }),
              QStringLiteral("TzClpBrdGridError (TzClpBrdGrid) Error:\rIndex out of bounds :1\rin rtn: GetFieldData"));
    // Fields survive ClearRecs: a new record takes index 0 with all three values.
    EXPECT_EQ(clipboard.grid.AddEmptyRec(), 0);
    EXPECT_EQ(clipboard.grid.Get(0).FieldDataCount(), 3);
}

// A record that cannot be made whole is not added: -1 after one notification, the table as it
// was. Every allocation AddEmptyRec makes is failed in turn until one succeeds.
TEST(ClpBrdGrid, ARecordIsAddedWholeOrNotAtAll)
{
    TClipboard clipboard;
    clipboard.grid.AddEmptyRec();
    // Checked after the loop to show that failed adds leave the existing record alone.
    clipboard.grid.GetFieldData(0, 0).SetAsString(QStringLiteral("kept.xml"));
    // The handler disarms the failure: whatever the pump allocates must not fail.
    clipboard.grid.SetOnRecordCountChanged([&clipboard](TzClpBrdGrid*) {
        FailAllocationIn = 0;
        ++clipboard.notified;
    });
    int failures = 0;
    // n picks which allocation inside AddEmptyRec fails; the loop stops at the first n for which
    // the add succeeds, so each earlier n failed a different allocation.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        clipboard.notified = 0;
        // Armed just before the call and disarmed just after, so only allocations made inside
        // AddEmptyRec count toward n.
        FailAllocationIn = n;
        const qint32 index = clipboard.grid.AddEmptyRec();
        FailAllocationIn = 0;
        // A failed add must have notified once and kept RecCount at 1.
        if (index == -1) {
            ++failures;
            EXPECT_EQ(clipboard.notified, 1);
            EXPECT_EQ(clipboard.grid.RecCount(), 1);
            continue;
        }
        // The successful add gets index 1 and both notifications, its record complete with three
        // values.
        EXPECT_EQ(index, 1);
        EXPECT_EQ(clipboard.notified, 2);
        EXPECT_EQ(clipboard.grid.Get(1).FieldDataCount(), 3);
        break;
    }
    // The record, and each of its three values.
    EXPECT_GE(failures, 4);
    EXPECT_EQ(clipboard.grid.GetFieldData(0, 0).AsString(), QStringLiteral("kept.xml"));

    TzClpBrdRec rec;
    // With the first allocation failing, AddFieldData on a bare record answers -1 and leaves it
    // empty.
    FailAllocationIn = 1;
    EXPECT_EQ(rec.AddFieldData(), -1);
    FailAllocationIn = 0;
    EXPECT_EQ(rec.FieldDataCount(), 0);

    TzClpBrdGridFieldList list;
    // AddField on a bare definition list answers the same way.
    FailAllocationIn = 1;
    EXPECT_EQ(list.AddField(), -1);
    FailAllocationIn = 0;
    EXPECT_EQ(list.FieldCount(), 0);
}

// A field that cannot be added: the index error for -1 from SetDataSize, nothing added.
TEST(ClpBrdGrid, AFieldThatCannotBeAddedRaisesTheIndexError)
{
    TClipboard clipboard;
    // The first allocation inside AddStringField fails, so the definition is never made.
    FailAllocationIn = 1;
    EXPECT_EQ(Outcome([&] { return Num(clipboard.grid.AddStringField(QStringLiteral("Subject"))); }),
              QStringLiteral("TzClpBrdGridFieldListError (TzClpBrdGridFieldList) Error:\rIndex out of bounds :-1\rin rtn: SetDataSize"));
    FailAllocationIn = 0;
    // The failed add leaves no definition behind: the name is not found.
    EXPECT_EQ(Outcome([&] { return clipboard.grid.FieldByName(QStringLiteral("Subject")).FieldName; }),
              QStringLiteral("TzClpBrdGridError (TzClpBrdGrid) Error:\rCannot find field :Subject"));
}

TEST(ClpBrdGrid, ErrorTextsGoThroughTheLanguageFile)
{
    langtest::TLanguageFolder folder;
    // The language file pairs each English text with its translation around "~|~"; its path goes
    // to WriteIni and the resulting settings file to InitInterUnit.
    folder.WriteIni(folder.WriteFile(QStringLiteral("german.lng"),
                                     "Cannot find field~|~Feld nicht gefunden\n"
                                     "unable to access data type as a Integer~|~kein Integer\n"));
    InitInterUnit(folder.IniPath());

    TClipboard clipboard;
    clipboard.grid.AddEmptyRec();
    // Only the text is translated; the class prefix and the field name after it stay.
    EXPECT_EQ(Outcome([&] { return clipboard.grid.FieldByName(QStringLiteral("Subject")).FieldName; }),
              QStringLiteral("TzClpBrdGridError (TzClpBrdGrid) Error:\rFeld nicht gefunden :Subject"));
    EXPECT_EQ(Outcome([&] { return Num(clipboard.grid.GetFieldData(0, 2).AsInteger()); }),
              QStringLiteral("TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\rkein Integer"));
    // A text with no line in the file stays in English.
    EXPECT_EQ(Outcome([&] { return clipboard.grid.GetFieldData(0, 0).AsString(); }),
              QStringLiteral("TzClpBrdGridFieldDataError (TzClpBrdGridFieldData) Error:\runable to access data type as a String"));

    // Empties the settings and reloads, so later tests see the English texts again.
    folder.WriteIni(QString());
    LoadLanguageFile();
}

} // namespace
