// What every look program at Quendal's windows starts with: a runtime and configuration folder of
// its own (set before the application is made, so that no layout or message table of the user's
// is touched), the application named as Quendal names it, and a temporary program folder.
#pragma once
#include "client/uMailPageEngine.h"
#include <QApplication>
#include <QTemporaryDir>

class TLookSession {
public:
    TLookSession(int& argc, char** argv)
        : FApp(argc, argv)
    {
        QApplication::setApplicationName(QStringLiteral("Quendal"));
    }
    QApplication& App() { return FApp; }
    // The temporary program folder, ending in "/".
    QString ProgramFolder() const { return FProgram.path() + QLatin1Char('/'); }

private:
    struct TSessionFolder : QTemporaryDir {
        TSessionFolder()
        {
            qputenv("XDG_RUNTIME_DIR", path().toLocal8Bit());
            qputenv("XDG_CONFIG_HOME", (path() + QStringLiteral("/config")).toLocal8Bit());
            PrepareMailPageEngine();
        }
    };

    TSessionFolder FSession; // made before the application
    QApplication FApp;
    QTemporaryDir FProgram;
};
