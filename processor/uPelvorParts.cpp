#include "uPelvorParts.h"
#include "uLogger.h"
#include "uReceiveJournal.h"
#include "uReceiver.h"
#include "uSender.h"
#include "core/fPelvorSetup.h"
#include "core/uAppContext.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <memory>
#include <utility>

namespace {

// The day's operation log: one logger, set up as the window's construction does it. MaxSize is
// not set, so the size setting has no effect on the log files by date.
TDispatcher::TLogWriter MakeOperationLog(const TPelvorOpt& option)
{
    auto logger = std::make_shared<TLogger>();
    logger->SetFilePath(option.LogFilePath());
    logger->SetPrefix(PelvorLogPrefix);
    logger->SetMaxCount(option.LogFileMaxCount());
    logger->SetBatchUpdate(false);
    logger->SetLogByDate(true);
    logger->SetTitleUser(QStringLiteral("UnKnow"));
    logger->SetTitleProgram(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    return [logger](const QString& line) { logger->LogMsg(QString(), line, ilRoot); };
}

} // namespace

TMainWindowParts PelvorParts(const QStringList& arguments)
{
    TMainWindowParts parts;
    parts.Arguments = arguments;
    // The first reading comes before any cycle: what a receive pass killed in the last run left
    // half written in the inbox folder goes then, also when this run only sends.
    parts.ReadSettings = [firstReading = true](TPelvorOpt& option) mutable {
        option.ReadSettings();
        if (std::exchange(firstReading, false) && !option.InboxDir().isEmpty()) {
            TReceiveJournal journal;
            journal.Open(option.InboxDir());
        }
    };
    parts.ShowSettingsForm = [](QWidget* owner) {
        TfrmPelvorSetup form(owner);
        form.exec();
    };
    parts.MakeLogWriter = MakeOperationLog;
    parts.Receiver = std::make_unique<TMailReceiver>();
    parts.Sender = std::make_unique<TOutboxSender>();
    return parts;
}
