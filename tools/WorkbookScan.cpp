#include "WorkbookScan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The compound document (OLE2) container: a header, then sectors chained through the file allocation table.
constexpr unsigned char kCfbSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirEntrySize = 128;

// The BIFF records the scan reads.
enum : std::uint16_t {
    RecFormula = 0x0006,
    RecDatemode = 0x0022,
    RecFont = 0x0031,
    RecCodepage = 0x0042,
    RecMulrk = 0x00BD,
    RecMulblank = 0x00BE,
    RecXf = 0x00E0,
    RecSst = 0x00FC,
    RecLabelsst = 0x00FD,
    RecBlank = 0x0201,
    RecNumber = 0x0203,
    RecLabel = 0x0204,
    RecBoolerr = 0x0205,
    RecRk = 0x027E,
    RecFormat = 0x041E,
    RecEof = 0x000A,
    RecFilepass = 0x002F,
    RecContinue = 0x003C,
    RecBoundsheet = 0x0085,
    RecDimensions = 0x0200,
    RecString = 0x0207,
    RecBof = 0x0809,
};
constexpr std::uint16_t kBiff8Version = 0x0600;
// The largest record of the format; the reader reads every record into a buffer of this size.
constexpr std::size_t kMaxRecordLength = 8224;

std::uint16_t u16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Bytes that something else owns.
struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// A stream's bytes: where they lie in the file when its sectors follow one another (as most writers lay
// them), else a copy.
struct StreamBytes {
    std::vector<unsigned char> copy;
    Bytes bytes;
};

// Why a stream could not be read out of the container.
enum class Fault { None, Incomplete, Damaged };

struct DirEntry {
    std::u16string name;
    unsigned char type = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
    std::size_t offset = 0; // of the entry in the file, for renaming it
};

class Container {
public:
    Container(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    Fault open()
    {
        const unsigned shift = u16(m_data + 0x1E);
        const unsigned miniShift = u16(m_data + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return Fault::Damaged;
        m_sectorSize = std::size_t(1) << shift;
        m_miniCutoff = u32(m_data + 0x38);
        if (const Fault f = readFat(); f != Fault::None)
            return f;
        std::vector<unsigned char> dir;
        if (const Fault f = readChain(u32(m_data + 0x30), std::nullopt, dir); f != Fault::None)
            return f;
        for (std::size_t at = 0; at + kDirEntrySize <= dir.size(); at += kDirEntrySize) {
            const unsigned char* e = dir.data() + at;
            DirEntry entry;
            // A name holds at most 31 characters and its end; a longer one is a damaged entry.
            if (u16(e + 0x40) > 64 || u16(e + 0x40) % 2 != 0)
                return Fault::Damaged;
            const std::size_t nameBytes = u16(e + 0x40);
            for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = char16_t(u16(e + i));
                if (c == 0)
                    break;
                entry.name.push_back(c);
            }
            entry.type = e[0x42];
            entry.start = u32(e + 0x74);
            entry.size = shift == 9 ? u32(e + 0x78) : (std::uint64_t(u32(e + 0x7C)) << 32) | u32(e + 0x78);
            entry.offset = sectorOffsetOfDirEntry(at);
            m_entries.push_back(entry);
        }
        if (m_entries.empty() || m_entries[0].type != 5)
            return Fault::Damaged;
        return Fault::None;
    }

    // The first stream entry whose name equals name, letter case of ASCII ignored.
    const DirEntry* stream(std::u16string_view name) const
    {
        for (const DirEntry& e : m_entries) {
            if (e.type != 2 || e.name.size() != name.size())
                continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) {
                const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
                same = lower(e.name[i]) == lower(name[i]);
            }
            if (same)
                return &e;
        }
        return nullptr;
    }

    Fault read(const DirEntry& entry, StreamBytes& stream)
    {
        // No stream is larger than its file.
        if (entry.size > m_size * 64)
            return Fault::Damaged;
        if (entry.size >= m_miniCutoff && isContiguous(entry.start, entry.size)) {
            stream.bytes = {m_data + sectorOffset(entry.start), std::size_t(entry.size)};
            return Fault::None;
        }
        std::vector<unsigned char>& out = stream.copy;
        const auto done = [&](Fault f) {
            stream.bytes = {out.data(), out.size()};
            return f;
        };
        if (entry.size >= m_miniCutoff)
            return done(readChain(entry.start, entry.size, out));
        // A small stream lies in the mini stream, whose sectors of 64 bytes are chained through the mini
        // allocation table and held in the root entry's stream.
        std::vector<unsigned char> miniFatBytes;
        if (const Fault f = readChain(u32(m_data + 0x3C), std::nullopt, miniFatBytes); f != Fault::None)
            return done(f);
        std::vector<unsigned char> mini;
        if (const Fault f = readChain(m_entries[0].start, m_entries[0].size, mini); f != Fault::None)
            return done(f);
        const std::size_t entries = miniFatBytes.size() / 4;
        std::uint32_t sector = entry.start;
        out.clear();
        for (std::size_t steps = 0; out.size() < entry.size; ++steps) {
            if (sector >= entries || steps > entries)
                return done(Fault::Damaged);
            const std::size_t at = std::size_t(sector) * 64;
            const std::size_t n = std::min<std::uint64_t>(64, entry.size - out.size());
            if (at + n > mini.size())
                return done(Fault::Damaged);
            out.insert(out.end(), mini.begin() + std::ptrdiff_t(at), mini.begin() + std::ptrdiff_t(at + n));
            sector = u32(miniFatBytes.data() + std::size_t(sector) * 4);
        }
        return done(Fault::None);
    }

private:
    // Whether the chain from start holds size bytes in sectors that follow one another in the file, all
    // of it there.
    bool isContiguous(std::uint32_t start, std::uint64_t size) const
    {
        const std::uint64_t sectors = (size + m_sectorSize - 1) / m_sectorSize;
        if (start >= m_fat.size() || sectors > m_fat.size() - start || sectorOffset(start) + size > m_size)
            return false;
        for (std::uint64_t i = 0; i + 1 < sectors; ++i)
            if (m_fat[start + i] != start + i + 1)
                return false;
        return true;
    }

    // Where sector number n begins in the file.
    std::size_t sectorOffset(std::uint32_t n) const { return (std::size_t(n) + 1) * m_sectorSize; }

    Fault readFat()
    {
        // The sectors of the allocation table: 109 named in the header, the rest in a chain of sectors of
        // further names (the last entry of each names the next).
        std::vector<std::uint32_t> fatSectors;
        const std::uint32_t fatCount = u32(m_data + 0x2C);
        if (fatCount > m_size / m_sectorSize + 1)
            return Fault::Damaged;
        for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(m_data + 0x4C + 4 * i));
        std::uint32_t difat = u32(m_data + 0x44);
        for (std::size_t steps = 0; fatSectors.size() < fatCount; ++steps) {
            if (difat > kMaxRegularSector || steps > fatCount)
                return Fault::Damaged;
            if (sectorOffset(difat) + m_sectorSize > m_size)
                return Fault::Incomplete;
            const unsigned char* s = m_data + sectorOffset(difat);
            const std::size_t perSector = m_sectorSize / 4 - 1;
            for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(s + 4 * i));
            difat = u32(s + 4 * perSector);
        }
        m_fat.reserve(fatSectors.size() * m_sectorSize / 4);
        for (const std::uint32_t sector : fatSectors) {
            if (sector > kMaxRegularSector)
                return Fault::Damaged;
            if (sectorOffset(sector) + m_sectorSize > m_size)
                return Fault::Incomplete;
            const unsigned char* s = m_data + sectorOffset(sector);
            for (std::size_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(u32(s + 4 * i));
        }
        return Fault::None;
    }

    // The bytes of the chain that starts at sector start: size bytes, or every sector up to the end of
    // the chain when no size is given. A sector past the end of the file means the file was cut short.
    Fault readChain(std::uint32_t start, std::optional<std::uint64_t> size, std::vector<unsigned char>& out)
    {
        out.clear();
        std::uint32_t sector = start;
        for (std::size_t steps = 0;; ++steps) {
            if (size ? out.size() >= *size : sector == kEndOfChain)
                return Fault::None;
            if (sector >= m_fat.size() || steps > m_fat.size())
                return Fault::Damaged;
            const std::size_t at = sectorOffset(sector);
            const std::size_t want =
                size ? std::min<std::uint64_t>(m_sectorSize, *size - out.size()) : m_sectorSize;
            if (at >= m_size || m_size - at < want)
                return Fault::Incomplete;
            out.insert(out.end(), m_data + at, m_data + at + want);
            sector = m_fat[sector];
        }
    }

    // The file offset of the directory entry at byte at of the directory stream.
    std::size_t sectorOffsetOfDirEntry(std::size_t at) const
    {
        std::uint32_t sector = u32(m_data + 0x30);
        for (std::size_t skipped = 0; skipped + m_sectorSize <= at && sector < m_fat.size();
             skipped += m_sectorSize)
            sector = m_fat[sector];
        // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): open() made the sector size 512 or 4096
        return sectorOffset(sector) + at % m_sectorSize;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_sectorSize = 512;
    std::uint64_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<DirEntry> m_entries;
};

// The records of a workbook stream.
class Records {
public:
    Records(Bytes stream, std::size_t at) : m_s(stream), m_at(at) {}
    // Steps to the next record; false at the end of the stream or at a record cut short.
    bool next()
    {
        if (m_at + 4 > m_s.size)
            return false;
        m_type = u16(m_s.data + m_at);
        m_length = u16(m_s.data + m_at + 2);
        if (m_at + 4 + m_length > m_s.size)
            return false;
        m_data = m_s.data + m_at + 4;
        m_at += 4 + m_length;
        return true;
    }
    std::uint16_t type() const { return m_type; }
    std::size_t length() const { return m_length; }
    const unsigned char* data() const { return m_data; }
    // The type of the record after this one, 0 when there is none.
    std::uint16_t peek() const { return m_at + 4 <= m_s.size ? u16(m_s.data + m_at) : 0; }

private:
    Bytes m_s;
    std::size_t m_at;
    std::uint16_t m_type = 0;
    std::size_t m_length = 0;
    const unsigned char* m_data = nullptr;
};

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Reads the text of a STRING record and of the CONTINUE records after it (each starts with its own
// flags byte): a character count, a flags byte (bit 0: two bytes a character), the characters. False when
// the records end before the characters do.
bool readStringResult(Records& records, std::string& text)
{
    if (records.length() < 3)
        return false;
    std::size_t left = u16(records.data());
    const unsigned char* p = records.data() + 2;
    const unsigned char* end = records.data() + records.length();
    std::vector<char16_t> units;
    while (left > 0) {
        if (p >= end) {
            if (records.peek() != RecContinue || !records.next() || records.length() < 1)
                return false;
            p = records.data();
            end = p + records.length();
        }
        const bool wide = *p++ & 1;
        while (left > 0 && p + (wide ? 2 : 1) <= end) {
            units.push_back(wide ? char16_t(u16(p)) : char16_t(*p));
            p += wide ? 2 : 1;
            --left;
        }
        // Half a character before the end of the record.
        if (left > 0 && p < end)
            return false;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        appendUtf8(text, c);
    }
    return true;
}

// The formula cells of a worksheet substream and its claimed size; false when the substream does not
// start with its BOF record or claims no size the format allows.
bool scanSheet(Bytes stream, std::size_t at, bool readFormulas, std::uint64_t& claimed,
               std::unordered_map<std::uint64_t, FormulaValue>& formulas)
{
    Records records(stream, at);
    if (!records.next() || records.type() != RecBof)
        return false;
    std::optional<std::uint64_t> pendingText; // a formula whose text follows in a STRING record
    // A chart embedded in the sheet is a substream of its own, from its BOF to its EOF.
    int depth = 0;
    bool sized = false;
    while (records.next()) {
        if (records.type() == RecBof) {
            ++depth;
            continue;
        }
        if (records.type() == RecEof) {
            if (depth-- == 0)
                break;
            continue;
        }
        if (depth > 0)
            continue;
        if (records.type() == RecDimensions) {
            // One size a sheet, inside the format's bounds: the reader sets its cells aside again for a
            // second one and frees what it should not.
            const unsigned char* d = records.data();
            const std::uint32_t firstRow = u32(d), rows = u32(d + 4);
            const std::uint16_t firstColumn = u16(d + 8), columns = u16(d + 10);
            if (sized || firstRow > rows || rows > 65536 || firstColumn > columns || columns > 256)
                return false;
            sized = true;
            claimed = std::uint64_t(rows) * columns;
        } else if (readFormulas && records.type() == RecFormula && records.length() >= 14) {
            const unsigned char* d = records.data();
            const std::uint64_t key = formulaKey(u16(d), u16(d + 2));
            FormulaValue value;
            const unsigned char* result = d + 6;
            if (u16(result + 6) != 0xFFFF) {
                value.kind = FormulaValue::Number;
                std::uint64_t bits = std::uint64_t(u32(result)) | (std::uint64_t(u32(result + 4)) << 32);
                std::memcpy(&value.number, &bits, sizeof value.number);
            } else if (result[0] == 0) {
                pendingText = key;
            } else if (result[0] == 1) {
                value.kind = FormulaValue::Boolean;
                value.number = result[2] ? 1 : 0;
            } else if (result[0] == 3) {
                value.kind = FormulaValue::Text;
            }
            // An error result (#DIV/0! and the like) holds no value: it stays unreadable.
            formulas[key] = value;
        } else if (readFormulas && records.type() == RecString && pendingText) {
            FormulaValue value;
            if (readStringResult(records, value.text))
                value.kind = FormulaValue::Text;
            formulas[*pendingText] = value;
            pendingText.reset();
        }
    }
    return true;
}

// The length of the header of a string of the format at p (its flags byte first): the flags, then the count
// of formatting runs and the size of the extended data when the flags announce them. Sets the bytes of
// one character and the bytes that follow the characters.
std::size_t stringHeader(const unsigned char* p, std::size_t& charBytes, std::size_t& extraBytes,
                         const unsigned char* end)
{
    const unsigned char flags = p[0];
    const std::size_t header = 1 + (flags & 0x08 ? 2 : 0) + (flags & 0x04 ? 4 : 0);
    charBytes = flags & 0x01 ? 2 : 1;
    extraBytes = 0;
    if (std::size_t(end - p) < header)
        return header;
    const unsigned char* q = p + 1;
    if (flags & 0x08) {
        extraBytes += std::size_t(u16(q)) * 4;
        q += 2;
    }
    if (flags & 0x04)
        extraBytes += u32(q);
    return header;
}

// Whether a string with a 16-bit character count at offset at of a record of length bytes (lengthBytes
// 2) or an 8-bit one (1) lies wholly inside the record.
bool stringInside(const unsigned char* record, std::size_t length, std::size_t at, std::size_t lengthBytes)
{
    if (at + lengthBytes + 1 > length)
        return false;
    const std::size_t count = lengthBytes == 2 ? u16(record + at) : record[at];
    const unsigned char* p = record + at + lengthBytes;
    std::size_t charBytes = 0, extra = 0;
    const std::size_t header = stringHeader(p, charBytes, extra, record + length);
    return at + lengthBytes + header + count * charBytes + extra <= length;
}

struct Span {
    const unsigned char* data;
    std::size_t length;
};

// Whether the shared strings (the SST record and its CONTINUE records) can be read as the reader reads
// them: every string header inside one record, the characters of a string that does not fit carried on
// in the next record only, the formatting runs and extended data of a string in the record that ends it,
// and no more strings announced than the bytes can hold.
bool sharedStringsHoldTogether(const std::vector<Span>& records)
{
    if (records.empty() || records[0].length < 8)
        return false;
    std::size_t total = 0;
    for (const Span& r : records)
        total += r.length;
    const std::uint64_t count = u32(records[0].data + 4);
    if (count > total / 3 + 1)
        return false;
    std::size_t rec = 0;
    std::size_t at = 8;
    for (std::uint64_t index = 0; index < count;) {
        const Span& r = records[rec];
        if (at >= r.length) {
            // The rest of the strings, if any, start in the next record; without one they stay unread.
            if (++rec == records.size())
                return true;
            at = 0;
            continue;
        }
        if (at + 3 > r.length)
            return false;
        const std::size_t chars = u16(r.data + at);
        std::size_t charBytes = 0, extra = 0;
        const std::size_t header = stringHeader(r.data + at + 2, charBytes, extra, r.data + r.length);
        at += 2 + header;
        if (at > r.length)
            return false;
        const std::size_t available = r.length - at;
        if (chars * charBytes <= available) {
            at += chars * charBytes + extra;
            if (at > r.length)
                return false;
        } else {
            if (charBytes == 2 && available % 2 != 0)
                return false;
            const std::size_t rest = chars - available / charBytes;
            if (++rec == records.size())
                return false;
            const Span& next = records[rec];
            if (next.length < 1)
                return false;
            const std::size_t restBytes = rest * (next.data[0] & 0x01 ? 2 : 1);
            at = 1 + restBytes + extra;
            if (at > next.length)
                return false;
        }
        ++index;
    }
    return true;
}

// Whether every record of the workbook stream is as long as the reader expects it and holds the strings it
// announces, so that the reader, which trusts the counts it finds, never reads past a record.
bool recordsHoldTogether(Bytes stream)
{
    std::vector<Span> sst;
    bool inSst = false;
    for (std::size_t at = 0; at + 4 <= stream.size;) {
        const std::uint16_t type = u16(stream.data + at);
        const std::size_t length = u16(stream.data + at + 2);
        if (length > kMaxRecordLength || at + 4 + length > stream.size)
            return false;
        const unsigned char* d = stream.data + at + 4;
        at += 4 + length;
        if (inSst && type != RecContinue) {
            if (!sharedStringsHoldTogether(sst))
                return false;
            inSst = false;
        }
        std::size_t least = 0;
        switch (type) {
        case RecSst:
            if (!sst.empty())
                return false;
            inSst = true;
            sst.push_back({d, length});
            continue;
        case RecContinue:
            if (inSst)
                sst.push_back({d, length});
            continue;
        case RecBof:
            least = 8;
            break;
        case RecCodepage:
        case RecDatemode:
            least = 2;
            break;
        case RecXf:
            least = 4;
            break;
        case RecDimensions:
        case RecNumber:
            least = 14;
            break;
        case RecRk:
        case RecLabelsst:
            least = 10;
            break;
        case RecBoolerr:
            least = 8;
            break;
        case RecBlank:
            least = 6;
            break;
        case RecBoundsheet:
            if (!stringInside(d, length, 6, 1))
                return false;
            continue;
        case RecLabel:
            if (!stringInside(d, length, 6, 2))
                return false;
            continue;
        case RecFormat:
            if (!stringInside(d, length, 2, 2))
                return false;
            continue;
        case RecMulrk:
        case RecMulblank: {
            const std::size_t each = type == RecMulrk ? 6 : 2;
            if (length < 6 || (length - 6) % each != 0)
                return false;
            const unsigned first = u16(d + 2);
            const unsigned last = u16(d + length - 2);
            if (last < first || last - first + 1 != (length - 6) / each)
                return false;
            continue;
        }
        default:
            continue;
        }
        if (length < least)
            return false;
    }
    return !inSst || sharedStringsHoldTogether(sst);
}

bool hasExtension(std::string_view name, std::string_view extension)
{
    if (name.size() < extension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] + 32) : tail[i];
        if (c != extension[i])
            return false;
    }
    return true;
}

bool isNewerFormatName(std::string_view name)
{
    for (const char* extension : {".xlsx", ".xlsm", ".xlsb", ".xltx", ".ods", ".ots"})
        if (hasExtension(name, extension))
            return true;
    return false;
}

WorkbookScan::Verdict fromFault(Fault f)
{
    return f == Fault::Incomplete ? WorkbookScan::Incomplete : WorkbookScan::Damaged;
}

} // namespace

WorkbookScan scanWorkbook(const unsigned char* data, std::size_t size, const char* name)
{
    WorkbookScan scan;
    if (size < sizeof kCfbSignature || std::memcmp(data, kCfbSignature, sizeof kCfbSignature) != 0) {
        const bool zip = size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
        scan.verdict = zip || isNewerFormatName(name) ? WorkbookScan::NewerFormat : WorkbookScan::NotWorkbook;
        return scan;
    }
    if (size < kHeaderSize) {
        scan.verdict = WorkbookScan::Incomplete;
        return scan;
    }
    Container container(data, size);
    if (const Fault f = container.open(); f != Fault::None) {
        scan.verdict = fromFault(f);
        return scan;
    }
    const DirEntry* workbook = container.stream(u"Workbook");
    const DirEntry* older = container.stream(u"Book");
    scan.hasOlderStream = workbook && older;
    if (!workbook) {
        scan.verdict = older ? WorkbookScan::Biff5 : WorkbookScan::NotWorkbook;
        return scan;
    }
    StreamBytes streamBytes;
    if (const Fault f = container.read(*workbook, streamBytes); f != Fault::None) {
        scan.verdict = fromFault(f);
        return scan;
    }
    const Bytes stream = streamBytes.bytes;

    Records records(stream, 0);
    if (!records.next() || records.type() != RecBof || records.length() < 4) {
        scan.verdict = WorkbookScan::Damaged;
        return scan;
    }
    if (u16(records.data()) != kBiff8Version) {
        scan.verdict = WorkbookScan::Biff5;
        return scan;
    }
    // The globals: the protection and where each sheet begins.
    std::vector<std::size_t> sheets;
    bool firstWorksheet = true;
    std::vector<bool> readFormulas;
    while (records.next() && records.type() != RecEof) {
        if (records.type() == RecFilepass) {
            // Everything after it is encrypted.
            scan.verdict = WorkbookScan::Password;
            return scan;
        }
        if (records.type() == RecBoundsheet && records.length() >= 6) {
            sheets.push_back(u32(records.data()));
            // The reader's first worksheet is the first sheet of the worksheet kind.
            const bool worksheet = records.data()[5] == 0;
            readFormulas.push_back(worksheet && firstWorksheet);
            firstWorksheet = firstWorksheet && !worksheet;
        }
    }
    if (!recordsHoldTogether(stream)) {
        scan.verdict = WorkbookScan::Damaged;
        return scan;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::uint64_t claimed = 0;
        if (sheets[i] >= stream.size ||
            !scanSheet(stream, sheets[i], readFormulas[i], claimed, scan.formulas)) {
            scan.verdict = WorkbookScan::Damaged;
            return scan;
        }
        scan.claimedCells += claimed;
        if (scan.claimedCells > kMaxClaimedCells) {
            scan.verdict = WorkbookScan::TooManyCells;
            return scan;
        }
    }
    scan.verdict = WorkbookScan::Readable;
    return scan;
}

std::string withoutOlderStream(const unsigned char* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size < kHeaderSize || std::memcmp(data, kCfbSignature, sizeof kCfbSignature) != 0)
        return bytes;
    Container container(data, size);
    if (container.open() != Fault::None)
        return bytes;
    if (const DirEntry* older = container.stream(u"Book"); older && older->offset + 8 <= size) {
        // "Book" becomes "Boo_": the reader looks for the names it knows only.
        bytes[older->offset + 6] = '_';
    }
    return bytes;
}

std::string cellAddress(std::uint32_t row, std::uint16_t column)
{
    std::string letters;
    for (unsigned c = column + 1u; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(std::uint64_t(row) + 1);
}
