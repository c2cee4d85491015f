// A dispatch context for running the receiver without the engine: it records every report in
// order, waits on a clock that only counts, and can be paused from the test.
#pragma once
#include "TestSupport.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "processor/uDispatchContext.h"
#include <QDir>
#include <QStringList>
#include <atomic>
#include <functional>

class TCountingClock : public IDispatchClock {
public:
    qint64 NowMs() override { return FNow; }
    bool WaitMs(qint64 ms) override
    {
        FNow += ms;
        return false;
    }
    void Interrupt() override {}
    void ResetInterrupt() override {}

private:
    qint64 FNow = 0;
};

class TRecordingContext : public IDispatchContext {
public:
    explicit TRecordingContext(TPelvorOpt& options)
        : FOptions(options)
    {
    }

    const TPelvorOpt& Options() const override { return FOptions; }
    bool IsPaused() const override { return Paused; }
    void SetCanPause(bool canPause) override { Record(QStringLiteral("canPause %1").arg(canPause)); }
    void SetSMTPIdle(bool idle) override { Record(QStringLiteral("smtpIdle %1").arg(idle)); }
    void SetPOP3Idle(bool idle) override { Record(QStringLiteral("pop3Idle %1").arg(idle)); }
    void ShowStatus(const QString& action, const QString& description, int kind) override
    {
        Record(QStringLiteral("status %1 | %2 | %3").arg(action, description).arg(kind));
    }
    void AddLog(const QString& msg) override
    {
        Logs.append(msg);
        Record(QStringLiteral("log ") + msg);
    }
    void CountSucceeded() override
    {
        ++Succeeded;
        Record(QStringLiteral("succeeded"));
    }
    void CountFailed() override
    {
        ++Failed;
        Record(QStringLiteral("failed"));
    }
    void ShowLastSuccessTime() override { Record(QStringLiteral("lastSuccess")); }
    void RefreshFileList() override { Record(QStringLiteral("refresh")); }
    void Sleep(int ms) override { FClock.WaitMs(ms); }
    IDispatchClock& Clock() override { return FClock; }

    // Status and log lines only, in order.
    QStringList Reports() const
    {
        QStringList out;
        for (const QString& e : Events)
            if (e.startsWith(QLatin1String("status ")) || e.startsWith(QLatin1String("log ")))
                out.append(e);
        return out;
    }

    std::atomic<bool> Paused{false};
    QStringList Events;
    QStringList Logs;
    int Succeeded = 0;
    int Failed = 0;
    // Called with every recorded event (the test may watch the pass from here).
    std::function<void(const QString&)> OnEvent;

private:
    void Record(const QString& event)
    {
        Events.append(event);
        if (OnEvent)
            OnEvent(event);
    }

    TPelvorOpt& FOptions;
    TCountingClock FClock;
};

// Points SSL_CERT_FILE, which the receiver's connections trust, at a file while it lives.
class TCertFileOverride {
public:
    explicit TCertFileOverride(const QString& file)
        : FHad(qEnvironmentVariableIsSet("SSL_CERT_FILE"))
        , FSaved(qgetenv("SSL_CERT_FILE"))
    {
        qputenv("SSL_CERT_FILE", file.toLocal8Bit());
    }
    ~TCertFileOverride()
    {
        if (FHad)
            qputenv("SSL_CERT_FILE", FSaved);
        else
            qunsetenv("SSL_CERT_FILE");
    }
    TCertFileOverride(const TCertFileOverride&) = delete;
    TCertFileOverride& operator=(const TCertFileOverride&) = delete;

private:
    bool FHad;
    QByteArray FSaved;
};

// The folders Inbox/ and AttFiles/ below folder.
inline void PrepareReceiverFolders(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/Inbox"));
    QDir().mkpath(folder + QStringLiteral("/AttFiles"));
}

// Settings for a pass over the account address on the test POP3 server, with STLS, writing into the
// folders of PrepareReceiverFolders.
inline void FillReceiverOptions(TPelvorOpt& options, const testsupport::MailServers& servers, const QString& address,
                                const QString& folder)
{
    options.SetPOP3Host(servers.host);
    options.SetPOP3Port(servers.pop3Port);
    options.SetAccountName(address);
    options.SetPassword(servers.password);
    options.SetPOP3SSL(true);
    options.SetInboxDir(folder + QStringLiteral("/Inbox/"));
    options.SetAttFilesDir(folder + QStringLiteral("/AttFiles/"));
}

// Settings for a pass without TLS over a fake server's mailbox on 127.0.0.1, writing into the folders
// of PrepareReceiverFolders, with no idle wait after a failure.
inline TPelvorOpt FakeServerReceiverOptions(int port, const QString& folder)
{
    TPelvorOpt options;
    options.SetPOP3Host(QStringLiteral("127.0.0.1"));
    options.SetPOP3Port(port);
    options.SetAccountName(QStringLiteral("b@example.org"));
    options.SetPassword(QStringLiteral("secret"));
    options.SetPOP3SSL(false);
    options.SetInboxDir(folder + QStringLiteral("/Inbox/"));
    options.SetAttFilesDir(folder + QStringLiteral("/AttFiles/"));
    options.SetIdleSecs(0);
    return options;
}

// The subjects of the inbox files in the folder, sorted.
inline QStringList InboxSubjects(const QString& inbox)
{
    QStringList subjects;
    for (const QString& name : QDir(inbox).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        TEMXmlParser doc;
        doc.LoadFromFile(inbox + name);
        subjects << doc.Subject();
    }
    subjects.sort();
    return subjects;
}
