#pragma once

// Sets the application title and creates every window once, in the program's fixed order, running each
// window's create handler (an error there is shown in the standard error box and start-up goes on with
// the next window); then shows the main window in the full-screen state.
void createApplicationWindows();
// Destroys the windows in the reverse order and empties their variables.
void destroyApplicationWindows();
