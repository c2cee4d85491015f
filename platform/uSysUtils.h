// The run-time's exception classes and conversions that the rest of the suite relies on.
// Failures are exceptions: each carries the message a user sees.
#pragma once
#include <QString>
#include <exception>
#include <stdexcept>

// The run-time's date-time: days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A text that is not a valid number (StrToInt and friends).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An operating-system file or folder operation failed; ErrorCode is errno.
class EInOutError : public Exception {
public:
    EInOutError(const QString& message, int errorCode);
    int ErrorCode() const { return FErrorCode; }
    // The error of the last failed system call, for a path.
    static EInOutError fromErrno(int errorCode, const QString& path);

private:
    int FErrorCode;
};

// The message a user sees of a caught exception: Message() of the suite's own, what() of the
// standard ones, "Unknown error" for anything else.
QString ExceptionMessage(const std::exception_ptr& error);

// Strict integer conversion: optional spaces before, optional sign, decimal digits, or
// hexadecimal after "$", "0x" or "0X"; nothing after the digits. Out of 32-bit range or any
// other text raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
// The same, giving def instead of raising.
int StrToIntDef(const QString& text, int def);
bool TryStrToInt(const QString& text, int& value);

// The text without the characters that drop names at both ends.
QString TrimWhere(const QString& text, bool (*drop)(QChar));
// Without the characters up to U+0020 (controls and the space) at both ends, as the run-time's
// Trim and the INI rules trim; other white space stays.
QString Trim(const QString& text);
