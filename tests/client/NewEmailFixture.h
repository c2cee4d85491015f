// A program folder with the processor's settings and the client's project variables for the mail
// window, its boxes and dialogs answered from lists, and mail files written for it to show.
#pragma once
#include "ClientTestSupport.h"
#include "client/fNewEmail.h"
#include "client/uClientBoxes.h"
#include "client/uMailHtmlView.h"
#include "core/uAppContext.h"
#include "core/uEMXmlParser.h"
#include "util/Base64.h"
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolButton>
#include <memory>

namespace clienttest {

// One attachment of a test mail: its file name and its bytes (kept as Base64 in the file).
struct TTestAttachment {
    QString Filename;
    QByteArray Bytes;
};

class NewEmailTest : public ::testing::Test {
protected:
    TStartupFolder Program;
    QString Account = QStringLiteral("me@example.com");
    QStringList Messages;
    QStringList Questions;
    QList<bool> Answers;
    QStringList OpenNames;   // what the open dialog answers, in turn
    QStringList SaveNames;   // what the save dialog answers, in turn
    QStringList Proposed;    // the names the save dialog proposed
    QStringList Opened;      // the files handed to the desktop
    QStringList PickedFiles; // the contact files the picker was shown over
    QString Picked;          // what the picker answers
    TNewEmailHooks Previous;
    TClientMessageBox PreviousBox;

    void SetUp() override
    {
        Previous = NewEmailHooks();
        PreviousBox = SetClientMessageBox([this](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons buttons) {
            if (!buttons.testFlag(QMessageBox::Yes)) {
                Messages << text;
                return QMessageBox::Ok;
            }
            Questions << text;
            return !Answers.isEmpty() && Answers.takeFirst() ? QMessageBox::Yes : QMessageBox::No;
        });
        TNewEmailHooks& hooks = NewEmailHooks();
        hooks.OpenFileName = [this](QWidget*) { return OpenNames.isEmpty() ? QString() : OpenNames.takeFirst(); };
        hooks.SaveFileName = [this](QWidget*, const QString& name) {
            Proposed << name;
            return SaveNames.isEmpty() ? QString() : SaveNames.takeFirst();
        };
        hooks.OpenDocument = [this](const QString& path) { Opened << path; };
        hooks.PickAddresses = [this](const QString& file) {
            PickedFiles << file;
            return Picked;
        };
        TfrmNewEmail::SetStartDelay(0);
        // The pages of these tests are small; a machine busy with other tests must not make them
        // fall back to their text.
        TMailHtmlView::SetPageTimeLimit(60000);
        TPelvorOpt::SetSettingsFolder(Program.Folder());
        WriteSettings(QStringLiteral("Drafts/"));
        ProjectVar->PostOfficeDataDirectory = Program.Folder() + QStringLiteral("PostOfc/");
        ProjectVar->DraftsDataDirectory = Program.Folder() + QStringLiteral("PostOfc/Drafts/");
        QDir().mkpath(ProjectVar->DraftsDataDirectory);
        QDir().mkpath(Program.Folder() + QStringLiteral("Drafts"));
    }
    void TearDown() override
    {
        NewEmailHooks() = Previous;
        SetClientMessageBox(PreviousBox);
        TfrmNewEmail::SetStartDelay(1000);
        TMailHtmlView::SetPageTimeLimit(TMailHtmlView::DefaultPageTimeLimitMs);
        TPelvorOpt::SetSettingsFolder(QString());
    }

    // "Pelvor.ini" with the account, the outbox and the drafts folder (relative to the program
    // folder; empty drafts = the setting's default).
    void WriteSettings(const QString& drafts) const
    {
        QByteArray ini = "[Inbox]\nAccountName=" + Account.toUtf8() + "\n[Outbox]\nOutBoxDir=" + Outbox().toUtf8() + "\n[Drafts]\nDraftsDir=";
        if (!drafts.isEmpty())
            ini += (Program.Folder() + drafts).toUtf8();
        testsupport::writeFile(TPelvorOpt::SettingsFileName(), ini + "\n");
    }
    QString Outbox() const { return Program.Folder() + QStringLiteral("Outbox/"); }
    QString Drafts() const { return Program.Folder() + QStringLiteral("Drafts/"); }
    QString AttachmentFiles() const { return Program.Folder() + QStringLiteral("PostOfc/AttachmentFiles/"); }

    // A mail file in the program folder.
    QString WriteMail(const QString& name, const QString& from, const QStringList& to, const QStringList& cc,
                      const QList<TTestAttachment>& attachments = {}, const QString& body = QStringLiteral("<html><body><p>Hello</p></body></html>"))
    {
        TEMXmlParser doc;
        doc.SetVersion(QStringLiteral("2.0"));
        doc.SetMailtype(QStringLiteral("text/html"));
        doc.SetMailtypeAttribute(QStringLiteral("attr"));
        doc.SetFrom(from);
        for (int i = 0; i < to.size(); ++i)
            doc.SetToItem(i, to.at(i));
        for (int i = 0; i < cc.size(); ++i)
            doc.SetCcItem(i, cc.at(i));
        doc.SetSubject(QStringLiteral("Subject ü"));
        doc.Body() = SplitLines(body);
        for (int i = 0; i < attachments.size(); ++i) {
            doc.GetAttachment(i)->SetFilename(attachments.at(i).Filename);
            doc.GetAttachment(i)->SetFiledata(EncodeBase64Str(attachments.at(i).Bytes));
        }
        const QString path = Program.Folder() + name;
        doc.SaveToFile(path);
        return path;
    }

    // The window opened as the main window opens it, started.
    std::unique_ptr<TfrmNewEmail> Open(TfrmNewEmail::TEmailType type, const QString& file = QString())
    {
        auto window = std::make_unique<TfrmNewEmail>(nullptr);
        window->FEmailType = type;
        window->FXmlFullFileName = file;
        window->show();
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->Started(); }));
        return window;
    }

    // The mail files of a folder, oldest name first.
    static QStringList MailFiles(const QString& folder)
    {
        QStringList files;
        for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name))
            files << folder + name;
        return files;
    }
    // The one mail file written into folder, read back.
    static std::unique_ptr<TEMXmlParser> WrittenMail(const QString& folder)
    {
        const QStringList files = MailFiles(folder);
        EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
        auto doc = std::make_unique<TEMXmlParser>();
        if (!files.isEmpty())
            doc->LoadFromFile(files.last());
        return doc;
    }
    // The newest mail file of folder, read back.
    static std::unique_ptr<TEMXmlParser> LastMail(const QString& folder)
    {
        auto doc = std::make_unique<TEMXmlParser>();
        const QStringList files = MailFiles(folder);
        if (!files.isEmpty())
            doc->LoadFromFile(files.last());
        return doc;
    }
    static QByteArray Decoded(TEMXmlParser& doc, int i)
    {
        QByteArray bytes;
        EXPECT_TRUE(TryDecodeBase64(doc.GetAttachment(i)->Filedata(), bytes));
        return bytes;
    }
    static void Select(TfrmNewEmail& window, int row)
    {
        window.lvAttachments->clearSelection();
        window.lvAttachments->setCurrentIndex(window.lvAttachments->model()->index(row, 0));
    }
    static int EntryCount(const TfrmNewEmail& window) { return window.lvAttachments->model()->rowCount(); }
    // An entry's value for a role of the list's model.
    static QVariant EntryData(const TfrmNewEmail& window, int row, int role)
    {
        return window.lvAttachments->model()->index(row, 0).data(role);
    }
    static QStringList Captions(const TfrmNewEmail& window)
    {
        QStringList captions;
        for (int i = 0; i < EntryCount(window); ++i)
            captions << EntryData(window, i, Qt::DisplayRole).toString();
        return captions;
    }
    // The rows of the selected entries.
    static QList<int> SelectedRows(const TfrmNewEmail& window)
    {
        QList<int> rows;
        for (const QModelIndex& index : window.lvAttachments->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    }
};

} // namespace clienttest
