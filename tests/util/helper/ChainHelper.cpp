// Test helper: a program with the library's application window, started by the chaining tests.
//   <report file> [arguments...]
// Appends to the report file "started <pid>", one line "arg <text>" per further argument, then,
// once its application window listens, "ready"; afterwards "minimized <0|1> active <0|1>" each
// time its window changes. The window starts minimised. Runs until killed.
#include "util/Zexertns.h"
#include "util/uAppWindow.h"
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QFile report(args[0]);
    if (!report.open(QIODevice::Append))
        return 2;
    const auto say = [&report](const QByteArray& line) {
        report.write(line + '\n');
        report.flush();
    };
    say("started " + QByteArray::number(QCoreApplication::applicationPid()));
    for (const QString& arg : args.mid(1))
        say("arg " + arg.toUtf8());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Chain helper"));
    window.showMinimized();
    InitExertnsUnit();
    CreateApplicationWindow();
    say("ready");

    QByteArray last;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QByteArray state = "minimized " + QByteArray::number(window.isMinimized() ? 1 : 0) + " active "
            + QByteArray::number(window.isActiveWindow() ? 1 : 0);
        if (state != last)
            say(state);
        last = state;
    });
    watch.start(10);
    return app.exec();
}
