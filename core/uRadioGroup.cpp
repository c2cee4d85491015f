/*
 * The buttons' ids in the QButtonGroup are the item indexes, so the checked id is the item index,
 * and a toggle that checks a button becomes ItemIndexChanged.
 */
#include "uRadioGroup.h"
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent)
    , FButtons(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    const int cols = qMax(1, columns);
    // Rows per column are rounded up: 5 items in 2 columns give 3 rows, with items 0 to 2 in
    // column 0 and items 3 and 4 in column 1.
    const int rows = (int(items.size()) + cols - 1) / cols;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        FButtons->addButton(button, i);
        // Items run down the first column, then down the next one.
        grid->addWidget(button, i % rows, i / rows);
    }
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT ItemIndexChanged(id);
    });
}

int TRadioGroup::Count() const { return int(FButtons->buttons().size()); }

int TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || Count() == 0) {
        // An exclusive group cannot uncheck its last button directly.
        if (auto* checked = FButtons->checkedButton()) {
            // The emit is manual because the toggle handler ignores unchecking.
            FButtons->setExclusive(false);
            checked->setChecked(false);
            FButtons->setExclusive(true);
            Q_EMIT ItemIndexChanged(-1);
        }
        return;
    }
    FButtons->button(qMin(index, Count() - 1))->setChecked(true);
}
