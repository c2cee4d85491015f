// What a program does when another one asks it to come to the front.
#pragma once

// Restores this program's minimised windows, shows and raises its windows, and makes the
// window that has the input (the modal one when there is one) the active window.
void BringApplicationToFront();
