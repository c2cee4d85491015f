#include "../platform/BusHelperProcess.h"
#include "uMessageBus.h"
#include "uSharedMemory.h"
#include "uSysUtils.h"
#include "util/zSharStr.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using bustest::THelper;
using bustest::UniqueName;

namespace {

// A text whose UTF-16 data is the given bytes.
QString TextOfBytes(const QByteArray& bytes) { return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2); }

// 2 x units bytes that tell every position apart: the UTF-16 data of a text of that many units.
QByteArray PatternBytes(int units)
{
    QByteArray bytes;
    for (int i = 0; i < 2 * units; ++i)
        bytes.append(char(0x40 + i % 0x3F));
    return bytes;
}

QByteArray HashFill(int length) { return QByteArray("#\0", 2).repeated(length); }

QString ObjectPath(const QString& name) { return QStringLiteral("/dev/shm") + QString::fromUtf8(platform::TSharedMemory::ObjectName(name)); }

// What another program reads from the block.
QByteArray ReadInOtherProcess(const QString& name, int length)
{
    THelper helper({ QStringLiteral("share-get"), name, QString::number(length) });
    return QByteArray::fromHex(helper.ReadLine().toLatin1());
}

// Sets the text in another program; its process id.
qint64 SetInOtherProcess(const QString& name, int length, const QString& mode, const QByteArray& textBytes)
{
    THelper helper({ QStringLiteral("share-set"), name, QString::number(length), mode, QString::fromLatin1(textBytes.toHex()) });
    const QString line = helper.ReadLine();
    EXPECT_EQ(helper.Finish(), 0);
    return line.startsWith(QLatin1String("set ")) ? line.mid(4).toLongLong() : -1;
}

// Collects the share-refresh messages that reach a window of this program.
class TRefreshListener {
public:
    TRefreshListener()
        : FWindow(QStringLiteral("TShareStrTest"), UniqueName("listener"))
    {
        InitShareStrUnit();
        FWindow.Listen();
        QObject::connect(&FWindow, &platform::TMessageWindow::MessageReceived, [this](quint32 msg, quintptr w, qintptr l) {
            if (msg == ShareRefreshMsg && w == 0)
                FWriters.append(qint64(l));
        });
    }
    bool WaitFor(qint64 pid)
    {
        return testsupport::waitUntil([&] { return FWriters.contains(pid); });
    }
    void Clear() { FWriters.clear(); }

private:
    platform::TMessageWindow FWindow;
    QList<qint64> FWriters;
};

} // namespace

TEST(ShareStr, FirstCreateFillsTheBlockAndAnotherProgramSeesEveryWrite)
{
    const QString name = UniqueName("Kem_Global_Variable_File.PVR");
    TShareStr share(name, 8);

    QString text;
    share.GetValue(text);
    ASSERT_EQ(text.size(), 16);
    EXPECT_EQ(text.left(8), QString(8, QLatin1Char('#')));
    QByteArray data;
    share.GetValue(data);
    EXPECT_EQ(data, HashFill(8));

    // The block is exactly 2 x Length + 1 bytes and closed to other users.
    const QFileInfo object(ObjectPath(name));
    ASSERT_TRUE(object.exists());
    EXPECT_EQ(object.size(), 17);
    EXPECT_EQ(object.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_EQ(object.ownerId(), ::geteuid());

    EXPECT_EQ(ReadInOtherProcess(name, 8), HashFill(8));

    // Three units store their first three bytes; the zero unit goes at unit 3.
    TRefreshListener listener;
    const qint64 writer = SetInOtherProcess(name, 8, QStringLiteral("plain"), QByteArray("a\0b\0c\0", 6));
    QByteArray expected = HashFill(8);
    expected.replace(0, 3, QByteArray("a\0b", 3));
    expected[6] = 0;
    expected[7] = 0;
    share.GetValue(data);
    EXPECT_EQ(data, expected);
    EXPECT_TRUE(listener.WaitFor(writer));

    // What this program writes comes back unchanged, there and here.
    const QByteArray record = testsupport::allByteValues(16);
    share.SetValue(TextOfBytes(record + record));
    EXPECT_EQ(ReadInOtherProcess(name, 8), record);
    share.GetValue(text);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(text.utf16()), 16), record);
    EXPECT_TRUE(listener.WaitFor(QCoreApplication::applicationPid()));
}

TEST(ShareStr, CopiesAndTheZeroUnitStayInsideTheBlock)
{
    // A larger block made by one program shows what a program with a smaller Length writes past
    // its own 2 x Length + 1 bytes: each of its sets runs in another process.
    constexpr int L = 8;
    const QString name = UniqueName("guarded");
    TShareStr guard(name, 2 * L);
    const QByteArray guardBytes(4 * L, char(0xAA));

    struct TCase {
        const char* mode;
        int units;      // length of the text set
        int copied;     // bytes that arrive
        QList<int> zero; // bytes of the zero unit that are written
    };
    const QList<TCase> cases {
        { "plain", 0, 0, { 0, 1 } },
        { "plain", 3, 3, { 6, 7 } },
        { "plain", L - 1, L - 1, { 2 * L - 2, 2 * L - 1 } },
        { "plain", L, L, { 2 * L } },                      // not 2L + 1: past the block
        { "plain", 3 * L, 2 * L, {} },                     // cut to the data area
        { "exclusive", 3, 3, { 8, 9 } },
        { "exclusive", L - 2, L - 2, { 2 * L - 2, 2 * L - 1 } },
        { "exclusive", L - 1, L - 1, { 2 * L } },
        { "exclusive", L, L, {} },                         // 2L + 2 and 2L + 3: past the block
        { "exclusive", 3 * L, 2 * L, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.mode)).arg(c.units).toStdString());
        guard.SetValue(guardBytes);
        const QByteArray text = PatternBytes(c.units);
        ASSERT_GT(SetInOtherProcess(name, L, QLatin1String(c.mode), text), 0);
        QByteArray expected = guardBytes;
        expected.replace(0, c.copied, text.left(c.copied));
        for (const int at : c.zero)
            expected[at] = 0;
        QByteArray data;
        guard.GetValue(data);
        EXPECT_EQ(data.toHex(' '), expected.toHex(' '));
    }
}

TEST(ShareStr, ABlockSmallerThanAskedIsWrittenAndReadWithinItsSize)
{
    const QString name = UniqueName("small");
    TShareStr small(name, 4);
    const QByteArray text = PatternBytes(24);
    for (const char* mode : { "plain", "exclusive" }) {
        small.SetValue(QByteArray());
        ASSERT_GT(SetInOtherProcess(name, 12, QLatin1String(mode), text), 0) << mode;
        QByteArray data;
        small.GetValue(data);
        EXPECT_EQ(data, text.left(8)) << mode;
    }
    // The larger reader gets its full data area, the block's bytes first.
    EXPECT_EQ(ReadInOtherProcess(name, 12), text.left(8) + QByteArray(16, '\0'));
}

TEST(ShareStr, ExclusiveAccessGoesOnWithoutTheMutexAfterTwoSeconds)
{
    const QString name = UniqueName("locked");
    TShareStr share(name, 4);
    THelper holder({ QStringLiteral("lock"), name + QStringLiteral("Mutex") });
    ASSERT_EQ(holder.ReadLine(), QStringLiteral("locked"));

    QElapsedTimer timer;
    timer.start();
    share.ExclusiveSetValue(QByteArray("wxyz"));
    EXPECT_GE(timer.elapsed(), 1900);
    QByteArray data;
    share.GetValue(data);
    EXPECT_EQ(data, QByteArray("wxyz") + HashFill(2));

    timer.restart();
    QString text;
    share.ExclusiveGetValue(text);
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(text.left(2), TextOfBytes("wxyz"));
    // The other program still holds the mutex: the calls went on without it.
    EXPECT_FALSE(platform::TNamedMutex(name + QStringLiteral("Mutex")).TryAcquire());
    holder.KillHard();

    // Once the holder has gone the mutex is taken, and released again.
    timer.restart();
    share.ExclusiveSetValue(QStringLiteral("ab"));
    EXPECT_LT(timer.elapsed(), 1900);
    EXPECT_TRUE(platform::TNamedMutex(name + QStringLiteral("Mutex")).TryAcquire());
}

TEST(ShareStr, TheBlockGoesWithItsLastHolderAlsoWhenThatOneIsKilled)
{
    const QString name = UniqueName("lifetime");
    QByteArray data;
    {
        TShareStr first(name, 2);
        first.SetValue(QByteArray("wxyz"));
        TShareStr second(name, 2);
        second.GetValue(data);
        EXPECT_EQ(data, QByteArray("wxyz"));
    }
    EXPECT_FALSE(QFileInfo::exists(ObjectPath(name)));
    TShareStr(name, 2).GetValue(data);
    EXPECT_EQ(data, HashFill(2));

    THelper holder({ QStringLiteral("share-hold"), name, QStringLiteral("2"), QString::fromLatin1(QByteArray("heldheld").toHex()) }); // four units carry "held"
    ASSERT_EQ(holder.ReadLine(), QStringLiteral("held"));
    for (int i = 0; i < 2; ++i) {
        TShareStr(name, 2).GetValue(data);
        EXPECT_EQ(data, QByteArray("held")); // the other program still holds it
    }
    holder.KillHard();
    TShareStr(name, 2).GetValue(data);
    EXPECT_EQ(data, HashFill(2));
}

TEST(ShareStr, EveryWriteIsBroadcastWithTheWritersProcessId)
{
    const QString name = UniqueName("announce");
    TShareStr share(name, 4);
    TRefreshListener listener;
    const qint64 self = QCoreApplication::applicationPid();
    for (int i = 0; i < 4; ++i) {
        listener.Clear();
        switch (i) {
        case 0: share.SetValue(QStringLiteral("ab")); break;
        case 1: share.SetValue(QByteArray("ab")); break;
        case 2: share.ExclusiveSetValue(QStringLiteral("ab")); break;
        case 3: share.ExclusiveSetValue(QByteArray("ab")); break;
        }
        EXPECT_TRUE(listener.WaitFor(self)) << i;
    }
    const qint64 other = SetInOtherProcess(name, 4, QStringLiteral("exclusive"), "abcd");
    EXPECT_TRUE(listener.WaitFor(other));
}

TEST(ShareStr, FailuresRaiseTheTextsWithTheSystemErrorNumber)
{
    // A block of our name that someone else owns is refused. Root could open one closed to it, so
    // there the block belongs to another user; any other user cannot open a block without rights.
    const QString foreign = UniqueName("foreign");
    const QString path = ObjectPath(foreign);
    testsupport::writeFile(path, QByteArray(9, 'x'));
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
    else
        ASSERT_TRUE(QFile::setPermissions(path, {}));
    try {
        TShareStr share(foreign, 4);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to create shared memory. Error #13."));
    }
    QFile::remove(path);

    // A folder where the mutex's lock file would be.
    const QString name = UniqueName("nomutex");
    ASSERT_TRUE(QDir().mkpath(platform::RuntimeDir() + QLatin1Char('/') + name + QStringLiteral("Mutex.lock")));
    try {
        TShareStr share(name, 4);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot create mutex. Error #21."));
    }
    EXPECT_FALSE(QFileInfo::exists(ObjectPath(name)));
}

TEST(ShareStr, LongAndOddNamesGetBlocksOfTheirOwn)
{
    const QString base = UniqueName("odd");
    const QStringList names = { base + QStringLiteral("a/b"), base + QStringLiteral("a_b"), base + QString(300, QLatin1Char('x')),
        base + QString(301, QLatin1Char('x')) };
    std::vector<std::unique_ptr<TShareStr>> shares;
    for (const QString& name : names) {
        shares.push_back(std::make_unique<TShareStr>(name, 2));
        shares.back()->SetValue(QString(4, QChar(char16_t(u'0' + shares.size()))));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString text;
        TShareStr(names[i], 2).GetValue(text);
        EXPECT_EQ(text, QString(2, QChar(char16_t(u'1' + i))) + QString(2, QChar(0))) << i;
    }
}
