// The library's free functions around the user interface and the configuration files: a yes / no
// confirmation, opening, closing and refreshing every dataset under a component with a message to
// the application window after each, hiding all forms, deleting a registry key under the machine
// root, and one-call reading and writing of an INI string.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// Ids of the messages that the dataset routines post to the program's application window,
// registered by InitOthRtnsUnit under the running executable's full path followed by
// "OpenData", "CloseData" and "RefreshData": each program, and each copy of one in another
// folder, has its own three. 0 before the start-up.
extern const quint16& OpenDataMsg;
extern const quint16& CloseDataMsg;
extern const quint16& RefreshDataMsg;

// The module's start-up: registers the three data messages. The library's start-up runs it once,
// before the program makes any window.
void InitOthRtnsUnit();

// Modal warning box with Msg and the buttons Yes and No, centred on the screen; true when the
// user chooses Yes (closing the box otherwise counts as No). The default arrow cursor shows while
// it asks; the cursor that was set before comes back afterwards, also when the box raises.
bool ConfirmYesNo(const QString& Msg);

// What ConfirmYesNo shows: tests put in one that answers without a person. Gives back the one it
// replaces; an empty one puts the real box back.
using TConfirmYesNoBox = std::function<bool(const QString& Msg)>;
TConfirmYesNoBox SetConfirmYesNoBox(TConfirmYesNoBox Box);

// Dataset actions of ForEachDataSet; any other value does nothing to the datasets found.
constexpr quint16 DataSetClose = 0;
constexpr quint16 DataSetOpen = 1;
constexpr quint16 DataSetRefresh = 2;

// Applies the action to every dataset among the objects Root owns, and below them, in the order
// of ownership; the objects a dataset owns are not searched. A dataset in the state the action
// wants is left alone. After each action the matching data message is posted to the application
// window (both parameters 0) and pending events are processed, so the application's message hook
// sees it before the walk goes on; the error of one dataset is swallowed (no message is posted,
// events are still processed) and the walk goes on. The hourglass cursor shows meanwhile.
void ForEachDataSet(QObject* Root, quint16 Action);
// ForEachDataSet(Root, DataSetClose).
void CloseDataSets(QObject* Root);
// CloseDataSets for every object the application owns: the objects whose parent is the
// application object, then the windows without a parent. A dataset owned by the application
// object itself is not closed.
void CloseAllDataSets();

// Hides every visible window without a parent except multiple-document child windows; an error
// while hiding one is swallowed and the next is tried.
void HideAllForms();

// Deletes Key ("\"-separated path below HKEY_LOCAL_MACHINE) with everything below it. True when
// the key is gone afterwards (also when it was never there), false when it is still there.
bool DeleteMachineKey(const QString& Key);

// The value of Key in Section of the INI file FileName, "" when the file, section or key is
// missing. Section and Key are trimmed (characters up to U+0020) first.
QString ReadIniStr(const QString& FileName, const QString& Section, const QString& Key);
// Stores Value (untrimmed) under the trimmed Key in the trimmed Section, creating the file and
// the section when missing. A failed write raises EIniFileException "Unable to write to <file>".
void WriteIniStr(const QString& FileName, const QString& Section, const QString& Key, const QString& Value);
