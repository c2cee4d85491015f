// Drives modal windows in widget tests: each step runs on the next modal window that shows (the
// first on the first, and so on), once, from the event loop that the window's exec() runs.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace testsupport {

class TModalDriver {
public:
    using TStep = std::function<void(QWidget* modal)>;

    TModalDriver()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(10);
    }
    // The next modal window gets this step.
    TModalDriver& Then(TStep step)
    {
        FSteps.push_back(std::move(step));
        return *this;
    }
    // Steps not yet run.
    int Pending() const { return int(FSteps.size()); }
    // The class names of the modal windows handled, in order.
    const QStringList& Seen() const { return FSeen; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || FSteps.empty() || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& done : FDone)
            if (done == modal)
                return;
        FDone.push_back(modal);
        FSeen << QLatin1String(modal->metaObject()->className());
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(modal);
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
    std::vector<QPointer<QWidget>> FDone;
    QStringList FSeen;
};

} // namespace testsupport
