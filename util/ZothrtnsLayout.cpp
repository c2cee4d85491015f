// The layout store of Zothrtns: saving and restoring the arrangement of a window in the registry.
#include "Zothrtns.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

using platform::TRegistry;
using platform::TRegistryValue;

const QString NeedSaveStatus = QStringLiteral("NeedSaveStatus");
const QString NeedRestoreStatus = QStringLiteral("NeedRestoreStatus");
const QString WindowStateName = QStringLiteral("WindowState");
const QString WinControlAlign = QStringLiteral("WinControlAlign");
const QString TopName = QStringLiteral("Top");
const QString LeftName = QStringLiteral("Left");
const QString WidthName = QStringLiteral("Width");
const QString HeightName = QStringLiteral("Height");

constexpr qint32 WindowNormal = 0;
constexpr qint32 WindowMinimized = 1;
constexpr qint32 WindowMaximized = 2;

// The rows of the store, in the order in which a widget is matched against them.
enum class TLayoutKind { Form,
    ListView,
    PageControl,
    WinControl };

// Popups (menus, the lists of combo boxes) and tool tips come and go; they carry no layout.
bool IsTransient(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

bool IsForm(const QWidget* w)
{
    return w->isWindow() && !IsTransient(w);
}

// The name the store knows a widget by: Qt names its own inner widgets "qt_...", and those are
// no components.
QString ComponentName(const QWidget* w)
{
    const QString name = w->objectName();
    return name.startsWith(QLatin1String("qt_")) ? QString() : name;
}

void CollectComponents(const QWidget* w, QList<QPointer<QWidget>>& components)
{
    for (QObject* child : w->children()) {
        QWidget* widget = qobject_cast<QWidget*>(child);
        if (!widget || IsTransient(widget))
            continue;
        if (!ComponentName(widget).isEmpty())
            components << widget;
        // What lies inside a nested window is that window's own; a tab bar holds Qt's own scroll
        // buttons, named without "qt_".
        if (!widget->isWindow() && !qobject_cast<QTabBar*>(widget))
            CollectComponents(widget, components);
    }
}

// The components C owns, in the order of the widget tree. Guarded: the handlers that a restore
// sets off may delete some.
QList<QPointer<QWidget>> OwnedComponents(const QWidget* c)
{
    QList<QPointer<QWidget>> components;
    if (IsForm(c))
        CollectComponents(c, components);
    return components;
}

TLayoutKind KindOf(const QWidget* w)
{
    if (IsForm(w))
        return TLayoutKind::Form;
    if (const auto* view = qobject_cast<const QTreeView*>(w); view && !view->isHeaderHidden())
        return TLayoutKind::ListView;
    if (qobject_cast<const QTabWidget*>(w))
        return TLayoutKind::PageControl;
    return TLayoutKind::WinControl;
}

QString SubKeyOf(TLayoutKind kind)
{
    switch (kind) {
    case TLayoutKind::Form:
        return QStringLiteral("FormState");
    case TLayoutKind::ListView:
        return QStringLiteral("ListViewStatus");
    case TLayoutKind::PageControl:
        return QStringLiteral("PageControlStatus");
    case TLayoutKind::WinControl:
        break;
    }
    return QStringLiteral("WinControlState");
}

QString LevelKey(const QString& basePath, const QString& parentName)
{
    return parentName.isEmpty() ? basePath : basePath + QLatin1Char('\\') + parentName;
}

QString StateKey(const QString& levelKey, const QWidget* c)
{
    const QString name = ComponentName(c);
    const QString subKey = SubKeyOf(KindOf(c));
    return name.isEmpty() ? levelKey + QLatin1Char('\\') + subKey
                          : levelKey + QLatin1Char('\\') + name + QLatin1Char('\\') + subKey;
}

// A gate lets the walk go on unless it holds the number 0.
bool GateOpen(const TRegistry& reg, const QString& levelKey, const QString& gate)
{
    return reg.IntegerValue(levelKey, gate) != 0;
}

qint32 AlignOf(const QWidget* w)
{
    return w->property("WinControlAlign").toInt(); // 0 when unset or not a number
}

// None (0) and client (5) leave the bounds to the parent; 1-4 (the sides) and 6 (custom) keep
// their own.
bool HasOwnBounds(qint32 align)
{
    return (align >= 1 && align <= 4) || align == 6;
}

QString ColumnValueName(const QTreeView& view, int column)
{
    return view.model()->headerData(column, Qt::Horizontal).toString() + QStringLiteral(": Width");
}

// The tab at place `visiblePlace` among the visible tabs, -1 when there is none.
int TabAtVisiblePlace(const QTabWidget& tabs, int visiblePlace)
{
    for (int i = 0, place = 0; i < tabs.count(); ++i) {
        if (!tabs.isTabVisible(i))
            continue;
        if (place == visiblePlace)
            return i;
        ++place;
    }
    return -1;
}

int VisiblePlaceOfTab(const QTabWidget& tabs, int index)
{
    int place = 0;
    for (int i = 0; i < index; ++i)
        place += tabs.isTabVisible(i) ? 1 : 0;
    return place;
}

// Bounds worth applying: not empty, and at least partly on one of the screens (which may lie left
// of or above the primary one, at negative coordinates).
bool BoundsOnAScreen(const QRect& bounds)
{
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) { return screen->geometry().intersects(bounds); });
}

// ---- save ----

// What one save gathers, to be written with one flush at its end.
class TLayoutSave {
public:
    bool GateOpen(const QString& levelKey) const { return ::GateOpen(FReg, levelKey, NeedSaveStatus); }
    void Write(const QString& key, const QString& name, qint32 value) { FValues.append({ key, name, value }); }

    void Flush()
    {
        if (!FValues.isEmpty() && !FReg.WriteIntegers(FValues))
            throw Exception(QStringLiteral("Failed to create key %1").arg(FValues.first().Key));
    }

private:
    TRegistry FReg { platform::HKEY_LOCAL_MACHINE };
    QList<TRegistryValue> FValues;
};

void FormStep(TLayoutSave& save, const QString& key, const QWidget& form)
{
    const Qt::WindowStates state = form.windowState();
    const qint32 windowState = state.testFlag(Qt::WindowMinimized)                      ? WindowMinimized
        : (state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen)) ? WindowMaximized
                                                                                        : WindowNormal;
    save.Write(key, WindowStateName, windowState);
    if (windowState != WindowNormal)
        return;
    save.Write(key, TopName, form.pos().y());
    save.Write(key, WidthName, form.size().width());
    save.Write(key, LeftName, form.pos().x());
    save.Write(key, HeightName, form.size().height());
}

void ListViewStep(TLayoutSave& save, const QString& key, const QTreeView& view)
{
    const QHeaderView* header = view.header();
    if (!view.model())
        return;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            save.Write(key, ColumnValueName(view, column), header->sectionSize(column));
}

void PageControlStep(TLayoutSave& save, const QString& key, const QTabWidget& tabs)
{
    const QString name = ComponentName(&tabs);
    const int current = tabs.currentIndex();
    // No value without a name to give it or without a current tab that shows.
    if (name.isEmpty() || current < 0 || !tabs.isTabVisible(current))
        return;
    save.Write(key, name, VisiblePlaceOfTab(tabs, current));
}

void WinControlStep(TLayoutSave& save, const QString& key, const QWidget& control)
{
    const qint32 align = AlignOf(&control);
    save.Write(key, WinControlAlign, align);
    if (!HasOwnBounds(align))
        return;
    const QRect bounds = control.geometry();
    save.Write(key, TopName, bounds.y());
    save.Write(key, LeftName, bounds.x());
    save.Write(key, WidthName, bounds.width());
    save.Write(key, HeightName, bounds.height());
}

// ---- restore ----

class TLayoutRestore {
public:
    bool GateOpen(const QString& levelKey) const { return ::GateOpen(FReg, levelKey, NeedRestoreStatus); }
    std::optional<qint32> Read(const QString& key, const QString& name) const { return FReg.IntegerValue(key, name); }

    // The stored bounds laid over the current ones; nullopt when none is stored.
    std::optional<QRect> Bounds(const QString& key, QRect bounds) const
    {
        const auto top = Read(key, TopName);
        const auto left = Read(key, LeftName);
        const auto width = Read(key, WidthName);
        const auto height = Read(key, HeightName);
        if (!top && !left && !width && !height)
            return std::nullopt;
        bounds.moveTo(left.value_or(bounds.x()), top.value_or(bounds.y()));
        bounds.setSize(QSize(width.value_or(bounds.width()), height.value_or(bounds.height())));
        return bounds;
    }

private:
    TRegistry FReg { platform::HKEY_LOCAL_MACHINE };
};

void FormStep(const TLayoutRestore& restore, const QString& key, QWidget& form)
{
    const auto windowState = restore.Read(key, WindowStateName);
    constexpr Qt::WindowStates notNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!(form.windowState() & notNormal)) {
        const auto bounds = restore.Bounds(key, QRect(form.pos(), form.size()));
        if (bounds && BoundsOnAScreen(*bounds)) {
            form.move(bounds->topLeft());
            form.resize(bounds->size());
        }
    }
    // Minimized is never restored; values other than normal and maximized were never saved.
    if (windowState == WindowNormal)
        form.setWindowState(form.windowState() & ~notNormal);
    else if (windowState == WindowMaximized)
        form.setWindowState((form.windowState() & ~notNormal) | Qt::WindowMaximized);
}

void ListViewStep(const TLayoutRestore& restore, const QString& key, QTreeView& view)
{
    QHeaderView* header = view.header();
    if (!view.model())
        return;
    for (int column = 0; column < header->count(); ++column) {
        const auto width = restore.Read(key, ColumnValueName(view, column));
        if (width && *width > 0)
            header->resizeSection(column, *width);
    }
}

void PageControlStep(const TLayoutRestore& restore, const QString& key, QTabWidget& tabs)
{
    const QString name = ComponentName(&tabs);
    if (name.isEmpty())
        return;
    const auto place = restore.Read(key, name);
    if (!place)
        return;
    const int index = TabAtVisiblePlace(tabs, *place);
    if (index >= 0)
        tabs.setCurrentIndex(index);
}

// A pane of a splitter gets its length through the splitter, the other panes sharing what is
// left in proportion to their lengths now.
void SetSplitterPaneLength(QSplitter& splitter, int pane, int length)
{
    QList<int> sizes = splitter.sizes();
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    const int othersNow = total - sizes[pane];
    const int othersThen = total - length;
    const int otherCount = int(sizes.size()) - 1;
    // A pane given 0 would stay collapsed. Where there is no room (a splitter not laid out yet)
    // the others keep their lengths, and the splitter shares its length out when it is laid out.
    if (othersThen >= otherCount) {
        for (int i = 0; i < sizes.size(); ++i)
            if (i != pane)
                sizes[i] = othersNow > 0 ? std::max(1, int(qint64(sizes[i]) * othersThen / othersNow)) : othersThen / otherCount;
    }
    sizes[pane] = length;
    splitter.setSizes(sizes);
}

void WinControlStep(const TLayoutRestore& restore, const QString& key, QWidget& control)
{
    // The alignment the control has now decides, not the stored one.
    if (!HasOwnBounds(AlignOf(&control)))
        return;
    const auto bounds = restore.Bounds(key, control.geometry());
    if (!bounds || bounds->width() <= 0 || bounds->height() <= 0)
        return;
    if (auto* splitter = qobject_cast<QSplitter*>(control.parentWidget())) {
        // The splitter places its panes; only their length along it is theirs.
        const bool across = splitter->orientation() == Qt::Horizontal;
        const int pane = splitter->indexOf(&control);
        if (pane >= 0)
            SetSplitterPaneLength(*splitter, pane, across ? bounds->width() : bounds->height());
        return;
    }
    control.setGeometry(*bounds);
}

// ---- the walk, for both ----

// The step of C's row: a save step for a TLayoutSave, a restore step for a TLayoutRestore.
template <typename TStore>
void LayoutStep(TStore& store, const QString& key, QWidget& c)
{
    switch (KindOf(&c)) {
    case TLayoutKind::Form:
        FormStep(store, key, c);
        break;
    case TLayoutKind::ListView:
        ListViewStep(store, key, static_cast<QTreeView&>(c));
        break;
    case TLayoutKind::PageControl:
        PageControlStep(store, key, static_cast<QTabWidget&>(c));
        break;
    case TLayoutKind::WinControl:
        WinControlStep(store, key, c);
        break;
    }
}

// C's own step on its level, whose gate is open, then what C owns, on C's level: its gate is read
// once for all of them.
template <typename TStore>
void WalkOpenLevel(TStore& store, QWidget* c, const QString& levelKey)
{
    LayoutStep(store, StateKey(levelKey, c), *c);
    const QList<QPointer<QWidget>> owned = OwnedComponents(c);
    if (owned.isEmpty())
        return;
    const QString ownedLevel = LevelKey(levelKey, ComponentName(c));
    if (!store.GateOpen(ownedLevel))
        return;
    for (const QPointer<QWidget>& o : owned)
        if (o)
            WalkOpenLevel(store, o, ownedLevel);
}

// The walk of a save or a restore: the gate of C's level, C's own step, then what C owns.
template <typename TStore>
void WalkLayout(TStore& store, QWidget* c, const QString& basePath, const QString& parentName)
{
    const QString levelKey = LevelKey(basePath, parentName);
    if (store.GateOpen(levelKey))
        WalkOpenLevel(store, c, levelKey);
}

} // namespace

void SaveFormLayout(QWidget* Component, const QString& BasePath, const QString& ParentName)
{
    if (!Component)
        return;
    TLayoutSave save;
    WalkLayout(save, Component, BasePath, ParentName);
    save.Flush();
}

void RestoreFormLayout(QWidget* Component, const QString& BasePath, const QString& ParentName)
{
    const TLayoutRestore restore;
    if (Component)
        WalkLayout(restore, Component, BasePath, ParentName);
}
