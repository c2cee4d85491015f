// The file viewer window and its text view: the missing-file message, the headings, the Print
// button's rule, the font and colour, the caret and selection, big and long-lined files, a file
// cut short while shown, and printing the whole file or a selection to a PDF read back as text.
#include "ModalDriver.h"
#include "TestSupport.h"
#include "processor/ZViewFil.h"
#include "processor/uElidedLabel.h"
#include "processor/uTextFileView.h"
#include "processor/uTextLines.h"
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TModalDriver;
using testsupport::writeFile;

namespace {

// pdftotext -layout of the file; empty when the tool is missing.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Prints through the viewer window's Print button into a PDF, choosing the selection as range
// when asked to; the dialog hook records whether the selection was offered.
struct TPdfPrint {
    QString File;
    bool ChooseSelection = false;
    bool SelectionOffered = false;
    TPrintDialogHook Previous;
    explicit TPdfPrint(const QString& file) : File(file)
    {
        Previous = SetPrintDialogHook([this](QPrinter& printer, bool offered, QWidget*) {
            SelectionOffered = offered;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(File);
            printer.setPrintRange(ChooseSelection ? QPrinter::Selection : QPrinter::AllPages);
            return true;
        });
    }
    ~TPdfPrint() { SetPrintDialogHook(std::move(Previous)); }
};

class FileViewerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString Path(const QString& name) { return tmp.path() + QLatin1Char('/') + name; }
    // Opens the viewer on the file, runs the step on the window, then closes it; the result of ViewTextFile.
    bool View(const QString& file, const QString& heading, const std::function<void(TZViewLogForm*)>& step)
    {
        TModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* form = qobject_cast<TZViewLogForm*>(modal);
            EXPECT_NE(form, nullptr) << "the viewer window, not " << modal->metaObject()->className();
            if (form)
                step(form);
            modal->close();
        });
        const bool result = ViewTextFile(file, heading);
        EXPECT_EQ(driver.Pending(), 0);
        return result;
    }
};

} // namespace

TEST_F(FileViewerTest, AMissingFileOrAFolderGivesOneMessageAndNoWindow)
{
    for (const QString& path : {Path(QStringLiteral("nothing.log")), tmp.path()}) {
        QStringList texts;
        TModalDriver driver;
        driver.Then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            texts << box->text();
            box->accept();
        });
        EXPECT_TRUE(ViewTextFile(path, QStringLiteral("View File")));
        EXPECT_EQ(texts, QStringList{QStringLiteral("file to view: ") + path + QStringLiteral(" does not exist")});
        EXPECT_EQ(driver.Seen(), QStringList{QStringLiteral("QMessageBox")});
    }
}

// A file that is there but cannot be opened: one error box, then the window with an empty view and
// Print off. Its permissions refuse reading; root is not bound by them, so as root the case runs
// again in a child of this test program as the user nobody (setpriv), on a file made here.
TEST_F(FileViewerTest, AFileItCannotReadGivesAnErrorBoxAndAnEmptyWindow)
{
    const QString unreadableVar = QStringLiteral("TARNWICK_TEST_UNREADABLE_FILE");
    QString file = qEnvironmentVariable("TARNWICK_TEST_UNREADABLE_FILE");
    if (file.isEmpty()) {
        file = Path(QStringLiteral("secret.log"));
        writeFile(file, "12:00:00, Start\r\n");
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
        if (::geteuid() == 0) {
            // The folder lets others through to the file, which stays unreadable to them.
            ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner | QFileDevice::ExeOther));
            // The test program must be reachable for nobody: a build inside a private home folder
            // is not.
            const QStringList asNobody {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                                        QStringLiteral("--")};
            if (QProcess::execute(QStringLiteral("setpriv"), asNobody + QStringList {QStringLiteral("test"), QStringLiteral("-x"),
                                                                                      QCoreApplication::applicationFilePath()}) != 0)
                GTEST_SKIP() << "the user nobody cannot run this test program here";
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(unreadableVar, file);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("setpriv"),
                        asNobody + QStringList {QCoreApplication::applicationFilePath(),
                                                QStringLiteral("--gtest_filter=FileViewerTest.AFileItCannotReadGivesAnErrorBoxAndAnEmptyWindow")});
            const bool finished = child.waitForFinished(60000);
            if (!finished) {
                child.kill();
                child.waitForFinished();
            }
            const QString output = QString::fromLocal8Bit(child.readAll());
            EXPECT_TRUE(finished) << output.toStdString();
            EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
            return;
        }
    }
    QStringList seen;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        seen << (box ? box->text() : QLatin1String(modal->metaObject()->className()));
        modal->close();
    });
    driver.Then([&](QWidget* modal) {
        auto* form = qobject_cast<TZViewLogForm*>(modal);
        seen << QLatin1String(modal->metaObject()->className());
        if (form) {
            EXPECT_EQ(form->Hdg2->text(), QStringLiteral("File : ") + file);
            EXPECT_EQ(form->Viewer1->LineCount(), 0);
            EXPECT_FALSE(form->PrintBtn->isEnabled());
        }
        modal->close();
    });
    EXPECT_FALSE(ViewTextFile(file, QStringLiteral("View File")));
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("The file %1 cannot be read.").arg(file), QStringLiteral("TZViewLogForm")}));
}

TEST_F(FileViewerTest, AnEmptyFileOpensWithPrintOffAndTheHeadings)
{
    const QString file = Path(QStringLiteral("empty.log"));
    writeFile(file, QByteArray());
    const bool result = View(file, QStringLiteral("Operation Log File"), [&](TZViewLogForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("File Viewer"));
        EXPECT_EQ(form->Hdg1->text(), QStringLiteral("Operation Log File"));
        EXPECT_EQ(form->Hdg2->text(), QStringLiteral("File : ") + file);
        EXPECT_FALSE(form->PrintBtn->isEnabled());
        EXPECT_TRUE(form->PrintBtn->isDefault());
        EXPECT_EQ(form->Viewer1->LineCount(), 0);
    });
    EXPECT_FALSE(result);
}

TEST_F(FileViewerTest, LinesTabsAndEncodingsAsShownAndSelected)
{
    const QString file = Path(QStringLiteral("mixed.log"));
    // UTF-8, Windows-1252 (0xE9), a tab, CR LF, no line end after the last line.
    writeFile(file, QByteArray("caf\xC3\xA9\r\ncaf\xE9\nx\ty\nlast"));
    TTextFileView view;
    ASSERT_TRUE(view.Open(file));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.IsIndexed(); }));
    ASSERT_EQ(view.LineCount(), 4);
    EXPECT_EQ(view.PrintableLine(0), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(view.PrintableLine(1), QStringLiteral("caf\u00E9"));
    EXPECT_EQ(view.PrintableLine(2), QStringLiteral("x       y"));
    EXPECT_EQ(view.PrintableLine(3), QStringLiteral("last"));
    EXPECT_EQ(view.LineColumns(2), 9);

    view.resize(400, 200);
    view.show();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectionStart(), (TTextPos{1, 1}));
    EXPECT_EQ(view.SelectionEnd(), (TTextPos{2, 2}));
    EXPECT_EQ(view.SelectedText(), QStringLiteral("af\u00E9\nx "));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("af\u00E9\nx "));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.Caret(), (TTextPos{3, 4}));
    EXPECT_FALSE(view.HasSelection());
}

TEST_F(FileViewerTest, ABigFileShowsBeforeItIsIndexedAndCtrlEndWaitsForTheLastLine)
{
    const QString file = Path(QStringLiteral("big.log"));
    QByteArray data;
    for (int i = 0; i < 400000; ++i)
        data += QByteArray::number(i).rightJustified(8, '0') + " some text of a log line\n";
    writeFile(file, data);
    TTextFileView view;
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(view.Open(file));
    EXPECT_GT(view.LineCount(), 0) << "the first page is there at once";
    EXPECT_EQ(view.PrintableLine(0), QStringLiteral("00000000 some text of a log line"));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.IsIndexed() && view.Caret().Line == 399999; }));
    EXPECT_EQ(view.LineCount(), 400000);
    EXPECT_EQ(view.PrintableLine(399999), QStringLiteral("00399999 some text of a log line"));
    EXPECT_GE(view.TopLine() + view.VisibleLines(), 400000) << "the last line is on the screen";
}

TEST_F(FileViewerTest, ALineOfMegabytesIsShownPieceByPiece)
{
    const QString file = Path(QStringLiteral("mail.xml"));
    QByteArray line;
    for (int i = 0; line.size() < 3 * 1024 * 1024; ++i)
        line += QByteArray::number(i % 10);
    writeFile(file, "<Mail>\n" + line + "\n</Mail>\n");
    TTextFileView view;
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(view.Open(file));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.IsIndexed(); }));
    ASSERT_EQ(view.LineCount(), 3);
    EXPECT_EQ(view.LineColumns(1), line.size());
    view.Select({1, line.size() - 10}, {1, line.size()});
    EXPECT_EQ(view.SelectedText(), QString::fromLatin1(line.right(10)));
    EXPECT_GT(view.LeftColumn(), 0) << "scrolled to the end of the long line";
    view.grab();  // paints the piece on the screen
    EXPECT_EQ(view.PrintableLine(1).size(), line.size());
}

// A line whose end has not been read yet when the window paints: once the file is indexed, the
// line is there whole on the screen, in a copy and on paper, never as far as reading had gone.
TEST_F(FileViewerTest, ALineStillBeingReadWhenPaintedComesBackWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is missing: scripts/setup installs it";
    const QString file = Path(QStringLiteral("mail.xml"));
    QByteArray longLine = "<filedata>";
    for (int i = 0; longLine.size() < 200000 - 11; ++i)
        longLine += char('A' + i % 26);
    longLine += "</filedata>";
    ASSERT_EQ(longLine.size(), 200000);
    // The long line begins within the first block read and ends beyond it.
    writeFile(file, QByteArray(100000, 'x') + "\n" + longLine + "\n</mail>\n");

    // The window on the screen, then the file opened in its view as a click on the Files Browser
    // page opens one: the first block is read at once, the rest as the event loop runs.
    TZViewLogForm form;
    form.ViewerFileName = Path(QStringLiteral("empty.xml"));
    writeFile(form.ViewerFileName, QByteArray());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTextFileView* view = form.Viewer1;
    ASSERT_TRUE(view->Open(file));
    ASSERT_FALSE(view->IsIndexed()) << "the file must still be being read when it is painted";
    view->viewport()->repaint();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->IsIndexed(); }));
    view->viewport()->repaint();

    const QString whole = QString::fromLatin1(longLine);
    ASSERT_EQ(view->LineCount(), 3);
    EXPECT_EQ(view->LineColumns(1), longLine.size());
    EXPECT_TRUE(view->PrintableLine(1) == whole) << view->PrintableLine(1).size() << " characters";
    view->setFocus();
    view->MoveCaret({1, 0}, false);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view->Caret(), (TTextPos{1, longLine.size()})) << "End goes to the line's real end";
    EXPECT_GT(view->LeftColumn(), 100000);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == whole) << QApplication::clipboard()->text().size() << " characters copied";

    const QString pdf = Path(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    form.PrintOn(printer, false);
    QString printed = PdfText(pdf);
    printed.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(printed.contains(whole)) << "the long line printed whole";
    EXPECT_TRUE(printed.endsWith(QStringLiteral("</filedata></mail>"))) << printed.right(40).toStdString();
}

TEST_F(FileViewerTest, AFileCutShortOrRemovedWhileShownIsNoCrash)
{
    const QString file = Path(QStringLiteral("going.log"));
    QByteArray data;
    for (int i = 0; i < 1000; ++i)
        data += "line " + QByteArray::number(i) + "\n";
    writeFile(file, data);
    TTextFileView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.Open(file));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.IsIndexed(); }));
    view.Select({990, 0}, {999, 3});
    QFile::resize(file, 10);
    view.verticalScrollBar()->setValue(500);
    view.grab();
    EXPECT_EQ(view.PrintableLine(510), QString()) << "a line read after the cut is empty";
    EXPECT_EQ(view.SelectedText().count(QLatin1Char('\n')), 9);
    QFile::remove(file);
    view.grab();
    view.Select({0, 0}, {999, 0});
    view.Copy();
    SUCCEED() << "the view painted and copied a file that went away";
}

TEST_F(FileViewerTest, FontAndColourApplyAtOnce)
{
    const QString file = Path(QStringLiteral("a.log"));
    writeFile(file, "one line\n");
    TModalDriver driver;
    QFont chosen(QStringLiteral("DejaVu Sans Mono"), 14);
    driver.Then([&](QWidget* modal) {
        auto* form = qobject_cast<TZViewLogForm*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->PrintBtn->isEnabled());
        driver.Then([&](QWidget* fontDialog) {
            auto* d = qobject_cast<QFontDialog*>(fontDialog);
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->testOption(QFontDialog::MonospacedFonts));
            d->setCurrentFont(chosen);
            d->accept();
        });
        driver.Then([&](QWidget* colorDialog) {
            auto* d = qobject_cast<QColorDialog*>(colorDialog);
            ASSERT_NE(d, nullptr);
            d->setCurrentColor(Qt::darkGreen);
            d->accept();
        });
        form->FontBtn->click();
        EXPECT_EQ(form->Viewer1->TextFont().pointSize(), 14);
        EXPECT_EQ(form->Viewer1->TextColor(), QColor(Qt::darkGreen));
        form->close();
    });
    ViewTextFile(file, QStringLiteral("View File"));
    EXPECT_EQ(driver.Pending(), 0);
}

TEST(TextLines, SelectionLinesAndTabs)
{
    EXPECT_EQ(ExpandTabs(u"\tab\tc", 8), QStringLiteral("        ab      c"));
    EXPECT_EQ(ExpandTabs(u"1234567\t8", 8), QStringLiteral("1234567 8"));
    // Columns 5 of line 3 to 8 of line 4: blanked before, cut at.
    EXPECT_EQ(SelectionPrintLine(QStringLiteral("0123456789"), 3, 3, 5, 4, 8), QStringLiteral("     56789"));
    EXPECT_EQ(SelectionPrintLine(QStringLiteral("abcdefghijk"), 4, 3, 5, 4, 8), QStringLiteral("abcdefgh"));
    EXPECT_EQ(SelectionPrintLine(QStringLiteral("middle"), 5, 3, 5, 9, 1), QStringLiteral("middle"));
    EXPECT_EQ(SelectionPrintLine(QStringLiteral("0123456789"), 2, 2, 3, 2, 6), QStringLiteral("   345"));
    EXPECT_EQ(SelectionPrintLine(QStringLiteral("ab"), 2, 2, 5, 2, 9), QStringLiteral("  "));
    // A piece cut out of UTF-8: the halves of characters at both ends go.
    EXPECT_EQ(DecodeWholeCharacters(QByteArray("\xA9" "ab\xC3")), QStringLiteral("ab"));
    EXPECT_EQ(DecodeWholeCharacters(QByteArray("a\xE9z")), QStringLiteral("a\u00E9z"));
}

TEST_F(FileViewerTest, PrintsTheWholeFileOrTheSelectionToPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is missing: scripts/setup installs it";
    const QString file = Path(QStringLiteral("print.log"));
    QByteArray longLine;
    for (int i = 0; longLine.size() < 5000; ++i)
        longLine += "w" + QByteArray::number(i).rightJustified(4, '0');
    writeFile(file, "0123456789ABCDEF\nabcdefghijklmnop\nx\ty\n" + longLine + "\nEND\n");
    const QString pdf = Path(QStringLiteral("out.pdf"));

    TPdfPrint printing(pdf);
    View(file, QStringLiteral("View File"), [&](TZViewLogForm* form) {
        // All: tabs expanded, the 5,000-character line whole (wrapped at the page's edge).
        form->PrintBtnClick();
        EXPECT_FALSE(printing.SelectionOffered);
        const QString all = PdfText(pdf);
        EXPECT_TRUE(all.contains(QStringLiteral("0123456789ABCDEF")));
        EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("x {6,8}y")))) << all.left(300).toStdString();
        QString joined = all;
        joined.remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(joined.contains(QString::fromLatin1(longLine))) << "the long line printed whole";
        EXPECT_TRUE(all.contains(QStringLiteral("END")));

        // Selection from column 5 of the first line to column 8 of the second.
        QFile::remove(pdf);
        form->Viewer1->Select({0, 5}, {1, 8});
        printing.ChooseSelection = true;
        form->PrintBtnClick();
        EXPECT_TRUE(printing.SelectionOffered);
        const QStringList lines = PdfText(pdf).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0].trimmed(), QStringLiteral("56789ABCDEF"));
        EXPECT_GE(lines[0].indexOf(QLatin1Char('5')), 4) << "the first five columns print blank";
        EXPECT_EQ(lines[1].trimmed(), QStringLiteral("abcdefgh"));
        EXPECT_FALSE(PdfText(pdf).contains(QStringLiteral("END")));
    });
}
