// Texts that Qt's message boxes, labels and tool tips would take for HTML, and what a window's
// message box showed of one. Laid out as HTML, 25 nested tables take minutes (each table doubles
// the time) and an image of /dev/zero is read without end.
#pragma once
#include "ModalDriver.h"
#include "TestSupport.h"
#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport {

struct TMarkupText {
    const char* Name;
    QString Text;
};

inline void PrintTo(const TMarkupText& text, std::ostream* os) { *os << text.Name; }

inline std::vector<TMarkupText> MarkupTexts()
{
    return {
        { "NestedTables", QStringLiteral("<table><tr><td>").repeated(25) },
        { "ImageOfDevZero", QStringLiteral("<img src=\"/dev/zero\">") },
    };
}

// What a message box showed: its text and how it took it.
struct TShownBox {
    bool Shown = false;
    Qt::TextFormat Format = Qt::AutoText;
    QString Text;
};

// Runs show, which opens a message box now or from the event loop; the box is read, painted and
// closed with its first button. Not shown when no box came within a few seconds.
inline TShownBox ShownBox(const std::function<void()>& show)
{
    TShownBox seen;
    TModalDriver driver;
    driver.Then([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            ADD_FAILURE() << "not a message box: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        box->grab(); // laid out and painted as the user would see it
        seen = { true, box->textFormat(), box->text() };
        box->buttons().constFirst()->click();
    });
    show();
    waitUntil([&seen] { return seen.Shown; }, 5000);
    return seen;
}

} // namespace testsupport
