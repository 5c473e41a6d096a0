#pragma once

// The exit codes of the workbook converter program (tools/vek_xls2csv), which the import window starts as
// a child process. Anything else, a crash or a hang, means the workbook damaged the reader.
enum ConverterStatus : int {
    ConverterOk = 0,
    ConverterUsage = 1,       // wrong arguments
    ConverterNotFound = 10,   // the workbook does not exist or cannot be opened
    ConverterNotBiff8 = 11,   // the file is not an Excel 97-2003 workbook
    ConverterPassword = 12,   // the workbook is protected by a password
    ConverterDamaged = 13,    // the reader refused the workbook, or its sheet claims impossible sizes
    ConverterCsvFailed = 14,  // the CSV file could not be written; the reason is on standard error
    ConverterNoMemory = 15,   // the reader ran out of memory
    ConverterIncomplete = 16, // the file was cut short
    ConverterFormula = 17, // a formula cell holds no value that can be read; its address is on standard error
    ConverterNewerFormat = 18, // an Excel 2007 or later, or OpenDocument, workbook
    ConverterTooLarge = 19,    // the CSV file would pass the converter's output limit
    // A sanitizer (in a build made with them) found a fault in the converter itself: its reports end the
    // program with this code, which is no answer about the workbook.
    ConverterSelfCheck = 70,
};

// The converter reports its progress on standard output as lines "<rows done> <rows in all>".
