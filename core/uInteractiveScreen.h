// Whether the program runs on a screen where a person can answer a dialog. Under the offscreen or
// minimal platform (tests, headless runs) nobody could close a modal box, so start-up errors go to
// the error output only.
#pragma once

bool InteractiveScreen();
