/*
 * Turns a declared column type into a field's kind and size, ignoring case and surrounding spaces.
 */
#include "db/FieldDef.h"

#include <QRegularExpression>

FieldDef fieldDefFromDeclType(const QString& name, const QString& declType)
{
    FieldDef def;
    def.name = name;
    const QString type = declType.trimmed().toUpper();
    static const QRegularExpression varchar(
        QStringLiteral("^(?:VAR)?CHAR(?:ACTER)?\\s*\\(\\s*(\\d+)\\s*\\)"));
    // INT anywhere in the type wins; CHAR without a length, or NVARCHAR(20), stays Text with size
    // 0.
    if (type.contains(QStringLiteral("INT"))) {
        def.kind = FieldKind::Integer;
    } else if (const auto m =
                   type.contains(QStringLiteral("CHAR")) ? varchar.match(type) : QRegularExpressionMatch();
               m.hasMatch()) {
        def.kind = FieldKind::VarChar;
        def.size = m.captured(1).toInt();
    }
    return def;
}
