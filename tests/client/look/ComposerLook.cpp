// Shows the mail window for a look at its attachment list: a mail with two attachments of one
// bare name, "C:\one\a.bin" ("FIRST") and "C:\two\a.bin" ("SECOND"), is answered (Reply, Cancel)
// and its first entry deleted; the entry kept is selected and opened, and what the desktop would
// get is printed ("opened <path>: <bytes>").
//   tarnwick_composer_look [screenshot.png]
// With a file name the screen is saved into it once the window has settled, and the program ends;
// without one the window stays until the program is ended.
#include "client/QuenGlb.h"
#include "client/QuenPvar.h"
#include "client/fNewEmail.h"
#include "client/uClientBoxes.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "LookSession.h"
#include "util/Base64.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    TLookSession session(argc, argv);
    QApplication& app = session.App();
    const QString screenshot = app.arguments().value(1);
    const QString exe = session.ProgramFolder();
    ProjectVar = new tProjectVar;
    ProjectVar->ExePath = exe;
    ProjectVar->PostOfficeDataDirectory = exe + QStringLiteral("Pelvor/PostOfc/");
    QDir().mkpath(ProjectVar->PostOfficeDataDirectory);
    QFile ini(exe + QStringLiteral("Pelvor.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[Inbox]\nAccountName=me@tarnwick.test\n[Outbox]\nOutBoxDir=" + exe.toUtf8() + "Outbox/\n");
    ini.close();
    TPelvorOpt::SetSettingsFolder(exe);

    TEMXmlParser mail;
    mail.SetVersion(QStringLiteral("1.0"));
    mail.SetFrom(QStringLiteral("anna@tarnwick.test"));
    mail.SetToItem(0, QStringLiteral("me@tarnwick.test"));
    mail.SetSubject(QStringLiteral("Two files of one name"));
    mail.Body() << QStringLiteral("<p>Both are called a.bin.</p>");
    mail.GetAttachment(0)->SetFilename(QStringLiteral("C:\\one\\a.bin"));
    mail.GetAttachment(0)->SetFiledata(EncodeBase64Str("FIRST"));
    mail.GetAttachment(1)->SetFilename(QStringLiteral("C:\\two\\a.bin"));
    mail.GetAttachment(1)->SetFiledata(EncodeBase64Str("SECOND"));
    const QString file = exe + QStringLiteral("20260101120000.xml");
    mail.SaveToFile(file);

    SetClientMessageBox([](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
        std::printf("message: %s\n", qPrintable(text));
        return QMessageBox::No;
    });
    NewEmailHooks().OpenDocument = [](const QString& path) {
        QFile opened(path);
        const QByteArray bytes = opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray("(unreadable)");
        std::printf("opened %s: %s\n", qPrintable(path), bytes.constData());
        std::fflush(stdout);
    };

    TfrmNewEmail::SetStartDelay(0);
    TfrmNewEmail window(nullptr);
    window.FEmailType = TfrmNewEmail::etView;
    window.FXmlFullFileName = file;
    window.move(20, 20);
    window.show();
    QTimer::singleShot(300, &window, [&] {
        window.ReplyBtnClick();
        window.mmCancelClick();
        TAttachmentEntries* entries = window.AttachmentEntries();
        window.lvAttachments->setCurrentIndex(entries->index(0));
        window.mmDelClick();
        window.lvAttachments->setCurrentIndex(entries->index(0));
        window.OpenAttachment();
        std::printf("entries: %d, kept: %s\n", entries->rowCount(), qPrintable(entries->Caption(0)));
        std::fflush(stdout);
    });
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(1500, &window, [&] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot);
            app.quit();
        });
    }
    return app.exec();
}
