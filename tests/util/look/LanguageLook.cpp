// Shows the translation test window for a look at it: in English, or with "pseudo" in a
// pseudo-translation made from its own texts (accented, 40 % longer). A second argument picks
// the page. The window stays until the program is ended.
//   tarnwick_language_look [english|pseudo] [0|1]
#include "LanguageTestWindow.h"
#include "util/zInter.h"
#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QTemporaryDir session; // a runtime folder of its own: the broadcast reaches no running program
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTemporaryDir folder;
    InitInterUnit(folder.path() + QStringLiteral("/Language.INI"));

    TLanguageTestWindow window;
    if (args.value(0) == QLatin1String("pseudo")) {
        QFile file(folder.path() + QStringLiteral("/pseudo.lng"));
        if (!file.open(QIODevice::WriteOnly) || file.write(PseudoLanguageFile(TLanguageTestWindow::Texts())) < 0)
            return 1;
        file.close();
        SetLanguageFile(QStringLiteral("pseudo.lng"));
        TranslateComponent(&window);
    }
    window.Pages->setCurrentIndex(args.value(1).toInt());
    window.move(20, 20);
    window.adjustSize();
    window.show();
    return app.exec();
}
