// GMime needs one initialisation per process before any of its calls.
#pragma once

// Initialises GMime once (safe to call from any thread, any number of times).
void EnsureGMimeInitialized();
