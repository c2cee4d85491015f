// Runs the bus test helper (helper/BusHelper.cpp) as a second process of the same user.
#pragma once
#include "TestSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

namespace bustest {

// A name no other test (nor another run of this one) uses.
inline QString UniqueName(const char* prefix)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(prefix), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

class THelper {
public:
    explicit THelper(const QStringList& args) { FProcess.start(QStringLiteral(TARNWICK_BUS_HELPER), args); }
    ~THelper()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    // Runs to the end; the exit code, or -1 when it did not end normally.
    int Finish(int timeoutMs = 10000)
    {
        if (FProcess.state() != QProcess::NotRunning)
            FProcess.waitForFinished(timeoutMs);
        if (FProcess.state() != QProcess::NotRunning || FProcess.exitStatus() != QProcess::NormalExit)
            return -1;
        return FProcess.exitCode();
    }

    // The next line the helper prints (without the line break); empty after the time-out.
    QString ReadLine(int timeoutMs = 10000)
    {
        testsupport::waitUntil([this] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; }, timeoutMs);
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }

    void KillHard()
    {
        FProcess.kill(); // SIGKILL: no clean-up code of the helper runs
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

// Runs the helper to its end and gives its exit code.
inline int RunHelper(const QStringList& args)
{
    THelper helper(args);
    return helper.Finish();
}

} // namespace bustest
