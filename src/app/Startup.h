#pragma once

// The program's start: sets the application title and icon, creates the main window and shows it in the
// full-screen state. The other windows are created once the event loop runs, one in each of its turns, in
// the program's fixed order, each running its create handler (an error there is shown in the standard
// error box and start-up goes on with the next window); so the main window answers the user from the
// start, and a command that needs a window not created yet creates the rest at once.
void startApplication();
// Creates every window that start-up has not created yet, in the fixed order; nothing once all exist.
void createRemainingWindows();
// The whole start-up at once: every window exists when it returns.
void createApplicationWindows();
// Destroys the windows in the reverse order and empties their variables.
void destroyApplicationWindows();
