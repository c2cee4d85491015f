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
#include <cstring>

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

// Set once the Arabic set has been given to any control.
bool ArabicEverSet = false;

void SetCharset(QWidget* widget)
{
    const bool arabic = ArabicLanguage();
    if (!arabic && !ArabicEverSet) {
        // Only the default set was ever given, so a control with the mark has the default set.
        // Looking for the mark among the dynamic properties spares the look-up of the property
        // by name, which walks every property of the control's classes first.
        static const QByteArray name(CharsetProperty);
        if (!widget->dynamicPropertyNames().contains(name))
            widget->setProperty(CharsetProperty, DEFAULT_CHARSET);
        return;
    }
    ArabicEverSet = ArabicEverSet || arabic;
    const int charset = arabic ? ARABIC_CHARSET : DEFAULT_CHARSET;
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
    bool skipRadioItems = false;
    const QObject* skipChild = nullptr;
};

// The kinds of object the translation knows, in the order their rows are tried. None of these
// classes descends from one that comes later except as that order has it (a radio group is a
// group box, a tool button a button), so the most derived known class of an object is its row.
enum class TKind { None, Action, Tree, Table, Tabs, TabBar, RadioGroup, Menu, Label, ToolButton, GroupBox, Button };

TKind KindOfClass(const QMetaObject* meta)
{
    for (; meta; meta = meta->superClass()) {
        if (meta == &QAction::staticMetaObject)
            return TKind::Action;
        if (meta == &QTreeWidget::staticMetaObject)
            return TKind::Tree;
        if (meta == &QTableWidget::staticMetaObject)
            return TKind::Table;
        if (meta == &QTabWidget::staticMetaObject)
            return TKind::Tabs;
        if (meta == &QTabBar::staticMetaObject)
            return TKind::TabBar;
        // The radio group is core's; it is known here by its class name alone.
        if (std::strcmp(meta->className(), "TRadioGroup") == 0)
            return TKind::RadioGroup;
        if (meta == &QMenu::staticMetaObject)
            return TKind::Menu;
        if (meta == &QLabel::staticMetaObject)
            return TKind::Label;
        if (meta == &QToolButton::staticMetaObject)
            return TKind::ToolButton;
        if (meta == &QGroupBox::staticMetaObject)
            return TKind::GroupBox;
        if (meta == &QAbstractButton::staticMetaObject)
            return TKind::Button;
    }
    return TKind::None;
}

// The kind of a class, found once per class (class descriptions live as long as the program).
TKind KindOf(const QObject* object)
{
    static QHash<const QMetaObject*, TKind> known;
    const QMetaObject* meta = object->metaObject();
    const auto it = known.constFind(meta);
    if (it != known.cend())
        return *it;
    return known.insert(meta, KindOfClass(meta)).value();
}

// Applies the first row the object matches; gives what its children's walk must leave alone.
TTranslated TranslateOwn(QObject* object)
{
    TTranslated done;
    const TKind kind = KindOf(object);
    if (kind == TKind::Action) {
        TranslateAction(static_cast<QAction*>(object));
        return done;
    }
    if (!object->isWidgetType())
        return done;
    auto* widget = static_cast<QWidget*>(object);

    switch (kind) {
    case TKind::Tree:
        TranslateTreeHeader(static_cast<QTreeWidget*>(widget));
        break;
    case TKind::Table:
        TranslateTableHeader(static_cast<QTableWidget*>(widget));
        break;
    case TKind::Tabs:
        TranslateTabs(static_cast<QTabWidget*>(widget));
        break;
    case TKind::TabBar:
        if (qobject_cast<QTabWidget*>(widget->parent()))
            return done; // its tabs are the tab widget's pages, translated there
        TranslateTabBar(static_cast<QTabBar*>(widget));
        break;
    case TKind::RadioGroup:
        TranslateRadioGroup(static_cast<QGroupBox*>(widget));
        done.skipRadioItems = true;
        break;
    case TKind::Menu: {
        auto* menu = static_cast<QMenu*>(widget);
        Translate(menu->title(), [menu](QString t) { menu->setTitle(t); });
        done.skipChild = menu->menuAction();
        return done; // no character set
    }
    default:
        if (widget->isWindow()) {
            Translate(widget->windowTitle(), [widget](QString t) { widget->setWindowTitle(t); });
            TranslateToolTip(widget);
            break;
        }
        switch (kind) {
        case TKind::Label: {
            // A captioned panel (a label marked by MarkAsPanel) or a label: text and hint.
            auto* label = static_cast<QLabel*>(widget);
            Translate(label->text(), [label](QString t) { label->setText(t); });
            TranslateToolTip(label);
            break;
        }
        case TKind::ToolButton: {
            auto* tool = static_cast<QToolButton*>(widget);
            if (!tool->defaultAction())
                TranslateButton(tool);
            return done; // no character set
        }
        case TKind::GroupBox: {
            auto* group = static_cast<QGroupBox*>(widget);
            Translate(group->title(), [group](QString t) { group->setTitle(t); });
            TranslateToolTip(group);
            break;
        }
        case TKind::Button: // push, radio and check buttons and any other kind of button
            TranslateButton(static_cast<QAbstractButton*>(widget));
            break;
        default:
            return done; // a kind that shows no translatable text
        }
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
