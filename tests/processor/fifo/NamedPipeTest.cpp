// A named pipe under a mail file's or a log file's name: the file opening that the processor's
// windows use, the Files Browser page's click, the file viewer window, the log page's label and
// the file browser's View neither wait on it nor show it as text; the digest of an outbox file
// does not wait on it either.
#include "ModalDriver.h"
#include "TestSupport.h"
#include "platform/uRegularFile.h"
#include "processor/ZFilBrw1.h"
#include "processor/ZViewFil.h"
#include "processor/fMain.h"
#include "processor/uElidedLabel.h"
#include "processor/uFileDigest.h"
#include "processor/uTextFileView.h"
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TModalDriver;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

class NamedPipeTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString folder = tmp.path() + QLatin1Char('/');

    // A named pipe that no one writes to.
    QString Pipe(const QString& name)
    {
        const QString path = folder + name;
        EXPECT_TRUE(testsupport::makeFifo(path)) << path.toStdString();
        return path;
    }
    // The processor's window with the inbox and the log in the test's folder, shown.
    std::unique_ptr<TfrmMain> MainWindow()
    {
        TMainWindowParts parts;
        parts.ReadSettings = [this](TPelvorOpt& o) {
            o.SetDispatchMode(0);
            o.SetIdleSecs(30);
            o.SetInboxDir(folder);
            o.SetLogFilePath(folder);
        };
        auto form = std::make_unique<TfrmMain>(std::move(parts));
        form->show();
        return form;
    }
    // The texts of the message boxes (or the class names of other modal windows) that the action
    // opens, each closed at once.
    QStringList ModalTexts(const std::function<void()>& action)
    {
        QStringList seen;
        TModalDriver driver;
        for (int i = 0; i < 3; ++i)
            driver.Then([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                seen << (box ? box->text() : QLatin1String(modal->metaObject()->className()));
                modal->close();
            });
        action();
        return seen;
    }
};

} // namespace

TEST_F(NamedPipeTest, OnlyARegularFileIsOpenedForReadingAndNothingWaits)
{
    writeFile(folder + QStringLiteral("mail.xml"), "<mail/>\n");
    Pipe(QStringLiteral("pipe.xml"));
    QDir().mkpath(folder + QStringLiteral("folder.xml"));
    QFile::link(folder + QStringLiteral("mail.xml"), folder + QStringLiteral("link.xml"));
    QFile::link(folder + QStringLiteral("pipe.xml"), folder + QStringLiteral("pipelink.xml"));
    const struct {
        QString path;
        bool opens;
        QString why; // the reason of a refusal
    } cases[] = {
        {folder + QStringLiteral("mail.xml"), true, QString()},
        {folder + QStringLiteral("link.xml"), true, QString()},  // a link to a file
        {folder + QStringLiteral("pipe.xml"), false, QStringLiteral("Not a regular file (a named pipe)")},
        {folder + QStringLiteral("pipelink.xml"), false, QStringLiteral("Not a regular file (a named pipe)")},
        {folder + QStringLiteral("folder.xml"), false, QStringLiteral("Not a regular file (a folder)")},
        {folder + QStringLiteral("missing.xml"), false, QStringLiteral("No such file or directory")},
        {QStringLiteral("/dev/null"), false, QStringLiteral("Not a regular file (a device)")},
        {QString(), false, QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile file;
        QString why;
        EXPECT_EQ(platform::OpenRegularFileForReading(file, c.path, &why), c.opens);
        EXPECT_EQ(file.isOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(file.size(), 8);
            EXPECT_EQ(file.readAll(), QByteArray("<mail/>\n"));
        } else {
            EXPECT_EQ(why, c.why);
        }
        // The descriptor alone, as the readers of a file's start take it.
        const int fd = platform::OpenRegularFile(c.path);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0)
            ::close(fd);
    }
}

TEST_F(NamedPipeTest, TheDigestOfAPipeIsNoneAndSaysWhy)
{
    const QString pipe = Pipe(QStringLiteral("out.xml"));
    QString error;
    EXPECT_TRUE(FileSha256Hex(pipe, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Not a regular file (a named pipe)"));
}

TEST_F(NamedPipeTest, AClickOnAPipeInTheFilesBrowserShowsNothingAndTheNextClickShowsItsFile)
{
    writeFile(folder + QStringLiteral("a.xml"), "<mail>\n</mail>\n");
    const QString pipe = Pipe(QStringLiteral("f.xml"));
    const auto form = MainWindow();
    form->findChild<QTabWidget*>(QStringLiteral("pgcMain"))->setCurrentIndex(1);
    auto* list = form->findChild<QTreeView*>(QStringLiteral("lvDwlFiles"));
    auto* content = form->findChild<TTextFileView*>(QStringLiteral("tfvContent"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(content, nullptr);
    auto click = [&](const QString& name) {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            if (index.data().toString() == name) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(click(QStringLiteral("f.xml"))) << "the pipe is listed";
    EXPECT_EQ(content->FileName(), pipe);
    EXPECT_FALSE(content->IsOpen());
    EXPECT_EQ(content->LineCount(), 0);
    ASSERT_TRUE(click(QStringLiteral("a.xml")));
    ASSERT_TRUE(waitUntil([&] { return content->IsIndexed(); }));
    EXPECT_EQ(content->PrintableLine(0), QStringLiteral("<mail>"));
}

TEST_F(NamedPipeTest, TheViewerWindowOnAPipeSaysItCannotBeReadAndShowsNothing)
{
    // The window opens what it is given: a name checked as a file may be a pipe by then.
    const QString pipe = Pipe(QStringLiteral("Pelvor_20240305.Log"));
    TZViewLogForm form;
    form.ViewerFileName = pipe;
    EXPECT_EQ(ModalTexts([&] { form.show(); }), QStringList{QStringLiteral("The file %1 cannot be read.").arg(pipe)});
    EXPECT_EQ(form.Viewer1->LineCount(), 0);
    EXPECT_FALSE(form.PrintBtn->isEnabled());
}

TEST_F(NamedPipeTest, TheLogLabelOnAPipeSaysThereIsNoFileToView)
{
    const QString pipe = Pipe(QStringLiteral("Pelvor_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".Log"));
    const auto form = MainWindow();
    form->findChild<QTabWidget*>(QStringLiteral("pgcMain"))->setCurrentIndex(2);
    auto* label = form->findChild<QLabel*>(QStringLiteral("lblLogFileName"));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->text(), pipe);
    EXPECT_EQ(ModalTexts([&] { QTest::mouseClick(label, Qt::LeftButton); }),
              QStringList{QStringLiteral("file to view: ") + pipe + QStringLiteral(" does not exist")});
}

TEST_F(NamedPipeTest, TheFileBrowsersViewOnAPipeSaysThereIsNoFileToView)
{
    const QString pipe = Pipe(QStringLiteral("p.log"));
    TZFilBrw1Form browser;
    browser.FileTypes = QStringLiteral("*.log");
    browser.SetOperatingPath(folder);
    browser.FileTypesCanView = QStringLiteral(".log");
    browser.FileTypesViewCaptions = QStringLiteral("Operation Log File");
    browser.FillFileList();
    ASSERT_EQ(browser.FileListStrGrid->item(0, 0)->text(), QStringLiteral("p.log"));
    ASSERT_EQ(browser.CurrentFileName(), pipe);
    EXPECT_EQ(ModalTexts([&] { browser.Open1Click(); }),
              QStringList{QStringLiteral("file to view: ") + pipe + QStringLiteral(" does not exist")});
}
