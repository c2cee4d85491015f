// Shows one of Pelvor's file windows over sample folders (long names, names led by blanks, many
// rows, an empty folder), grabs the screen into the PNG file given with the desktop's "import"
// and ends. For a look under a real X server (Xvfb); the window's size before and after showing
// goes to stdout.
//   tarnwick_files_look page|log|browser|browser-empty|viewer|seldir|print out.png
#include "processor/ZFilBrw1.h"
#include "processor/ZViewFil.h"
#include "processor/fMain.h"
#include "processor/uTextFileView.h"
#include "util/zSelDir.h"
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

// PNG path given as the second argument; main sets it before any grab, and the grab's timer reads
// it.
QString Shot;

void Write(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so any sample path can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void Report(const char* what, QWidget* w)
{
    std::printf("%s: %d x %d at %d,%d\n", what, w->width(), w->height(), w->x(), w->y());
}

// Grabs the screen after the window has settled, then closes the modal window (or quits).
void GrabThen(std::function<void()> after, int ms = 1200)
{
    // After ms milliseconds the whole root window is captured with ImageMagick's import;
    // QProcess::execute waits for it to end, so after() runs only once the PNG is written.
    QTimer::singleShot(ms, [after] {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), Shot});
        after();
    });
}

QByteArray LogText(int lines)
{
    QByteArray text;
    // Seconds run from i % 60, zero-padded: i = 61 gives "12:00:01". Lines end in CRLF and hold a
    // tab before OK, so the views show both.
    for (int i = 0; i < lines; ++i)
        text += QByteArray("12:00:") + QByteArray::number(i % 60).rightJustified(2, '0') +
                ", Send mail to a.very.long.recipient.address.of.someone@example.com, subject \"Monthly report\"\tOK\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir session;
    // A fresh runtime folder is set before QApplication is made, which is when Qt reads it.
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QString scene = app.arguments().value(1);
    Shot = app.arguments().value(2, QStringLiteral("look.png"));
    QTemporaryDir data;
    const QString deep = data.path() + QStringLiteral("/a rather long folder name for the post office/and another level below it/");
    const QString outbox = deep + QStringLiteral("Outbox/");
    const QString logs = deep + QStringLiteral("Log/");
    QDir().mkpath(outbox);
    QDir().mkpath(logs);
    QDir().mkpath(deep + QStringLiteral("Empty/"));
    // 300 mail files; the index is padded to six digits, so i = 42 gives
    // "20240305000042_a_long_mail_file_name_with_a_subject.xml", each with a 3000-character
    // attachment for long lines.
    for (int i = 0; i < 300; ++i)
        Write(outbox + QStringLiteral("20240305%1_a_long_mail_file_name_with_a_subject.xml").arg(i, 6, 10, QLatin1Char('0')),
              "<Mail>\n  <From>someone@example.com</From>\n  <Subject>Report " + QByteArray::number(i) +
                  "</Subject>\n  <Body>Hello,\n\tthe figures are attached.</Body>\n  <Attachment>" + QByteArray(3000, 'Q') +
                  "</Attachment>\n</Mail>\n");
    // 40 daily logs from the first day onwards: d = 0 gives Pelvor_20240101.Log with 50 lines, d =
    // 39 a file with 89 lines.
    for (int d = 0; d < 40; ++d)
        Write(logs + QStringLiteral("Pelvor_%1.Log").arg(QDate(2024, 1, 1).addDays(d).toString(QStringLiteral("yyyyMMdd"))),
              LogText(50 + d));
    // Names led by blanks, beside the same names without them.
    Write(logs + QStringLiteral(" Pelvor_20240101.Log"), LogText(3));
    Write(outbox + QStringLiteral(" 20240305000003_a_long_mail_file_name_with_a_subject.xml"), "<Mail>\n</Mail>\n");
    // Today's log, 200 lines long, the one the log page and the viewer scenes show.
    const QString today = logs + QStringLiteral("Pelvor_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".Log");
    Write(today, LogText(200));

    if (scene == QLatin1String("page") || scene == QLatin1String("log")) {
        TMainWindowParts parts;
        parts.ReadSettings = [&](TPelvorOpt& o) {
            o.SetDispatchMode(0);
            o.SetIdleSecs(30);
            o.SetOutboxDir(outbox);
            o.SetLogFilePath(logs);
        };
        TfrmMain form(std::move(parts));
        form.show();
        Report("before", &form);
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pgcMain"));
        if (scene == QLatin1String("page")) {
            // Page 1, the combo's second entry and row 3 selected, with that row's file opened in
            // the content view so the view is not empty.
            pages->setCurrentIndex(1);
            form.findChild<QComboBox*>(QStringLiteral("cbDwlFiles"))->setCurrentIndex(1);
            auto* list = form.findChild<QTreeView*>(QStringLiteral("lvDwlFiles"));
            list->setCurrentIndex(list->model()->index(3, 0));
            form.findChild<TTextFileView*>(QStringLiteral("tfvContent"))
                ->Open(outbox + list->model()->index(3, 0).data().toString());
        } else {
            // Page 2 with 40 long log lines added, for wrapping and scrolling.
            pages->setCurrentIndex(2);
            for (int i = 0; i < 40; ++i)
                form.AddLog(QStringLiteral("12:00:%1, Receive mail from a.very.long.sender.address@example.com, subject \"Status of the "
                                           "weekly delivery\", 2 attachment(s)\r\n").arg(i, 2, 10, QLatin1Char('0')));
        }
        // The grab reports the size after showing and quits; exec returns the application's exit
        // code.
        GrabThen([&] {
            Report("after", &form);
            app.quit();
        });
        return app.exec();
    }
    if (scene.startsWith(QLatin1String("browser"))) {
        // The timer is set before BrowseFiles is called and fires from the event loop while the
        // browser is shown; its grab then closes whatever modal widget is active. "browser" lists
        // the logs, any other browser scene the empty folder.
        QTimer::singleShot(0, [&] {
            GrabThen([] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    Report("after", w);
                    w->close();
                }
            });
        });
        BrowseFiles(QStringLiteral("Operation Log Files History"), QStringLiteral("*.log"),
                    scene == QLatin1String("browser") ? logs : deep + QStringLiteral("Empty/"), QStringLiteral(".log"),
                    QStringLiteral("Operation Log File"));
        return 0;
    }
    if (scene == QLatin1String("viewer") || scene == QLatin1String("print")) {
        // After 300 ms the viewer should be the active modal widget; if it is not, nothing is
        // styled or grabbed.
        QTimer::singleShot(300, [&] {
            auto* form = qobject_cast<TZViewLogForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
            form->Viewer1->SetTextFont(font);
            form->Viewer1->SetTextColor(Qt::darkBlue);
            form->Viewer1->Select({2, 10}, {5, 30});
            if (scene == QLatin1String("print")) {
                // Two closes, 200 ms apart, take down the topmost modal widget and then the one
                // that is active after it: the window that PrintBtnClick opens and the viewer
                // below it.
                GrabThen([] {
                    if (QWidget* w = QApplication::activeModalWidget())
                        w->close();
                    QTimer::singleShot(200, [] {
                        if (QWidget* w = QApplication::activeModalWidget())
                            w->close();
                    });
                });
                form->PrintBtnClick();
                return;
            }
            GrabThen([form] {
                Report("after", form);
                form->close();
            });
        });
        ViewTextFile(today, QStringLiteral("Operation Log File"));
        return 0;
    }
    if (scene == QLatin1String("seldir")) {
        QString dir = deep;
        QTimer::singleShot(0, [&] {
            GrabThen([] {
                if (QWidget* w = QApplication::activeModalWidget()) {
                    Report("after", w);
                    w->close();
                }
            });
        });
        RunSelDirDialog(dir);
        return 0;
    }
    // Any other first argument, or none, ends with exit code 2.
    std::fprintf(stderr, "unknown scene\n");
    return 2;
}
