#pragma once
#include <QHash>
#include <QRect>
#include <QString>

// Where the user left each window: its place (the frame's top left, in the main window's client area for a
// work window, on the screen for a top-level window) and the size of its client area, by window name. Kept
// in the settings file, section "Windows", one key per window ("authors=120,40,815,275"); read with the
// font, once per start, and written as the program ends.
class WindowPlaces {
public:
    // The places of this start (read from the settings file on first use).
    static WindowPlaces& current();
    // Starts afresh: the next use reads the settings file again.
    static void forget();

    bool has(const QString& window) const { return m_places.contains(window); }
    QRect place(const QString& window) const { return m_places.value(window); }
    // Records where the user put the window.
    void setPlace(const QString& window, const QRect& place);
    // Writes the places the user changed in this run into the settings file, leaving the rest of it as it
    // was; raises AppError naming the file when it cannot be written. Writes nothing when nothing changed.
    void save();

private:
    QHash<QString, QRect> m_places;
    bool m_changed = false;
};

// A place as the settings file keeps it ("x,y,width,height"), and back; an invalid rectangle for a text
// that is none.
QString placeText(const QRect& place);
QRect placeFromText(const QString& text);
// The place moved onto the room (the screen or the client area), keeping its size; a window larger than the
// room starts at its top left.
QPoint placeOnto(const QRect& outer, const QRect& room);
