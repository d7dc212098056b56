#pragma once
// Platform internals: the one event loop, which TApplication::Run runs.
class TApplication;

// Input comes first: every window-system event waiting is handed to its
// form before a timer ticks or a window is painted, so a frame slower than
// the timer's interval never leaves input queued behind it. Waiting pointer
// moves are one move, and waiting paint requests one paint. Each handler
// runs under the guard, one at a time.
class TEventLoop {
public:
    explicit TEventLoop(TApplication& application) : application_(application) {}
    // Dispatches until the application is told to end.
    void Run();

private:
    TApplication& application_;
};
