/*
 * A contact picker. The left list is filled from the contact file at addr, the right list gathers
 * copies of its rows, and OK hands back their addresses. PickLinkManAddresses builds the form,
 * sets addr and runs Execute, which loads and shows it; afterwards it reads IsOk and
 * GatheredAddresses. Each left row carries an occurrence and a serial that its copies keep: Add
 * All uses the serial to skip rows already gathered, and delete uses the occurrence to tell the
 * file which of several equal contacts to remove. The context menu's add entry calls one handler
 * shared by the whole process, which other code may set.
 */
#include "fLinkMan.h"
#include "uClientBoxes.h"
#include "platform/uSysUtils.h"
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data of a row: the contact's place among equal contacts of the file, and the serial
// number of the picker row it is (a gathered copy keeps the serial of its source).
constexpr int OccurrenceRole = Qt::UserRole;
constexpr int SerialRole = Qt::UserRole + 1;

// Both lists share this setup: read-only rows, one row selected at a time. Column 2 holds the
// address that GatheredAddresses collects.
QTreeWidget* NewContactList(const QString& name)
{
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({QStringLiteral("First Name"), QStringLiteral("Last Name"), QStringLiteral("Addr")});
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 80);
    list->setColumnWidth(1, 80);
    list->setColumnWidth(2, 150);
    // The report view's grid lines.
    list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #c8c8c8; "
                                       "border-bottom: 1px solid #c8c8c8; }"
                                       "QTreeView::item:selected { background: palette(highlight); "
                                       "color: palette(highlighted-text); }"));
    return list;
}

// A raised, framed label used as the title strip above each list.
QWidget* TitlePanel(const QString& name, const QString& text)
{
    auto* panel = new QLabel(text);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setFixedHeight(28);
    return panel;
}

// A sunken frame of fixed width that holds one side's title and list.
QWidget* LoweredPanel(const QString& name, int width)
{
    auto* panel = new QFrame;
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedWidth(width);
    return panel;
}

QPushButton* StripButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFixedSize(26, 26);
    return button;
}

// Single selection leaves at most one selected row; the result is null when none is selected, and
// every caller checks for that.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> rows = list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

} // namespace

TlinkManForm::TlinkManForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("linkManForm"));
    setWindowTitle(QStringLiteral("linkManForm"));
    setFixedSize(688, 512);

    // Left: title, search, contacts.
    QWidget* Panel6 = LoweredPanel(QStringLiteral("Panel6"), 324);
    Panel4 = TitlePanel(QStringLiteral("Panel4"), QStringLiteral("Link     Man"));
    auto* Panel5 = new QWidget;
    Panel5->setObjectName(QStringLiteral("Panel5"));
    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setFixedWidth(185);
    SearchBtn = new QPushButton(QStringLiteral("Search"));
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setAutoDefault(false);
    auto* searchRow = new QHBoxLayout(Panel5);
    searchRow->setContentsMargins(4, 4, 4, 4);
    searchRow->addWidget(SearchEdit);
    searchRow->addWidget(SearchBtn);
    searchRow->addStretch(1);
    LV1 = NewContactList(QStringLiteral("LV1"));
    // The menu opens from the customContextMenuRequested handler connected below, not from a
    // built-in policy.
    LV1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* leftRows = new QVBoxLayout(Panel6);
    leftRows->setContentsMargins(2, 2, 2, 2);
    leftRows->setSpacing(0);
    leftRows->addWidget(Panel4);
    leftRows->addWidget(Panel5);
    leftRows->addWidget(LV1, 1);

    // Middle strip: the four moves.
    auto* Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(34);
    AddBtn = StripButton(QStringLiteral("AddBtn"), QStringLiteral(">"));
    DeleteBtn = StripButton(QStringLiteral("DeleteBtn"), QStringLiteral("<"));
    AddAllBtn = StripButton(QStringLiteral("AddAllBtn"), QStringLiteral(">>"));
    DelAllBtn = StripButton(QStringLiteral("DelAllBtn"), QStringLiteral("<<"));
    auto* strip = new QVBoxLayout(Panel2);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->addStretch(1);
    for (QPushButton* button : {AddBtn, DeleteBtn, AddAllBtn, DelAllBtn}) {
        strip->addWidget(button);
        strip->addSpacing(12);
    }
    strip->addStretch(1);

    // Right: the gathered contacts.
    QWidget* Panel7 = LoweredPanel(QStringLiteral("Panel7"), 320);
    Panel8 = TitlePanel(QStringLiteral("Panel8"), QStringLiteral("Selected  Men"));
    LV2 = NewContactList(QStringLiteral("LV2"));
    auto* rightRows = new QVBoxLayout(Panel7);
    rightRows->setContentsMargins(2, 2, 2, 2);
    rightRows->setSpacing(0);
    rightRows->addWidget(Panel8);
    rightRows->addWidget(LV2, 1);

    // Bottom strip: OK and Cancel.
    auto* Panel3 = new QWidget;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(47);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    auto* bottom = new QHBoxLayout(Panel3);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addSpacing(40);
    bottom->addWidget(BitBtn2);
    bottom->addStretch(1);

    auto* Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* columns = new QHBoxLayout(Panel1);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(Panel6);
    columns->addWidget(Panel2);
    columns->addWidget(Panel7);
    columns->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(0);
    outer->addWidget(Panel1, 1);
    outer->addWidget(Panel3);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Addlinkman1 = PopupMenu1->addAction(QStringLiteral("Add a link man"));
    Addlinkman1->setObjectName(QStringLiteral("Addlinkman1"));
    deletethelinkman1 = PopupMenu1->addAction(QStringLiteral("delete  the link man"));
    deletethelinkman1->setObjectName(QStringLiteral("deletethelinkman1"));

    // The button and a double click share one slot, which reads the current selection rather than
    // the clicked item; the signal's item and column arguments are dropped, since the slot takes
    // none.
    connect(AddBtn, &QPushButton::clicked, this, &TlinkManForm::LV1DblClick);
    connect(LV1, &QTreeWidget::itemDoubleClicked, this, &TlinkManForm::LV1DblClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TlinkManForm::LV2DblClick);
    connect(LV2, &QTreeWidget::itemDoubleClicked, this, &TlinkManForm::LV2DblClick);
    connect(AddAllBtn, &QPushButton::clicked, this, &TlinkManForm::AddAllBtnClick);
    connect(DelAllBtn, &QPushButton::clicked, this, &TlinkManForm::DelAllBtnClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TlinkManForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TlinkManForm::BitBtn2Click);
    connect(SearchBtn, &QPushButton::clicked, this, &TlinkManForm::SearchBtnClick);
    connect(Addlinkman1, &QAction::triggered, this, &TlinkManForm::Addlinkman1Click);
    connect(deletethelinkman1, &QAction::triggered, this, &TlinkManForm::deletethelinkman1Click);
    connect(LV1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the row under the mouse first, as the desktop's lists do.
        if (QTreeWidgetItem* row = LV1->itemAt(pos))
            LV1->setCurrentItem(row);
        // The position the signal gives is relative to the list's viewport, so it is mapped from
        // there to screen coordinates.
        PopupMenu1->popup(LV1->viewport()->mapToGlobal(pos));
    });
}

// A function-local static: one handler for the whole process, shared by every picker. It stays
// empty until some code assigns it, which is why Addlinkman1Click checks it first.
std::function<void()>& TlinkManForm::AddLinkManHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Only LV1 is cleared; LV2 keeps its rows. Each contact gets the next serial from FNextSerial, so
// if it stands at 10, three contacts get 10, 11 and 12.
void TlinkManForm::LoadContacts()
{
    const QList<TLinkMan> contacts = ReadLinkMen(addr);
    LV1->clear();
    for (const TLinkMan& contact : contacts) {
        auto* row = new QTreeWidgetItem(LV1, {contact.FirstName, contact.LastName, contact.EmailAddr});
        row->setData(0, OccurrenceRole, contact.Occurrence);
        row->setData(0, SerialRole, FNextSerial++);
    }
}

void TlinkManForm::Execute()
{
    // The rows are loaded before the form is shown, so addr must be set before this call.
    LoadContacts();
    RunClientModal(this);
}

QTreeWidgetItem* TlinkManForm::CopyRow(const QTreeWidgetItem* row) const
{
    // The copy has no parent; the caller adds it to LV2.
    auto* copy = new QTreeWidgetItem({row->text(0), row->text(1), row->text(2)});
    copy->setData(0, OccurrenceRole, row->data(0, OccurrenceRole));
    copy->setData(0, SerialRole, row->data(0, SerialRole));
    return copy;
}

void TlinkManForm::LV1DblClick()
{
    // This path does not check serials, so adding the same row twice gives two copies, unlike Add
    // All.
    if (const QTreeWidgetItem* row = SelectedRow(LV1))
        LV2->addTopLevelItem(CopyRow(row));
}

void TlinkManForm::LV2DblClick()
{
    // With nothing selected, this deletes a null pointer and does nothing; deleting an item also
    // takes it out of its list.
    delete SelectedRow(LV2);
}

void TlinkManForm::AddAllBtnClick()
{
    // Example: LV1 has serials 5, 6 and 7, and LV2 already holds a copy of 6. Then 5 and 7 are
    // appended in LV1's order, after the rows LV2 already has.
    QSet<int> gathered;
    for (int i = 0; i < LV2->topLevelItemCount(); ++i)
        gathered.insert(LV2->topLevelItem(i)->data(0, SerialRole).toInt());
    for (int i = 0; i < LV1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = LV1->topLevelItem(i);
        if (!gathered.contains(row->data(0, SerialRole).toInt()))
            LV2->addTopLevelItem(CopyRow(row));
    }
}

void TlinkManForm::DelAllBtnClick()
{
    // The loop runs from the last row down, so each taken index is still valid.
    for (int i = LV2->topLevelItemCount() - 1; i >= 0; --i)
        delete LV2->takeTopLevelItem(i);
}

void TlinkManForm::BitBtn1Click()
{
    // IsOk is set before close so that PickLinkManAddresses can read the answer once Execute
    // returns.
    IsOk = true;
    close();
}

void TlinkManForm::BitBtn2Click()
{
    IsOk = false;
    close();
}

void TlinkManForm::SearchBtnClick()
{
    const QString text = SearchEdit->text();
    const int n = LV1->topLevelItemCount();
    const QTreeWidgetItem* selected = SelectedRow(LV1);
    // The search starts just after the selected row and wraps around. With 5 rows and row 3
    // selected, it visits 4, 0, 1, 2 and then 3 itself last.
    const int start = selected ? LV1->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(selected)) + 1 : 0;
    const auto find = [&](const std::function<bool(const QString&)>& fits) {
        int i = start;
        for (int k = 0; k < n; ++k, ++i) {
            // Wraps to the first row; with no rows the loop never runs and the result is -1.
            if (i > n - 1)
                i = 0;
            const QTreeWidgetItem* row = LV1->topLevelItem(i);
            if (fits(row->text(0)) || fits(row->text(1)))
                return i;
        }
        return -1;
    };
    // A whole first or last name that equals the text wins over a name that only contains it, even
    // one nearer the start.
    int found = find([&](const QString& s) { return s == text; });
    // An empty text is in every name, but the search for a part of one never finds it.
    if (found < 0 && !text.isEmpty())
        found = find([&](const QString& s) { return s.contains(text, Qt::CaseSensitive); });
    if (found < 0)
        return;
    // The found row becomes both current and selected, and focus moves to the list, so the
    // highlight shows and the next search starts after it.
    LV1->clearSelection();
    LV1->setCurrentItem(LV1->topLevelItem(found));
    LV1->topLevelItem(found)->setSelected(true);
    LV1->setFocus();
}

void TlinkManForm::deletethelinkman1Click()
{
    QTreeWidgetItem* row = SelectedRow(LV1);
    if (!row)
        return;
    if (ClientMessageBox(this, QMessageBox::Information, QStringLiteral("Delete The link man : ") + row->text(0) + "?",
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The occurrence tells DeleteLinkMan which of several contacts with the same three texts to
    // remove.
    TLinkMan contact{row->text(0), row->text(1), row->text(2), row->data(0, OccurrenceRole).toInt()};
    // The row goes only with its contact: one that the file no longer holds (changed since it was
    // read) leaves the row as it is.
    bool deleted = false;
    // If RunGuarded catches a failure, the row stays as well.
    if (!RunGuarded(this, [&] { deleted = DeleteLinkMan(addr, contact); }) || !deleted)
        return;
    // The equal contacts after it move up one place in the file.
    for (int i = 0; i < LV1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = LV1->topLevelItem(i);
        const TLinkMan texts{other->text(0), other->text(1), other->text(2)};
        const int occurrence = other->data(0, OccurrenceRole).toInt();
        if (other != row && texts.SameTexts(contact) && occurrence > contact.Occurrence)
            other->setData(0, OccurrenceRole, occurrence - 1);
    }
    // The row is deleted only after the loop, since the loop compares each row against it.
    delete row;
}

void TlinkManForm::Addlinkman1Click()
{
    // With no handler set this does nothing, and LV1 is not reloaded afterwards.
    if (AddLinkManHandler())
        AddLinkManHandler()();
}

QString TlinkManForm::GatheredAddresses() const
{
    // Every address is followed by a semicolon, so two gathered rows give "A;B;" and an empty LV2
    // gives an empty string.
    QString result;
    for (int i = 0; i < LV2->topLevelItemCount(); ++i)
        result += LV2->topLevelItem(i)->text(2) + QLatin1Char(';');
    return result;
}

QString PickLinkManAddresses(const QString& path)
{
    // The form lives on the stack and is parented to whatever window is active, which may be none.
    TlinkManForm form(QApplication::activeWindow());
    form.addr = path;
    form.Execute();
    // Cancel returns an empty string, and so does OK with nothing gathered, so a caller cannot
    // tell the two apart.
    return form.IsOk ? form.GatheredAddresses() : QString();
}
