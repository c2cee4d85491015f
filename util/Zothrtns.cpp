#include "Zothrtns.h"
#include "Zstrrtns.h"
#include "uAppWindow.h"
#include "uDataSet.h"
#include "uPlainText.h"
#include "uScreenCursor.h"
#include "platform/uIniFile.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include <QApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <iterator>

namespace {

quint16 FOpenDataMsg = 0;
quint16 FCloseDataMsg = 0;
quint16 FRefreshDataMsg = 0;

TConfirmYesNoBox& TheConfirmBox()
{
    static TConfirmYesNoBox box;
    return box;
}

bool ShowConfirmBox(const QString& msg)
{
    return ShowPlainMessageBox(nullptr, QMessageBox::Warning, QStringLiteral("Warning"), msg,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

// The objects the application owns: its children, then the windows without a parent. Guarded, as
// the handlers that run while they are processed may delete some.
QList<QPointer<QObject>> ApplicationComponents()
{
    QList<QPointer<QObject>> components;
    for (QObject* child : QCoreApplication::instance()->children())
        components << child;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parentWidget())
            components << window;
    return components;
}

// What each action does: the state it acts in, the step and the message it posts.
struct TDataSetStep {
    bool whenActive;
    void (TDataSet::*act)();
    const quint16* msg;
};
const TDataSetStep DataSetSteps[] = {
    { true, &TDataSet::Close, &FCloseDataMsg },     // DataSetClose
    { false, &TDataSet::Open, &FOpenDataMsg },      // DataSetOpen
    { true, &TDataSet::Refresh, &FRefreshDataMsg }, // DataSetRefresh
};

// One dataset: when it is in the state the action changes, act, post the matching message and
// let pending events run (also after a failure, which is swallowed).
void ApplyDataSetAction(TDataSet& dataSet, quint16 action)
{
    if (action >= std::size(DataSetSteps))
        return;
    const TDataSetStep& step = DataSetSteps[action];
    if (dataSet.Active() != step.whenActive)
        return;
    try {
        (dataSet.*step.act)();
        PostToApplicationWindow(*step.msg);
    } catch (...) {
        // One dataset's failure must not stop the others.
    }
    QCoreApplication::processEvents();
}

void WalkDataSets(QObject* root, quint16 action)
{
    // The objects owned when the walk reaches root; any deleted on the way are skipped.
    QList<QPointer<QObject>> owned;
    for (QObject* child : root->children())
        owned << child;
    for (const QPointer<QObject>& child : owned) {
        if (!child)
            continue;
        if (TDataSet* dataSet = qobject_cast<TDataSet*>(child))
            ApplyDataSetAction(*dataSet, action);
        else
            WalkDataSets(child, action);
    }
}

} // namespace

const quint16& OpenDataMsg = FOpenDataMsg;
const quint16& CloseDataMsg = FCloseDataMsg;
const quint16& RefreshDataMsg = FRefreshDataMsg;

void InitOthRtnsUnit()
{
    const QString exe = QCoreApplication::applicationFilePath();
    FOpenDataMsg = RegisterAppMessage(exe + QStringLiteral("OpenData"));
    FCloseDataMsg = RegisterAppMessage(exe + QStringLiteral("CloseData"));
    FRefreshDataMsg = RegisterAppMessage(exe + QStringLiteral("RefreshData"));
}

bool ConfirmYesNo(const QString& Msg)
{
    TScreenCursor cursor(Qt::ArrowCursor);
    const TConfirmYesNoBox box = TheConfirmBox();
    return box ? box(Msg) : ShowConfirmBox(Msg);
}

TConfirmYesNoBox SetConfirmYesNoBox(TConfirmYesNoBox Box)
{
    TConfirmYesNoBox previous = std::move(TheConfirmBox());
    TheConfirmBox() = std::move(Box);
    return previous;
}

void ForEachDataSet(QObject* Root, quint16 Action)
{
    TScreenCursor cursor(Qt::WaitCursor);
    if (Root)
        WalkDataSets(Root, Action);
}

void CloseDataSets(QObject* Root)
{
    ForEachDataSet(Root, DataSetClose);
}

void CloseAllDataSets()
{
    TScreenCursor cursor(Qt::WaitCursor);
    for (const QPointer<QObject>& component : ApplicationComponents())
        if (component)
            CloseDataSets(component);
}

void HideAllForms()
{
    for (const QPointer<QObject>& component : ApplicationComponents()) {
        try {
            QWidget* form = qobject_cast<QWidget*>(component);
            if (form && form->isVisible() && !qobject_cast<QMdiSubWindow*>(form))
                form->hide();
        } catch (...) {
            // One form's failure must not keep the others up.
        }
    }
}

bool DeleteMachineKey(const QString& Key)
{
    return platform::TRegistry(platform::HKEY_LOCAL_MACHINE).DeleteKey(Key);
}

QString ReadIniStr(const QString& FileName, const QString& Section, const QString& Key)
{
    return TIniFile(FileName).ReadString(Trim(Section), Trim(Key), QString());
}

void WriteIniStr(const QString& FileName, const QString& Section, const QString& Key, const QString& Value)
{
    TIniFile(FileName).WriteString(Trim(Section), Trim(Key), Value);
}
