/*
 * Builds an Excel 97-2003 file in memory, byte by byte. workbookStream turns the sheets into a run
 * of typed records: the globals first, then the sheets, whose start offsets are patched back into
 * the globals once they are known. bytes wraps that stream, and on request a small second one, in
 * a compound document made of header, sector table, directory and data; save writes the result to
 * disk. Sheets and flags must be set before bytes is called, which changes nothing in the writer
 * and so can be called again.
 */
#include "support/WorkbookWriter.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// Low byte first, so 0x0809 is written as 09 08; bits above the sixteenth are dropped.
void put16(QByteArray& out, unsigned v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies the double as the machine lays it out, which matches the file format on little-endian
// hosts.
void putDouble(QByteArray& out, double v)
{
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    out.append(bytes, 8);
}

// Type, length, then data. The length has 16 bits and nothing is split here, so callers must keep
// the data within the format's limit of 8224 bytes.
void record(QByteArray& out, unsigned type, const QByteArray& data)
{
    put16(out, type);
    put16(out, unsigned(data.size()));
    out += data;
}

bool isLatin1(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// A string with a 16-bit character count: the count, the flags byte, the characters (one byte each when
// they all fit).
QByteArray unicodeString(const QString& s)
{
    // "Ab" gives 02 00 00 41 62. One character from 0x100 up makes the whole string wide: U+0416
    // alone gives 01 00 01 16 04.
    QByteArray out;
    put16(out, unsigned(s.size()));
    if (isLatin1(s)) {
        out.append(char(0));
        for (QChar c : s)
            out.append(char(c.unicode()));
    } else {
        out.append(char(1));
        for (QChar c : s)
            put16(out, c.unicode());
    }
    return out;
}

// The data is 16 bytes long for version 0x0600 and 8 for 0x0500. kind is 0x0005 for the globals
// and 0x0010 for a sheet.
QByteArray bof(unsigned version, unsigned kind)
{
    QByteArray d;
    put16(d, version);
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    if (version == 0x0600) {
        put32(d, 0);
        put32(d, 6);
    }
    return d;
}

// Marks in the sector table: the last sector of a chain, an unused sector, and a sector that holds
// the table itself. Directory entries also use kFree where there is no neighbour or child.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr int kSector = 512;

struct Stream {
    QString name;
    QByteArray bytes;
};

// Makes an entry of exactly 128 bytes, four to a sector. The name field has 64 bytes, so a name
// may have at most 31 characters and its closing zero. The length is in bytes and counts that
// zero: 18 for "Workbook", but 0 for an unused entry.
QByteArray dirEntry(const QString& name, int type, std::uint32_t child, std::uint32_t right,
                    std::uint32_t start, std::uint32_t size)
{
    QByteArray e;
    for (QChar c : name)
        put16(e, c.unicode());
    e.append(64 - e.size(), '\0');
    put16(e, name.isEmpty() ? 0 : unsigned(2 * (name.size() + 1)));
    e.append(char(type));
    e.append(char(1)); // black
    put32(e, kFree);   // left
    put32(e, right);
    put32(e, child);
    e.append(16, '\0'); // class id
    put32(e, 0);        // state bits
    e.append(16, '\0'); // times
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
}

// A compound document holding the streams, each at least 4096 bytes so that none lies in a mini stream.
QByteArray compoundDocument(std::vector<Stream> streams)
{
    std::vector<int> streamSectors;
    int dataSectors = 1; // the directory
    for (Stream& s : streams) {
        // The zeros become part of the stream: the size in the directory is taken after the
        // padding.
        if (s.bytes.size() < 4096)
            s.bytes.append(4096 - s.bytes.size(), '\0');
        // Rounds up: 4096 bytes take 8 sectors, 4097 take 9.
        streamSectors.push_back(int((s.bytes.size() + kSector - 1) / kSector));
        dataSectors += streamSectors.back();
    }
    // The table must also describe its own sectors, so it grows until it covers both. A sector
    // holds 128 entries: 127 data sectors need one table sector, 128 need two.
    int fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + dataSectors)
        ++fatSectors;
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * (kSector / 4), kFree);
    // The sectors are numbered from the end of the header: table, directory, then the streams back
    // to back. The bytes below must be appended in this same order.
    for (int i = 0; i < fatSectors; ++i)
        fat[std::size_t(i)] = kFatSector;
    const std::uint32_t dirSector = std::uint32_t(fatSectors);
    fat[dirSector] = kEndOfChain;
    std::vector<std::uint32_t> starts;
    std::uint32_t next = dirSector + 1;
    for (int n : streamSectors) {
        // With one table sector and a stream of 8 sectors, the stream starts at 2; entries 2 to 8
        // each name the next sector and entry 9 ends the chain.
        starts.push_back(next);
        for (int i = 0; i < n; ++i, ++next)
            fat[next] = i + 1 < n ? next + 1 : kEndOfChain;
    }

    QByteArray out;
    // The header fills one sector: 76 bytes of fields, then 109 table sector numbers of 4 bytes
    // each, 512 in all.
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');
    put16(out, 0x003E);
    put16(out, 3);
    put16(out, 0xFFFE);
    put16(out, 9);
    put16(out, 6);
    out.append(6, '\0');
    put32(out, 0);
    put32(out, std::uint32_t(fatSectors));
    put32(out, dirSector);
    put32(out, 0);
    put32(out, 4096);
    put32(out, kEndOfChain);
    put32(out, 0);
    put32(out, kEndOfChain);
    put32(out, 0);
    // These slots are the only list of table sectors written, so the table may have at most 109 of
    // them, enough for a file of about 7 MB.
    for (int i = 0; i < 109; ++i)
        put32(out, i < fatSectors ? std::uint32_t(i) : kFree);
    for (std::uint32_t v : fat)
        put32(out, v);

    // The root's child is entry 1, and each stream names the next one as its right neighbour, so a
    // reader gets from the root to all of them. With two streams, entry 1 points to entry 2, which
    // ends the row.
    QByteArray dir = dirEntry(QStringLiteral("Root Entry"), 5, 1, kFree, kEndOfChain, 0);
    for (std::size_t i = 0; i < streams.size(); ++i)
        dir += dirEntry(streams[i].name, 2, kFree, i + 1 < streams.size() ? std::uint32_t(i + 2) : kFree,
                        starts[i], std::uint32_t(streams[i].bytes.size()));
    // Unused entries fill up the one directory sector, which has room for the root and three
    // streams.
    while (dir.size() < kSector)
        dir += dirEntry(QString(), 0, kFree, kFree, 0, 0);
    out += dir.left(kSector);
    for (const Stream& s : streams) {
        out += s.bytes;
        // The outer remainder keeps a stream that ends on a sector boundary from getting a whole
        // extra sector: 4096 bytes add 0, 4097 add 511.
        out.append(int((kSector - s.bytes.size() % kSector) % kSector), '\0');
    }
    return out;
}

} // namespace

// Rows may differ in length; the widest gives the default column count. Claimed sizes go into the
// size record only, while the cells written follow rows, so a test can make the two disagree.
void WorkbookWriter::addSheet(const Rows& rows, std::optional<std::uint32_t> claimedRows,
                              std::optional<std::uint16_t> claimedColumns)
{
    std::size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    m_sheets.push_back({rows, claimedRows.value_or(std::uint32_t(rows.size())),
                        claimedColumns.value_or(std::uint16_t(columns))});
}

std::vector<WorkbookWriter::Cell> WorkbookWriter::titleRow()
{
    std::vector<Cell> row;
    for (const char* t :
         {"Line", "Volume", "Issue", "Page", "Part", "Subject", "Author", "Article_Title", "Notes"})
        row.push_back(text(QLatin1String(t)));
    return row;
}

QByteArray WorkbookWriter::workbookStream() const
{
    // The shared strings: every text cell's text once.
    QStringList strings;
    // The string table states both counts: cells "a", "a", "b" give 3 uses and 2 strings. Formula
    // texts stay out, since each gets a string record of its own.
    std::uint32_t textCells = 0;
    for (const Sheet& sheet : m_sheets)
        for (const auto& row : sheet.rows)
            for (const Cell& cell : row)
                if (cell.kind == Cell::Text) {
                    ++textCells;
                    if (!strings.contains(cell.text))
                        strings << cell.text;
                }

    // The older format changes only this version, the length of the start records and the stream's
    // name; the other records are the same in both.
    const unsigned version = m_older ? 0x0500 : 0x0600;
    QByteArray globals;
    record(globals, 0x0809, bof(version, 0x0005));
    if (m_password) {
        // Only marks the workbook as protected: the values are fixed and the records after it stay
        // unencrypted.
        QByteArray d;
        put16(d, 0);
        put16(d, 0x1234);
        put16(d, 0x5678);
        record(globals, 0x002F, d);
    }
    QByteArray codepage;
    put16(codepage, 0x04B0);
    record(globals, 0x0042, codepage);
    QByteArray datemode;
    put16(datemode, 0);
    record(globals, 0x0022, datemode);
    QByteArray font;
    put16(font, 200);
    put16(font, 0);
    put16(font, 0x7FFF);
    put16(font, 400);
    put16(font, 0);
    font.append(4, '\0');
    font.append(char(5)).append(char(0)).append("Arial");
    record(globals, 0x0031, font);
    // Fifteen style formats and the one cell format, number format 0 (General).
    for (int i = 0; i < 16; ++i) {
        QByteArray xf;
        put16(xf, 0);
        put16(xf, 0);
        put16(xf, i < 15 ? 0xFFF5 : 0x0001);
        xf.append(14, '\0');
        record(globals, 0x00E0, xf);
    }
    std::vector<int> sheetOffsetAt;
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        QByteArray d;
        put32(d, 0); // filled in below
        d.append(char(0)).append(char(0));
        const QString name = QStringLiteral("Sheet%1").arg(i + 1);
        d.append(char(name.size())).append(char(0));
        d += name.toLatin1();
        // Notes where the offset field will lie, 4 bytes on, past the record's type and length; it
        // must be taken before the record is appended.
        sheetOffsetAt.push_back(int(globals.size()) + 4);
        record(globals, 0x0085, d);
    }
    if (!strings.isEmpty()) {
        // Strings never split: a string that does not fit starts a CONTINUE record of its own.
        QByteArray sst;
        put32(sst, textCells);
        put32(sst, std::uint32_t(strings.size()));
        unsigned type = 0x00FC;
        for (const QString& s : strings) {
            const QByteArray piece = unicodeString(s);
            // The first record also carries the 8 bytes of counts. As strings are kept whole, a
            // single one must fit a record by itself: 3 bytes of prefix leave room for 8221
            // one-byte characters.
            if (sst.size() + piece.size() > 8224) {
                record(globals, type, sst);
                sst.clear();
                type = 0x003C;
            }
            sst += piece;
        }
        record(globals, type, sst);
    }
    record(globals, 0x000A, {});

    QByteArray stream = globals;
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        const Sheet& sheet = m_sheets[i];
        // Offsets count from the start of the stream. The globals lie first in it, so the places
        // noted in them are still right here.
        const std::uint32_t offset = std::uint32_t(stream.size());
        for (int b = 0; b < 4; ++b)
            stream[sheetOffsetAt[i] + b] = char((offset >> (8 * b)) & 0xFF);
        record(stream, 0x0809, bof(version, 0x0010));
        // The ends are one past the last row and column, so plain counts fit: three rows are given
        // as 0 and 3.
        QByteArray dims;
        put32(dims, 0);
        put32(dims, sheet.claimedRows);
        put16(dims, 0);
        put16(dims, sheet.claimedColumns);
        put16(dims, 0);
        record(stream, 0x0200, dims);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r)
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const Cell& cell = sheet.rows[r][c];
                QByteArray d;
                put16(d, unsigned(r));
                put16(d, unsigned(c));
                // Index 15 is the last of the sixteen formats above, the only one for cells.
                put16(d, 15);
                // continue goes on to the next cell, as this one is complete or empty; break leads
                // to the tail that all formula records share.
                switch (cell.kind) {
                case Cell::Empty:
                    continue;
                case Cell::Text:
                    put32(d, std::uint32_t(strings.indexOf(cell.text)));
                    record(stream, 0x00FD, d);
                    continue;
                case Cell::Number:
                    putDouble(d, cell.number);
                    record(stream, 0x0203, d);
                    continue;
                case Cell::FormulaNumber:
                    putDouble(d, cell.number);
                    break;
                default: {
                    // A cached result that is not a number uses the 8 bytes of the double
                    // differently: kind, 0, value, three zeros and 0xFFFF as the mark. True gives
                    // 01 00 01 00 00 00 FF FF.
                    const int kind = cell.kind == Cell::FormulaText      ? 0
                                     : cell.kind == Cell::FormulaBoolean ? 1
                                     : cell.kind == Cell::FormulaError   ? 2
                                                                         : 3;
                    d.append(char(kind))
                        .append(char(0))
                        .append(char(kind == 1   ? int(cell.number)
                                     : kind == 2 ? 7
                                                 : 0));
                    d.append(3, '\0');
                    put16(d, 0xFFFF);
                }
                }
                put16(d, 0); // flags
                put32(d, 0); // chn
                put16(d, 3); // the expression: one whole number
                d.append(char(0x1E));
                put16(d, 0);
                record(stream, 0x0006, d);
                // The formula record only says that its result is text; the text itself must
                // follow directly in its own record.
                if (cell.kind == Cell::FormulaText)
                    record(stream, 0x0207, unicodeString(cell.text));
            }
        record(stream, 0x000A, {});
    }
    return stream;
}

QByteArray WorkbookWriter::bytes() const
{
    std::vector<Stream> streams = {
        {m_older ? QStringLiteral("Book") : QStringLiteral("Workbook"), workbookStream()}};
    if (m_olderBeside) {
        // Just a start and an end record: this stream holds no sheets.
        QByteArray older;
        record(older, 0x0809, bof(0x0500, 0x0005));
        record(older, 0x000A, {});
        streams.push_back({QStringLiteral("Book"), older});
    }
    return compoundDocument(streams);
}

bool WorkbookWriter::save(const QString& path) const
{
    QFile file(path);
    const QByteArray b = bytes();
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(b) == b.size();
}
