// The SHA-256 of a file's content, as the processor's records keep it: lower-case hex.
#pragma once
#include <QByteArray>
#include <QString>

// Empty when the file cannot be read, with the reason in error when given.
QByteArray FileSha256Hex(const QString& path, QString* error = nullptr);
