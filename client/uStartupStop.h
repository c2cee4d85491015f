// How the mail client's start-up ends early: at its first fatal message, or when the user
// refuses a question, it stops there. No later question or message is shown, no window is made,
// and the program ends with status 1.
#pragma once
#include "platform/uSysUtils.h"

// The start-up has stopped; what the user needed to know was shown already.
class EStartupStopped : public Exception {
public:
    EStartupStopped();
};

// Shows the message in a plain box, with the default cursor while it shows, then stops the
// start-up.
[[noreturn]] void StopStartup(const QString& Msg);
// Stops the start-up after the user refused a question.
[[noreturn]] void StopStartupRefused();

// The carriage return that breaks the lines of the start-up's messages.
inline constexpr QChar CR = QChar(13);
