/*
 * Keeps window rectangles in one shared in-memory map between a lazy read and an explicit write.
 * The first call of current() fills the map through placeFromText, setPlace changes only the map,
 * and save() turns its entries back into text with placeText. placeOnto is plain arithmetic and
 * touches no stored state.
 */
#include "forms/WindowPlaces.h"

#include "common/IniFile.h"
#include "forms/FontSettings.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

const QString section = QStringLiteral("Windows");

std::optional<WindowPlaces>& instance()
{
    static std::optional<WindowPlaces> places;
    return places;
}

} // namespace

WindowPlaces& WindowPlaces::current()
{
    std::optional<WindowPlaces>& places = instance();
    // The object exists before the file is read, so a failed read leaves it empty and is not tried
    // again until forget().
    if (!places) {
        places.emplace();
        // The places come from the same file as the font, under the same rule; a file that cannot be read
        // was reported with the font, and then no place is remembered.
        try {
            if (settingsPresentInWorkingDir()) {
                const IniFile ini(settingsFilePath());
                for (const QString& key : ini.keys(section)) {
                    const QRect r = placeFromText(ini.value(section, key));
                    if (r.isValid())
                        places->m_places.insert(key, r);
                }
            }
        } catch (const std::exception&) {
            places->m_places.clear();
        }
    }
    return *places;
}

// Drops changes not yet saved, and leaves references obtained from current() dangling.
void WindowPlaces::forget()
{
    instance().reset();
}

void WindowPlaces::setPlace(const QString& window, const QRect& place)
{
    if (m_places.value(window) == place)
        return;
    m_places.insert(window, place);
    m_changed = true;
}

void WindowPlaces::save()
{
    if (!m_changed)
        return;
    IniFile ini(settingsFilePath());
    QStringList names = m_places.keys();
    // QHash has no fixed order; sorting makes the order of writing repeatable.
    names.sort();
    for (const QString& name : names)
        ini.setValue(section, name, placeText(m_places.value(name)));
    ini.save();
    // Reached only when nothing threw, so a failed write leaves the changes pending for another
    // save().
    m_changed = false;
}

QString placeText(const QRect& place)
{
    return QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
}

QRect placeFromText(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return {};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        // Beyond any screen: damage, not a place.
        if (!ok || v[i] < -100000 || v[i] > 100000)
            return {};
    }
    if (v[2] <= 0 || v[3] <= 0)
        return {};
    return {v[0], v[1], v[2], v[3]};
}

QPoint placeOnto(const QRect& outer, const QRect& room)
{
    // With a room from 0 to 1000, a window 300 wide at 900 moves to 700; one 1200 wide gives -200,
    // which the outer max raises to 0.
    const int x = std::max(room.left(), std::min(outer.left(), room.left() + room.width() - outer.width()));
    const int y = std::max(room.top(), std::min(outer.top(), room.top() + room.height() - outer.height()));
    return {x, y};
}
