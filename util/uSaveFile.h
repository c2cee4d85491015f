// Writing a file in one step: the data goes into a temporary file beside the target, which is
// renamed into place only once it is complete, so a reader never sees half a file.
#pragma once
#include <QIODevice>
#include <QString>
#include <functional>

class QSaveFile;

// Writes a file through fill, which gets the open temporary file; renamed into place only when
// fill has written everything. Raises EInOutError when the file cannot be created or written, and
// passes on what fill raises; the target is then left as it was.
void SaveFileAtomically(const QString& path, const std::function<void(QIODevice&)>& fill);

// As SaveFileAtomically; but where the folder refuses the temporary file (a folder the user may
// not write to, holding a file the user may), the existing file is emptied and written in place
// instead. That way has no temporary file: a failure while writing leaves the file partly
// written.
void SaveFileOrRewriteInPlace(const QString& path, const std::function<void(QIODevice&)>& fill);

// Opens the temporary file of a save: 0 when it is open, else the system's error number. Tests put
// in one that fails as a folder the user cannot write to does, which they cannot always make
// (folder permissions do not stop root); an empty one puts the real step back. Gives back the one
// it replaces.
using TOpenTemporaryHook = std::function<int(QSaveFile& file)>;
TOpenTemporaryHook SetOpenTemporaryHook(TOpenTemporaryHook hook);
