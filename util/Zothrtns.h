// The library's free functions around the user interface and the configuration files: a yes / no
// confirmation, opening, closing and refreshing every dataset under a component with a message to
// the application window after each, hiding all forms, deleting a registry key under the machine
// root, one-call reading and writing of an INI string, and the store of window layouts in the
// registry.
#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class QWidget;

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

// Modal warning box with Msg (as plain text) and the buttons Yes and No, centred on the screen;
// true when the user chooses Yes (closing the box otherwise counts as No). The default arrow cursor
// shows while it asks; the cursor that was set before comes back afterwards, also when the box
// raises.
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

// The layout store: the user's arrangement of a window kept under HKEY_LOCAL_MACHINE, saved when
// the window closes and restored when it is made.
//
// Each call works on a component C with a base path P and a parent name M: its level key K is P,
// or P + "\" + M when M is not empty. A value "NeedSaveStatus" (or "NeedRestoreStatus") of 0 in K
// stops the save (restore) of C and of everything C owns; an absent value, or one that is not a
// 32-bit integer, lets it go ahead. C's state lies in K + "\" + C's name + "\" + a subkey (without
// the name part when C has none); the components C owns are processed with K and C's name.
//
// Components are the widgets with a name that is not Qt's own ("qt_..."). A window owns the named
// widgets inside it, however deep, except those inside a window nested in it (the nested window
// is one of its components and owns its own) and inside a tab bar (Qt's own buttons). Popups and
// tool tips are nobody's components. Other widgets own nothing. By the first row that fits:
//   window          "FormState"          "WindowState" (0 normal, 1 minimized, 2 maximized); when
//                                        normal also "Top", "Width", "Left", "Height" (pos, size)
//   QTreeView with
//   a visible header "ListViewStatus"    header text + ": Width" of each shown column
//   QTabWidget      "PageControlStatus"  a value named after it: the current tab's place among the
//                                        visible tabs
//   any other       "WinControlState"    "WinControlAlign" (the widget's integer property of that
//                                        name, 0 when unset: 0 none, 1 top, 2 bottom, 3 left,
//                                        4 right, 5 client, 6 custom); for 1-4 and 6 also "Top",
//                                        "Left", "Width", "Height" within its parent
// Widths and heights of a splitter's pane are its sizes in the splitter; a pane docked beside a
// client pane keeps its restored length when the client pane carries the splitter's stretch.

// Saves the layout of Component and everything it owns, written with one flush at the end. When
// the store cannot be written, raises Exception "Failed to create key <key>" (the first state
// key of the save) once, and nothing of the save is kept; callers in a close handler catch it.
void SaveFormLayout(QWidget* Component, const QString& BasePath, const QString& ParentName);

// Puts back what the save stored, for the same tree; never writes to the store. Absent values
// leave their property alone. A window restores its bounds only while in the normal state (it
// centres itself before, so that the stored bounds take the place of the centred ones), and only
// when they have a positive width and height and lie at least partly on a screen; the stored
// window state is applied unless it is minimized. A control's bounds are restored only when its
// own "WinControlAlign" is 1-4 or 6, and only with a positive width and height.
void RestoreFormLayout(QWidget* Component, const QString& BasePath, const QString& ParentName);
