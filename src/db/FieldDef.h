#pragma once
#include <QString>

// The kind of a column, from its declared type: INT... -> Integer, VARCHAR(n) -> VarChar of n characters,
// anything else (or none, as for expressions) -> Text.
enum class FieldKind { Integer, VarChar, Text };

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0; // the n of VARCHAR(n); 0 otherwise
};

// Parses a declared column type into its kind and size.
FieldDef fieldDefFromDeclType(const QString& name, const QString& declType);
