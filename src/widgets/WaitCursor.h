#pragma once

// Shows the busy cursor while long work runs on the GUI thread (reading the whole index, running a query).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
