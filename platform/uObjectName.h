// Names of the user's named objects (lock files, shared-memory blocks) as the file system takes
// them. Used inside platform/ only.
#pragma once
#include <QString>

namespace platform {

// The name itself when it is plain (letters, digits, "-", "_", ".", not starting with ".") and at
// most 100 characters; otherwise its plain characters, cut to 80, followed by "-" and a hash of
// the whole name, so that different names never share an object.
QString PlainObjectName(const QString& name);

} // namespace platform
