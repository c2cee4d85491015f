// A cursor shown over the whole application while an object lives: the one that showed before
// comes back when it goes, also when an error leaves the scope. Without a widget application
// (a program or test without windows) it does nothing.
#pragma once
#include <QApplication>
#include <QCursor>

class TScreenCursor {
public:
    explicit TScreenCursor(Qt::CursorShape shape)
        : FActive(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (FActive)
            QApplication::setOverrideCursor(QCursor(shape));
    }
    ~TScreenCursor()
    {
        if (FActive)
            QApplication::restoreOverrideCursor();
    }
    TScreenCursor(const TScreenCursor&) = delete;
    TScreenCursor& operator=(const TScreenCursor&) = delete;

private:
    bool FActive;
};
