// Drives modal windows in widget tests: each step runs on the next modal window that shows (the
// first on the first, and so on), once, from the event loop that the window's exec() runs; a
// step may open further modal windows for later steps.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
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
        // Run from a timer of its own: a step that opens a modal window in turn leaves this poll
        // free to find that one (a timer never fires again while its own handler runs).
        auto step = std::make_shared<TStep>(std::move(FSteps.front()));
        FSteps.pop_front();
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, [step, target] {
            if (target)
                (*step)(target);
        });
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
    std::vector<QPointer<QWidget>> FDone;
    QStringList FSeen;
};

} // namespace testsupport
