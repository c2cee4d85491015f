// The project variables' record in the shared block: every byte where another program of the
// chain looks for it, and the record read back by another process.
#include "PvarFields.h"
#include "TestSupport.h"
#include "util/zSharStr.h"
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pvartest;

namespace {

// The block's whole data area as another program sees it.
QByteArray BlockBytes()
{
    TShareStr share(QLatin1String(ProjectVarBlockName), ProjectVarRecSize);
    QByteArray bytes;
    share.GetValue(bytes);
    return bytes;
}

void FillDistinct(tProjectVar& pv)
{
    int i = 0;
    for (const TField& f : CarriedTextFields())
        pv.*f.Member = QStringLiteral("%1 %2").arg(f.Name).arg(++i);
    for (int r = 0; r < 5; ++r)
        pv.Reserved[r] = QStringLiteral("reserved %1").arg(r);
}

// A counted string's slot: length byte and bytes.
QByteArray Counted(const QByteArray& bytes)
{
    return char(bytes.size()) + bytes;
}

} // namespace

TEST(ProjectVarRecord, SavePvarPutsEveryFieldAtItsOffsetAndNothingElse)
{
    tProjectVar pv;
    FillDistinct(pv);
    pv.Passed = true;
    pv.PgmNameWoExe = QString(300, QLatin1Char('a'));                         // cut to 255
    pv.UserId = QString(254, QLatin1Char('b')) + QStringLiteral("\u00e9c");   // "é" would end at 256
    pv.AuthStr = QString(253, QLatin1Char('d')) + QStringLiteral("\u00e9");  // ends exactly at 255
    pv.DataPath = QString();
    pv.PassedSmallInt1 = -2;
    pv.PassedLongInt1 = 0x12345678;
    pv.ExePath = QStringLiteral("/own/exe/");
    pv.DraftsDataDirectory = QStringLiteral("/own/drafts/");

    const QByteArray before = BlockBytes();
    pv.SavePvar();
    const QByteArray after = BlockBytes();
    ASSERT_EQ(after.size(), 2 * ProjectVarRecSize);

    QByteArray expected(ProjectVarRecSize, '\0');
    const auto put = [&](int offset, const QByteArray& bytes) { expected.replace(offset, bytes.size(), bytes); };
    put(0, QByteArray(1, '\1'));
    for (const TField& f : CarriedTextFields())
        if ((pv.*f.Member).toUtf8().size() <= 255)
            put(f.Offset, Counted((pv.*f.Member).toUtf8()));
    for (int r = 0; r < 5; ++r)
        put(ReservedOffset(r), Counted(QByteArrayLiteral("reserved ") + QByteArray::number(r)));
    put(1, Counted(QByteArray(255, 'a')));
    put(513, Counted(QByteArray(254, 'b')));
    put(769, Counted(QByteArray(253, 'd') + "\xC3\xA9"));
    put(1793, QByteArray(1, '\0'));
    put(2306, QByteArray("\xFE\xFF", 2));
    put(2308, QByteArray("\x78\x56\x34\x12", 4));

    for (int i = 0; i < ProjectVarRecSize; ++i)
        ASSERT_EQ(uchar(after[i]), uchar(expected[i])) << "offset " << i;
    // The slots of the program folder and the drafts folder carry nothing, nor the fill byte.
    EXPECT_EQ(after.mid(1537, 256), QByteArray(256, '\0'));
    EXPECT_EQ(after.mid(4360, 256), QByteArray(256, '\0'));
    EXPECT_EQ(after[2305], '\0');
    // Nothing lands after the record.
    EXPECT_EQ(after.mid(ProjectVarRecSize), before.mid(ProjectVarRecSize));
}

TEST(ProjectVarRecord, AnotherProcessReadsBackEveryCarriedField)
{
    tProjectVar pv;
    FillDistinct(pv);
    pv.UserFirstName = QStringLiteral("J\u00fcrgen \u00c6lfric \u4e2d");
    pv.Passed = true;
    pv.PassedSmallInt1 = -32768;
    pv.PassedLongInt1 = -123456789;
    pv.ExePath = QStringLiteral("/writer/exe/");
    pv.DraftsDataDirectory = QStringLiteral("/writer/drafts/");
    pv.SavePvar();

    QProcess helper;
    helper.start(QStringLiteral(TARNWICK_PVAR_HELPER), {});
    ASSERT_TRUE(helper.waitForFinished(20000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    QMap<QString, QString> seen;
    for (const QByteArray& line : helper.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            seen.insert(QString::fromLatin1(line.left(space)), QString::fromLatin1(line.mid(space + 1)));
    }
    const auto text = [&](const QString& name) { return QString::fromUtf8(QByteArray::fromHex(seen.value(name).toLatin1())); };
    for (const TField& f : CarriedTextFields())
        EXPECT_EQ(text(QLatin1String(f.Name)), pv.*f.Member) << f.Name;
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(text(QStringLiteral("Reserved%1").arg(r)), pv.Reserved[r]);
    EXPECT_EQ(text(QStringLiteral("ExePath")), QStringLiteral("own exe"));
    EXPECT_EQ(text(QStringLiteral("DraftsDataDirectory")), QStringLiteral("own drafts"));
    EXPECT_EQ(seen.value(QStringLiteral("Passed")), QStringLiteral("1"));
    EXPECT_EQ(seen.value(QStringLiteral("PassedSmallInt1")), QStringLiteral("-32768"));
    EXPECT_EQ(seen.value(QStringLiteral("PassedLongInt1")), QStringLiteral("-123456789"));
}

// A folder longer than a slot stays whole in the program that read it; only the record is cut.
TEST(ProjectVarRecord, FieldsKeepTheirWholeTextOnlyTheSlotIsCut)
{
    tProjectVar pv;
    const QString longFolder = QStringLiteral("/") + QString(249, QLatin1Char('p')) + QStringLiteral("/SentItems/");
    pv.SentItemsDataDirectory = longFolder;
    const QByteArray rec = pv.Record();
    EXPECT_EQ(pv.SentItemsDataDirectory, longFolder);

    tProjectVar reader;
    reader.SetFromRecord(rec);
    EXPECT_EQ(reader.SentItemsDataDirectory, longFolder.left(255));
}
