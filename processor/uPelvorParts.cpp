#include "uPelvorParts.h"
#include "core/uAppContext.h"

TMainWindowParts PelvorParts(const QStringList& arguments)
{
    TMainWindowParts parts;
    parts.Arguments = arguments;
    parts.ReadSettings = [](TPelvorOpt& option) { option.ReadSettings(); };
    // Not plugged in yet: the SMTP sender, the POP3 receiver, the settings form and the log file.
    return parts;
}
