// A program folder for the mail client's start-up tests, and the messages of the start-up
// collected instead of shown.
#pragma once
#include "TestSupport.h"
#include "client/QuenGlb.h"
#include "client/QuenPvar.h"
#include "client/uClientBoxes.h"
#include "core/uStartupMessages.h"
#include "util/Zothrtns.h"
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace clienttest {

// A temporary program folder ("%P" in texts stands for it, with its closing "/"), the client's
// globals pointed at it, start-up messages collected and questions answered from a list.
class TStartupFolder {
public:
    TStartupFolder()
    {
        EXPECT_TRUE(FTemp.isValid());
        FPreviousBox = SetStartupMessageBox([this](const QString& text) { Messages << text; });
        FPreviousConfirm = SetConfirmYesNoBox([this](const QString& text) {
            Questions << text;
            return Answers.isEmpty() ? false : Answers.takeFirst();
        });
        DoneGlobals();
        ProjectVar = new tProjectVar;
        ProjectVar->ExePath = Folder();
        MainIniFileName = Folder() + QStringLiteral("Quendal.ini");
        UserIniFileName = Folder() + QStringLiteral("QuenUser.ini");
    }
    ~TStartupFolder()
    {
        DoneGlobals();
        SetStartupMessageBox(FPreviousBox);
        SetConfirmYesNoBox(FPreviousConfirm);
    }

    QString Folder() const { return FTemp.path() + QLatin1Char('/'); }
    QString Expand(QString text) const { return text.replace(QStringLiteral("%P"), Folder()); }
    void Write(const QString& name, const QByteArray& bytes) const
    {
        testsupport::writeFile(Folder() + name, Expand(QString::fromUtf8(bytes)).toUtf8());
    }
    QByteArray Read(const QString& name) const { return testsupport::readFile(Folder() + name); }
    bool MakeDir(const QString& relative) const { return QDir().mkpath(Folder() + relative); }
    bool Exists(const QString& relative) const { return QFileInfo(Folder() + relative).isDir(); }

    QStringList Messages;
    QStringList Questions;
    QList<bool> Answers;

private:
    QTemporaryDir FTemp;
    TStartupMessageBox FPreviousBox;
    TConfirmYesNoBox FPreviousConfirm;
};

// The client windows' message boxes and modal windows answered here while it lives: each box's
// text is collected and answered with Answer; each modal window is counted in Dialogs and handed
// to WhileShown, then counts as closed.
class TAnsweredBoxes {
public:
    TAnsweredBoxes()
    {
        FPreviousBox = SetClientMessageBox(
            [this](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
                Boxes << text;
                return Answer;
            });
        FPreviousModal = SetClientModalRunner([this](QDialog* dialog) {
            Dialogs << dialog;
            if (WhileShown)
                WhileShown(dialog);
            return 0;
        });
    }
    ~TAnsweredBoxes()
    {
        SetClientMessageBox(FPreviousBox);
        SetClientModalRunner(FPreviousModal);
    }
    TAnsweredBoxes(const TAnsweredBoxes&) = delete;
    TAnsweredBoxes& operator=(const TAnsweredBoxes&) = delete;

    QStringList Boxes;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    QList<QDialog*> Dialogs;
    std::function<void(QDialog*)> WhileShown;

private:
    TClientMessageBox FPreviousBox;
    TClientModalRunner FPreviousModal;
};

} // namespace clienttest
