/*
 * Lays out the add-contact dialog at a fixed size: an outer panel holds a group box whose grid has
 * the three labelled fields and, below them, a centred Save and Exit row. Save hands the three
 * texts to AppendLinkMan for LinkManPath. The dialog is accepted only when RunGuarded reports that
 * the call went through; Exit rejects it.
 */
#include "fEditLinkInfo.h"
#include "uClientBoxes.h"
#include "uLinkManFile.h"
#include "platform/uSysUtils.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditLinkInfoForm::TEditLinkInfoForm(QWidget* parent)
    : QDialog(parent)
    , LinkManPath(LinkManFileName())
{
    setObjectName(QStringLiteral("EditLinkInfoForm"));
    setWindowTitle(QStringLiteral("EditLinkInfoForm"));
    setFixedSize(454, 331);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);

    GroupBox1 = new QGroupBox(QStringLiteral("Basic info"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* panelRows = new QVBoxLayout(Panel1);
    panelRows->setContentsMargins(16, 16, 16, 16);
    panelRows->addWidget(GroupBox1);

    Label1 = new QLabel(QStringLiteral("First Name: "));
    Label1->setObjectName(QStringLiteral("Label1"));
    FirstNameEdit = new QLineEdit;
    FirstNameEdit->setObjectName(QStringLiteral("FirstNameEdit"));
    Label2 = new QLabel(QStringLiteral("Last Name: "));
    Label2->setObjectName(QStringLiteral("Label2"));
    LastNameEdit = new QLineEdit;
    LastNameEdit->setObjectName(QStringLiteral("LastNameEdit"));
    EmailLabel = new QLabel(QStringLiteral("Email  Addr: "));
    EmailLabel->setObjectName(QStringLiteral("EmailLabel"));
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // With NoInsert, pressing Enter does not add the typed address as a list item, but currentText
    // still returns what was typed, so Save picks it up.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    SpeedButton1 = new QPushButton(QStringLiteral("Save"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Without this, Save could become the dialog's default button, and Enter in a field could save
    // the contact.
    SpeedButton1->setAutoDefault(false);
    SpeedButton2 = new QPushButton(QStringLiteral("Exit"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoDefault(false);

    auto* grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(24, 24, 24, 16);
    grid->setVerticalSpacing(18);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(FirstNameEdit, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(LastNameEdit, 1, 1);
    grid->addWidget(EmailLabel, 2, 0);
    grid->addWidget(ComboBox1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addSpacing(24);
    buttons->addWidget(SpeedButton2);
    buttons->addStretch(1);
    // The stretch on the empty row 3 pushes the button row to the bottom of the group box; the row
    // spans both columns, and its side stretches centre the two buttons.
    grid->setRowStretch(3, 1);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(SpeedButton1, &QPushButton::clicked, this, &TEditLinkInfoForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TEditLinkInfoForm::SpeedButton2Click);
}

void TEditLinkInfoForm::SpeedButton1Click()
{
    // Whatever RunGuarded catches skips accept, so the typed texts stay for another try.
    if (!RunGuarded(this, [&] {
            AppendLinkMan(LinkManPath, FirstNameEdit->text(), LastNameEdit->text(), ComboBox1->currentText());
        }))
        return;
    accept();
}

void TEditLinkInfoForm::SpeedButton2Click()
{
    reject();
}
