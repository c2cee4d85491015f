// The real parts the processor's window is built from: the settings file, the settings form, the
// day's log file and the mail connections. The one place where the program is put together.
#pragma once
#include "fMain.h"

TMainWindowParts PelvorParts(const QStringList& arguments);
