#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Writes small Excel 97-2003 workbooks (BIFF8 records in a compound document) for tests: text and number
// cells, formula cells with the cached result of any kind, several sheets, a claimed size of their own, a
// password (FILEPASS) record, or the stream of an earlier format.
class WorkbookWriter {
public:
    struct Cell {
        enum Kind {
            Empty,
            Text,
            Number,
            FormulaNumber,
            FormulaText,
            FormulaBoolean,
            FormulaError,
            FormulaEmpty
        };
        Kind kind = Empty;
        QString text;
        double number = 0;
    };
    static Cell text(const QString& t) { return {Cell::Text, t, 0}; }
    static Cell number(double n) { return {Cell::Number, {}, n}; }
    static Cell formula(double cached) { return {Cell::FormulaNumber, {}, cached}; }
    static Cell formulaText(const QString& cached) { return {Cell::FormulaText, cached, 0}; }
    static Cell formulaBoolean(bool cached) { return {Cell::FormulaBoolean, {}, cached ? 1.0 : 0.0}; }
    static Cell formulaError() { return {Cell::FormulaError, {}, 0}; }
    using Rows = std::vector<std::vector<Cell>>;

    // A sheet with the given rows; its claimed size is that of its cells unless given.
    void addSheet(const Rows& rows, std::optional<std::uint32_t> claimedRows = {},
                  std::optional<std::uint16_t> claimedColumns = {});
    // A FILEPASS record of the XOR obfuscation in the globals.
    void setPassword(bool on) { m_password = on; }
    // The workbook stream as Excel 5.0/95 names and marks it ("Book", version 0x0500).
    void setOlderFormat(bool on) { m_older = on; }
    // A second stream "Book" beside the workbook stream, as gnumeric writes.
    void setOlderStreamBeside(bool on) { m_olderBeside = on; }

    QByteArray bytes() const;
    // Writes the bytes to path; false when they cannot be written.
    bool save(const QString& path) const;

    // The title row of the import's download: Line, Volume, ..., Notes.
    static std::vector<Cell> titleRow();

private:
    struct Sheet {
        Rows rows;
        std::uint32_t claimedRows;
        std::uint16_t claimedColumns;
    };
    QByteArray workbookStream() const;
    std::vector<Sheet> m_sheets;
    bool m_password = false;
    bool m_older = false;
    bool m_olderBeside = false;
};
