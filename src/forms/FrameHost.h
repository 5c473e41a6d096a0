#pragma once

// What a work window needs to know of the main window that holds it: the main window's place on the screen
// and its widths. The main window implements it and gives it to each window it takes in; a window without a
// host (a test building it alone) places itself as if the main window stood at 0, 0 with no width.
class FrameHost {
public:
    virtual ~FrameHost() = default;

    // The main window's place on the screen, as its Left and Top.
    virtual int hostLeft() const = 0;
    virtual int hostTop() const = 0;
    // The main window's outer width.
    virtual int hostWidth() const = 0;
    // The width of the main window's client area, in which the work windows lie.
    virtual int hostFormWidth() const = 0;
};
