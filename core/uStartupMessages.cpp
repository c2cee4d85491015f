/*
 * Sends start-up errors, messages and yes/no questions to a message box, or to the error output
 * when InteractiveScreen answers false. ShowStartupMessage first gives its text to a replaceable
 * handler held in one function-local static, which SetStartupMessageBox swaps; only when that
 * handler is empty does it choose between a box and the error output.
 */
#include "uStartupMessages.h"
#include "uInteractiveScreen.h"
#include "util/Zothrtns.h"
#include "util/uPlainText.h"
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace {

TStartupMessageBox& TheMessageBox()
{
    static TStartupMessageBox box;
    return box;
}

void WriteToErrorOutput(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// A carriage return alone ends a line on the desktop; a Qt label breaks only at a line feed.
QString WithLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void ShowStartupError(QMessageBox* box)
{
    // Owned from the start, so the box is freed on the error-output path as well as after exec.
    std::unique_ptr<QMessageBox> owned(box);
    if (!InteractiveScreen()) {
        WriteToErrorOutput(box->text());
        return;
    }
    box->exec();
}

void ShowStartupError(const QString& text)
{
    ShowStartupError(NewPlainMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), text));
}

void ShowStartupMessage(const QString& text)
{
    // A copy, so a handler that calls SetStartupMessageBox while it runs still finishes.
    if (const TStartupMessageBox box = TheMessageBox()) {
        box(text);
        return;
    }
    if (!InteractiveScreen()) {
        WriteToErrorOutput(text);
        return;
    }
    ShowPlainMessageBox(nullptr, QMessageBox::NoIcon, QCoreApplication::applicationName(), WithLineFeeds(text));
}

TStartupMessageBox SetStartupMessageBox(TStartupMessageBox box)
{
    TStartupMessageBox previous = std::move(TheMessageBox());
    TheMessageBox() = std::move(box);
    return previous;
}

void AnswerQuestionsWithoutAScreen()
{
    if (InteractiveScreen())
        return;
    SetConfirmYesNoBox([](const QString& Msg) {
        WriteToErrorOutput(Msg);
        // Every question counts as answered No.
        return false;
    });
}
