// The face of text whose columns must line up, on screen and on paper alike.
#pragma once
#include <QFont>
#include <QString>

// The family at the size in points, as a typewriter face, when the face the font system gives for
// it is fixed-pitch (an alias such as "Courier New" for a metric-compatible face counts). Else the
// desktop's fixed font at that size when its face is fixed-pitch, else the first installed
// fixed-pitch family with Latin letters. A machine whose fonts fall back to a proportional face
// for the generic monospace family would otherwise draw and print columns that do not line up.
// Only a machine without any fixed-pitch face gets the family as asked.
QFont FixedPitchFont(const QString& family, int pointSize);
