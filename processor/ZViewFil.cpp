/*
 * Builds and runs a file viewer dialog: a button panel with two heading labels above a
 * TTextFileView that shows one file. The file is opened once per showing, when showEvent calls
 * FormActivate, and done clears the flag so that a later showing opens it again. Printing first
 * asks the print dialog, either the real one or a hook put in with SetPrintDialogHook. PrintOn
 * then sends the whole file or the selected lines to PrintTextLines. ViewTextFile checks that the
 * path names a file, then creates, fills and runs one dialog modally.
 */
#include "ZViewFil.h"
#include "uElidedLabel.h"
#include "uFixedPitchFont.h"
#include "uTextFileView.h"
#include "uTextLines.h"
#include "uTextPrint.h"
#include "platform/uSysUtils.h"
#include "util/uPlainText.h"
#include "util/zInter.h"
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace {

// A function-local static, created on first use and shared by every viewer; while it is empty,
// PrintBtnClick uses RealPrintDialog.
TPrintDialogHook& PrintDialogHook()
{
    static TPrintDialogHook hook;
    return hook;
}

bool RealPrintDialog(QPrinter& printer, bool selectionOffered, QWidget* owner)
{
    QPrintDialog dialog(&printer, owner);
    // The selection range is offered only when the viewer has a selection, and page ranges and the
    // current page are never offered.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selectionOffered);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

TPrintDialogHook SetPrintDialogHook(TPrintDialogHook hook)
{
    // The old hook is moved out before the new one goes in, and it is returned so that a test can
    // put it back afterwards.
    TPrintDialogHook previous = std::move(PrintDialogHook());
    PrintDialogHook() = std::move(hook);
    return previous;
}

TZViewLogForm::TZViewLogForm(QWidget* parent)
    : TFormDialog(parent)
{
    setObjectName(QStringLiteral("TZViewLogForm"));
    setWindowTitle(QStringLiteral("File Viewer"));
    setFont(FormFont(QStringLiteral("Arial"), 13));
    resize(633, 446);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(71);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    PrintBtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("&Print"));
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    FontBtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogInfoView), QStringLiteral("Font"));
    FontBtn->setObjectName(QStringLiteral("FontBtn"));
    CloseBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"));
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton* b : {PrintBtn, FontBtn, CloseBtn}) {
        b->setFont(FormFont(QStringLiteral("MS Sans Serif"), 11, true));
        // No button takes the default role when it has focus, so the dialog's default stays on
        // Print instead of following the focus.
        b->setAutoDefault(false);
    }
    PrintBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrintBtn);
    buttons->addWidget(FontBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    grid->addLayout(buttons, 0, 0);
    Hdg1 = new TElidedLabel;
    Hdg1->setObjectName(QStringLiteral("Hdg1"));
    Hdg2 = new TElidedLabel;
    Hdg2->setObjectName(QStringLiteral("Hdg2"));
    for (TElidedLabel* h : {Hdg1, Hdg2}) {
        h->setFont(FormFont(QStringLiteral("MS Sans Serif"), 11, true));
        h->setFixedWidth(419);
    }
    grid->addWidget(Hdg1, 1, 0);
    grid->addWidget(Hdg2, 2, 0);
    main->addWidget(panel);

    Viewer1 = new TTextFileView;
    Viewer1->setObjectName(QStringLiteral("Viewer1"));
    Viewer1->setFrameShape(QFrame::Box);
    Viewer1->setLineWidth(1);
    Viewer1->SetTextFont(FixedPitchFont(QStringLiteral("Fixedsys"), 8));
    Viewer1->SetTextColor(Qt::black);
    main->addWidget(Viewer1, 1);

    connect(PrintBtn, &QPushButton::clicked, this, &TZViewLogForm::PrintBtnClick);
    connect(FontBtn, &QPushButton::clicked, this, &TZViewLogForm::FontBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The Print button follows the viewer's line count, so it is enabled only while at least one
    // line is shown.
    connect(Viewer1, &TTextFileView::LineCountChanged, this, &TZViewLogForm::SetButtons);
    SetButtons();
    SettleLayout();
}

void TZViewLogForm::showEvent(QShowEvent* e)
{
    // The window is filled as it is first shown, whether or not the desktop activates it.
    FormActivate();
    QDialog::showEvent(e);
}

void TZViewLogForm::done(int result)
{
    initialised = false;
    QDialog::done(result);
}

void TZViewLogForm::FormActivate()
{
    // The flag makes the file load only once per showing; done sets it back to false.
    if (initialised)
        return;
    initialised = true;
    // If the file cannot be opened, a message says so, but the headings are still set and the
    // window stays open.
    if (!Viewer1->Open(ViewerFileName))
        ShowPlainMessageBox(this, QMessageBox::Critical, QCoreApplication::applicationName(),
                            QStringLiteral("The file %1 cannot be read.").arg(ViewerFileName));
    Hdg1->SetText(ViewerHdg1);
    Hdg2->SetText(QStringLiteral("File : ") + ViewerFileName);
    SetButtons();
    Viewer1->setFocus();
}

void TZViewLogForm::SetButtons()
{
    PrintBtn->setEnabled(Viewer1->LineCount() > 0);
}

void TZViewLogForm::FontBtnClick()
{
    // Qt's font dialog has no colour: the colour dialog follows in the same step.
    bool ok = false;
    // Only monospaced fonts are offered. Cancelling the font dialog also skips the colour dialog.
    // A cancelled colour dialog gives an invalid colour, so the new font is kept with the old
    // colour.
    const QFont font = QFontDialog::getFont(&ok, Viewer1->TextFont(), this, QString(), QFontDialog::MonospacedFonts);
    if (!ok)
        return;
    Viewer1->SetTextFont(font);
    const QColor color = QColorDialog::getColor(Viewer1->TextColor(), this);
    if (color.isValid())
        Viewer1->SetTextColor(color);
}

void TZViewLogForm::PrintBtnClick()
{
    try {
        QPrinter printer(QPrinter::HighResolution);
        const bool selectionOffered = Viewer1->HasSelection();
        // The range is reset to all pages before the dialog, so the selection is printed only when
        // the user picks it there.
        printer.setPrintRange(QPrinter::AllPages);
        const TPrintDialogHook& hook = PrintDialogHook();
        const bool confirmed = hook ? hook(printer, selectionOffered, this) : RealPrintDialog(printer, selectionOffered, this);
        if (!confirmed)
            return;
        // Printing only the selection needs both a selection when the dialog opened and Selection
        // chosen as the range.
        PrintOn(printer, selectionOffered && printer.printRange() == QPrinter::Selection);
    } catch (...) {
        // Any exception raised while setting up or printing is shown in a message box instead of
        // leaving the slot.
        ShowPlainMessageBox(this, QMessageBox::Critical, QCoreApplication::applicationName(), ExceptionMessage(std::current_exception()));
    }
}

void TZViewLogForm::PrintOn(QPrinter& printer, bool selectionOnly)
{
    const QFont font = Viewer1->TextFont();
    const QColor color = Viewer1->TextColor();
    if (!selectionOnly) {
        // IndexAll runs before LineCount is read, and each printed line is fetched from
        // PrintableLine by its index.
        Viewer1->IndexAll();
        PrintTextLines(printer, font, color, Viewer1->LineCount(),
                       [this](qint64 i) { return Viewer1->PrintableLine(i); });
        return;
    }
    const TTextPos s = Viewer1->SelectionStart();
    const TTextPos e = Viewer1->SelectionEnd();
    PrintTextLines(printer, font, color, e.Line - s.Line + 1, [&](qint64 i) {
        const qint64 line = s.Line + i;
        return SelectionPrintLine(Viewer1->PrintableLine(line), line, s.Line, s.Col, e.Line, e.Col);
    });
}

bool ViewTextFile(const QString& FileName, const QString& Heading)
{
    // The message box has no parent window, because no viewer exists yet.
    if (!QFileInfo(FileName).isFile()) {
        ShowPlainMessageBox(nullptr, QMessageBox::NoIcon, QCoreApplication::applicationName(),
                            TranslateText(QStringLiteral("file to view: ")) + FileName +
                                TranslateText(QStringLiteral(" does not exist")));
        return true;
    }
    // The dialog is deleted by the unique_ptr when the function returns, and the outcome of exec
    // is not looked at.
    auto form = std::make_unique<TZViewLogForm>();
    form->ViewerFileName = FileName;
    form->ViewerHdg1 = Heading;
    form->exec();
    return false;
}
