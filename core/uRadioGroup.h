// A titled group of radio buttons whose choice is an item index, laid out in columns.
#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int Count() const;
    // The checked item, -1 when none is.
    int ItemIndex() const;
    // Checks one item. A value beyond the last item checks the last one; a negative value
    // checks none.
    void SetItemIndex(int index);

Q_SIGNALS:
    // The checked item changed, by the user or by SetItemIndex.
    void ItemIndexChanged(int index);

private:
    QButtonGroup* FButtons;
};
