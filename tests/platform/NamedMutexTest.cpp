/*
 * Tests TNamedMutex, a lock identified by a name and shared across processes. TryAcquire claims it
 * at once, Acquire waits with a timeout in milliseconds, and Release or destroying the holder
 * frees it. Cross-process cases start helpers in lock or sleep mode and read their answer lines or
 * exit codes.
 */
#include "BusHelperProcess.h"
#include "uMessageBus.h"
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace platform;
using bustest::THelper;
using bustest::UniqueName;

TEST(NamedMutex, OneHolderAtATime)
{
    const QString name = UniqueName("478DFE22-AED8-4A54-B5B5-CA2A6F96F4E0");
    // other has an unrelated name, so holding a does not block it.
    TNamedMutex a(name), b(name), other(UniqueName("other"));
    EXPECT_FALSE(a.IsHeld());
    ASSERT_TRUE(a.TryAcquire());
    EXPECT_TRUE(a.IsHeld());
    EXPECT_TRUE(a.TryAcquire()); // already held by this object
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_FALSE(b.IsHeld());
    EXPECT_TRUE(other.TryAcquire());
    a.Release();
    EXPECT_FALSE(a.IsHeld());
    EXPECT_TRUE(b.TryAcquire());
    // Release gave up the lock and b now holds it, so a is refused.
    EXPECT_FALSE(a.TryAcquire());
}

TEST(NamedMutex, NamesThatLookAlikeOnDiskStayApart)
{
    // Characters a file name cannot hold must not make two names share one lock.
    const QString base = UniqueName("Kem_Global_Variable_File.PVR");
    // The names differ only in a slash, underscore, backslash, space or letter case, and the last
    // two only in length; each must be a separate lock.
    const QStringList names = { base + QStringLiteral("a/b"), base + QStringLiteral("a_b"), base + QStringLiteral("a\\b"),
        base + QStringLiteral("a b"), base + QStringLiteral("A_B"), base + QString(200, QLatin1Char('x')),
        base + QString(201, QLatin1Char('x')) };
    std::vector<std::unique_ptr<TNamedMutex>> held;
    for (const QString& name : names) {
        held.push_back(std::make_unique<TNamedMutex>(name));
        EXPECT_TRUE(held.back()->TryAcquire()) << qPrintable(name);
    }
    // A fresh object on each name fails while the vector's objects still hold them, so no two
    // names shared one lock.
    for (const QString& name : names)
        EXPECT_FALSE(TNamedMutex(name).TryAcquire()) << qPrintable(name);
    // Empty and path-like names still give a lock that can be taken; each temporary is destroyed
    // at the end of its statement.
    for (const QString& odd : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x") })
        EXPECT_TRUE(TNamedMutex(odd).TryAcquire()) << qPrintable(odd);
}

TEST(NamedMutex, AcquireWaitsForTheHolderOrGivesUp)
{
    const QString name = UniqueName("guard");
    TNamedMutex holder(name), waiter(name);
    ASSERT_TRUE(holder.TryAcquire());
    // Gives up after 50 ms while holder keeps the lock.
    EXPECT_FALSE(waiter.Acquire(50));

    // Atomic because the waiting thread writes it while the main thread reads it.
    std::atomic<bool> acquired = false;
    std::thread t([&] { acquired = waiter.Acquire(10000); });
    QThread::msleep(50);
    EXPECT_FALSE(acquired);
    holder.Release();
    t.join();
    EXPECT_TRUE(acquired);

    // -1 waits without limit: holder blocks until waiter, which now owns the lock, releases it.
    std::thread u([&] { acquired = holder.Acquire(-1); });
    QThread::msleep(50);
    waiter.Release();
    u.join();
    EXPECT_TRUE(acquired);
}

TEST(NamedMutex, IsSharedWithOtherProcessesAndFreedWhenTheHolderIsKilled)
{
    const QString name = UniqueName("single-instance");
    THelper holder({ QStringLiteral("lock"), name });
    ASSERT_EQ(holder.ReadLine(), QStringLiteral("locked"));
    TNamedMutex here(name);
    EXPECT_FALSE(here.TryAcquire());
    // The helper exits with 1 when the lock is busy.
    EXPECT_EQ(bustest::RunHelper({ QStringLiteral("lock"), name }), 1);

    holder.KillHard();
    // Killing the holding process frees the lock without any Release call.
    EXPECT_TRUE(here.TryAcquire());
    THelper second({ QStringLiteral("lock"), name });
    EXPECT_EQ(second.ReadLine(), QStringLiteral("busy"));
}

TEST(NamedMutex, ProgramsStartedByTheHolderDoNotKeepTheLock)
{
    const QString name = UniqueName("single-instance");
    auto mutex = std::make_unique<TNamedMutex>(name);
    ASSERT_TRUE(mutex->TryAcquire());
    THelper child({ QStringLiteral("sleep") });
    ASSERT_EQ(child.ReadLine(), QStringLiteral("sleeping"));
    mutex.reset(); // the holder ends without releasing, as a process that quits does
    // Succeeds only if the child started while the lock was held did not keep it.
    EXPECT_TRUE(TNamedMutex(name).TryAcquire());
}

TEST(NamedMutex, OfProcessesRacingForItExactlyOneWins)
{
    const QString name = UniqueName("single-instance");
    std::vector<std::unique_ptr<THelper>> racers;
    for (int i = 0; i < 6; ++i)
        racers.push_back(std::make_unique<THelper>(QStringList { QStringLiteral("lock"), name }));
    QStringList answers;
    for (auto& r : racers)
        answers << r->ReadLine();
    // Six processes race; exactly one answers locked and the other five answer busy.
    EXPECT_EQ(answers.count(QStringLiteral("locked")), 1) << qPrintable(answers.join(QLatin1Char(',')));
    EXPECT_EQ(answers.count(QStringLiteral("busy")), 5) << qPrintable(answers.join(QLatin1Char(',')));
}
