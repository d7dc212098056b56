#pragma once
// Ctrl-C (SIGINT), a kill's SIGTERM and a closed terminal's SIGHUP, answered
// at once at every step: a thread of their own waits for them, removes
// whatever of a new world is not yet in place (AbandonWorldWrite), says what
// the world folder holds, and ends the program by the same signal. A signal
// the program was started ignoring (a background job's SIGINT) stays ignored.

// Call first thing in main, before any other thread exists: every thread
// started afterwards leaves these signals to the waiting one.
void AnswerInterrupts();
