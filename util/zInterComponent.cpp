// TranslateComponent: the walk over a window's objects and what is translated of each kind.
#include "zInter.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Sets a text through setter only when its translation differs, so an unchanged control is not
// laid out again.
template <class Setter>
void Translate(const QString& current, Setter&& setter)
{
    QString translated = TranslateText(current);
    if (translated != current)
        setter(std::move(translated));
}

void SetCharset(QWidget* widget)
{
    const int charset = ArabicLanguage() ? ARABIC_CHARSET : DEFAULT_CHARSET;
    const QVariant current = widget->property(CharsetProperty);
    if (!current.isValid() || current.toInt() != charset)
        widget->setProperty(CharsetProperty, charset);
}

// Text and hint: the widget's tooltip.
void TranslateToolTip(QWidget* widget)
{
    Translate(widget->toolTip(), [widget](QString t) { widget->setToolTip(t); });
}

void TranslateButton(QAbstractButton* button)
{
    Translate(button->text(), [button](QString t) { button->setText(t); });
    TranslateToolTip(button);
}

void TranslateTreeHeader(QTreeWidget* tree)
{
    QTreeWidgetItem* header = tree->headerItem();
    for (int i = 0; header && i < tree->columnCount(); ++i)
        Translate(header->text(i), [&](QString t) { header->setText(i, t); });
}

void TranslateTableHeader(QTableWidget* table)
{
    for (int i = 0; i < table->columnCount(); ++i)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
            Translate(item->text(), [item](QString t) { item->setText(t); });
}

void TranslateTabs(QTabWidget* tabs)
{
    for (int i = 0; i < tabs->count(); ++i) {
        Translate(tabs->tabText(i), [&](QString t) { tabs->setTabText(i, t); });
        Translate(tabs->tabToolTip(i), [&](QString t) { tabs->setTabToolTip(i, t); });
    }
}

void TranslateTabBar(QTabBar* bar)
{
    for (int i = 0; i < bar->count(); ++i)
        Translate(bar->tabText(i), [&](QString t) { bar->setTabText(i, t); });
}

// The radio group's items are its radio buttons; they are translated here, text only, and not
// again as radio buttons of their own.
void TranslateRadioGroup(QGroupBox* group)
{
    Translate(group->title(), [group](QString t) { group->setTitle(t); });
    for (QRadioButton* item : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        Translate(item->text(), [item](QString t) { item->setText(t); });
        SetCharset(item);
    }
}

// An action without a tooltip of its own shows one made from its text; that one follows the
// translated text by itself and is not made a fixed tooltip.
bool HasOwnToolTip(const QAction* action)
{
    static QAction* plain = new QAction(); // deliberately never freed: it outlives every caller
    plain->setText(action->text());
    plain->setIconText(action->iconText());
    return action->toolTip() != plain->toolTip();
}

void TranslateAction(QAction* action)
{
    const bool ownToolTip = HasOwnToolTip(action);
    Translate(action->text(), [action](QString t) { action->setText(t); });
    if (ownToolTip)
        Translate(action->toolTip(), [action](QString t) { action->setToolTip(t); });
}

// What of the object the walk leaves to the row that translated it: the items of a radio
// group, a menu's own action (its title), which the walk must not translate a second time.
struct TTranslated {
    const QObject* owner = nullptr;
    bool skipRadioItems = false;
    const QObject* skipChild = nullptr;
};

// Applies the first kind the object is of; gives what its children's walk must leave alone.
TTranslated TranslateOwn(QObject* object)
{
    TTranslated done;
    done.owner = object;
    QWidget* widget = object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    if (!widget) {
        if (auto* action = qobject_cast<QAction*>(object))
            TranslateAction(action);
        return done;
    }

    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        TranslateTreeHeader(tree);
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        TranslateTableHeader(table);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        TranslateTabs(tabs);
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        if (qobject_cast<QTabWidget*>(bar->parent()))
            return done; // its tabs are the tab widget's pages, translated there
        TranslateTabBar(bar);
    } else if (widget->inherits("TRadioGroup")) {
        TranslateRadioGroup(static_cast<QGroupBox*>(widget));
        done.skipRadioItems = true;
    } else if (widget->isWindow() && !qobject_cast<QMenu*>(widget)) {
        Translate(widget->windowTitle(), [widget](QString t) { widget->setWindowTitle(t); });
        TranslateToolTip(widget);
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        Translate(menu->title(), [menu](QString t) { menu->setTitle(t); });
        done.skipChild = menu->menuAction();
        return done; // no character set
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A captioned panel or a label: the same text and hint.
        Translate(label->text(), [label](QString t) { label->setText(t); });
        TranslateToolTip(label);
    } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
        if (!tool->defaultAction())
            TranslateButton(tool);
        return done; // no character set
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        Translate(group->title(), [group](QString t) { group->setTitle(t); });
        TranslateToolTip(group);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Push, radio and check buttons and any other kind of button.
        TranslateButton(button);
    } else {
        return done; // a kind that shows no translatable text
    }
    SetCharset(widget);
    return done;
}

void TranslateTree(QObject* object)
{
    const TTranslated done = TranslateOwn(object);
    const QObjectList children = object->children(); // a copy: translating must not upset the walk
    for (QObject* child : children) {
        if (child == done.skipChild)
            continue;
        if (done.skipRadioItems && qobject_cast<QRadioButton*>(child))
            continue;
        TranslateTree(child);
    }
}

} // namespace

void MarkAsPanel(QWidget* label)
{
    label->setProperty(PanelProperty, true);
}

void TranslateComponent(QObject* component)
{
    if (!component)
        return;
    if (component == QCoreApplication::instance()) {
        // The application object stands for its windows: every top-level widget that no other
        // widget owns (a dialog or menu with a parent is reached through that parent).
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->parent())
                TranslateTree(window);
        return;
    }
    TranslateTree(component);
}
