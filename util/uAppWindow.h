// The program's application window: the hidden top-level window that stands for the program as a
// whole. Other programs find it by the class "TApplication" and the process id as caption (that is
// how a started program is seen to be ready, and how a running one is brought up); messages
// posted or broadcast to it pass through the application's message hook.
#pragma once
#include "platform/uMessageBus.h"
#include <functional>

// One message as the hook sees it.
struct TAppMessage {
    quint32 Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
};

// The application's message hook. A hook that replaces another keeps the one it replaced and
// passes on what it does not answer, the handled flag with it; the flag tells the hooks further
// down the chain that the message was answered.
using TAppMessageHook = std::function<void(const TAppMessage& Message, bool& Handled)>;

// The application window; nullptr until CreateApplicationWindow made it.
platform::TMessageWindow* ApplicationWindow();

// Makes the application window once (later calls give the same one) and starts it listening. It
// belongs to the application object and lives as long as it. Must run on the GUI thread after
// the application object is made.
platform::TMessageWindow* CreateApplicationWindow();

// Installs the hook and gives back the one it replaces (empty when none was set). An empty hook
// removes it. An error that escapes a hook is written to stderr; the message loop goes on.
TAppMessageHook SetAppMessageHook(TAppMessageHook Hook);
TAppMessageHook AppMessageHook();

// Runs the hook on a message that one of the program's windows received, before the window
// handles it, as the desktop's message loop does for every message of the program; true when
// the hook marked it handled. The application window's messages go through it by themselves.
bool RunAppMessageHook(quint32 Msg, quintptr WParam, qintptr LParam);

// Posts a message to the application window of this process (not waiting for it to be handled);
// false when there is none.
bool PostToApplicationWindow(quint32 Msg, quintptr WParam = 0, qintptr LParam = 0);
