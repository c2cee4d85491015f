// Writing a file in one step: the data goes into a temporary file beside the target, which is
// renamed into place only once it is complete, so a reader never sees half a file.
#pragma once
#include <QIODevice>
#include <QString>
#include <functional>

// Writes a file through fill, which gets the open temporary file; renamed into place only when
// fill has written everything. Raises EInOutError when the file cannot be created or written, and
// passes on what fill raises; the target is then left as it was.
void SaveFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill);
