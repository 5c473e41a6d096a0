#include "db/QbeStatement.h"

QbeStatement buildQbeStatement(const QbeQuery& query, const QStringList& criteria)
{
    QbeStatement st;
    QString where = query.whereStart;
    for (size_t i = 0; i < query.pieces.size(); ++i) {
        const QString text = criteria.value(qsizetype(i));
        if (text.isEmpty())
            continue;
        const QbePiece& piece = query.pieces[i];
        where += piece.text + u'?';
        st.params << (piece.kind == QbePieceKind::Number ? text : u'%' + text + u'%');
    }
    st.sql = query.head + where + query.tail;
    return st;
}

const QbeQuery& authorsQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from authors "),
                            QStringLiteral(" where 1 = 1"),
                            {{QStringLiteral(" and pk_authors = "), QbePieceKind::Number},
                             {QStringLiteral(" and author_name like "), QbePieceKind::Contains},
                             {QStringLiteral(" and notes like "), QbePieceKind::Contains}},
                            QStringLiteral(" order by pk_authors")};
    return q;
}

const QbeQuery& subjectsQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from subjects "),
                            QStringLiteral(" where 1 = 1"),
                            {{QStringLiteral(" and pk_subjects = "), QbePieceKind::Number},
                             {QStringLiteral(" and subject like "), QbePieceKind::Contains},
                             {QStringLiteral(" and notes like "), QbePieceKind::Contains}},
                            QString()};
    return q;
}

const QbeQuery& crossIssueDateQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from cross_issue_date "),
                            QStringLiteral(" where 1 = 1 "),
                            {{QStringLiteral(" and volume = "), QbePieceKind::Number},
                             {QStringLiteral(" and issue = "), QbePieceKind::Number},
                             {QStringLiteral(" and year = "), QbePieceKind::Number},
                             {QStringLiteral(" and date like "), QbePieceKind::Contains},
                             {QStringLiteral(" and notes like "), QbePieceKind::Contains}},
                            QStringLiteral(" order by volume, issue ")};
    return q;
}

namespace {

std::vector<QbePiece> vekIdxPieces()
{
    return {{QStringLiteral(" and line = "), QbePieceKind::Number},
            {QStringLiteral(" and volume = "), QbePieceKind::Number},
            {QStringLiteral(" and issue = "), QbePieceKind::Number},
            {QStringLiteral(" and page = "), QbePieceKind::Number},
            {QStringLiteral(" and cod_author = "), QbePieceKind::Number},
            {QStringLiteral(" and cod_subject = "), QbePieceKind::Number},
            {QStringLiteral(" and user_notes like "), QbePieceKind::Contains},
            {QStringLiteral(" and article_title like "), QbePieceKind::Contains},
            {QStringLiteral(" and notes like "), QbePieceKind::Contains}};
}

} // namespace

const QbeQuery& vekIdxQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from vek_idx "), QStringLiteral(" where 1 = 1"),
                            vekIdxPieces(), QString()};
    return q;
}

const QbeQuery& vekIdxCountQuery()
{
    static const QbeQuery q{QStringLiteral("Select count(*) as linhas from vek_idx "),
                            QStringLiteral(" where 1 = 1"), vekIdxPieces(), QString()};
    return q;
}
