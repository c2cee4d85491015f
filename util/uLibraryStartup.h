// The utility library's start-up, the first thing every program of the suite does after making
// its application object (before it makes any window, Pelvor before its single-instance test).
#pragma once

// In order: registers the data messages and the shared string's refresh message; registers the
// bring-to-front message and answers it in the application's message hook; makes the
// application window (so the program's own start-up broadcast reaches it, as every later one
// does); and starts the translation: the
// language file named in "Language.INI" beside the program is written back (the file is made
// when missing), loaded and announced to every program of the user by a broadcast. A failure to
// store or read the language setting is reported on the error output and does not stop the
// program.
void InitUtilityLibrary();
