#include "query/frm_quick_find.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "db/IndexFile.h"
#include "query/FindResultsModel.h"
#include "query/SearchIndex.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/WaitCursor.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

Tquick_find* quick_find = nullptr;

namespace {

// The pause after the last key before the search runs.
constexpr int typingPause = 300;
constexpr int maxFindLength = 10000;
// Space above and below the text of a grid row, as in the other grids.
constexpr int rowPadding = 6;

// The columns' widths at the design font, Arial 11 points; a larger font widens them in proportion.
const int columnWidths[] = {60, 50, 50, 50, 190, 190, 330};
constexpr int designPointSize = 11;

// Fits the grid's row height and column widths to its font, so that a year or a title still fits.
void fitGridToFont(QTableView& grid)
{
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + rowPadding);
    const int designHeight = QFontMetrics(QFont(QStringLiteral("Arial"), designPointSize)).height();
    const qreal scale = std::max<qreal>(1, qreal(grid.fontMetrics().height()) / designHeight);
    for (int c = 0; c < int(std::size(columnWidths)); ++c)
        grid.setColumnWidth(c, qRound(columnWidths[c] * scale));
}

bool isEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

Tquick_find::Tquick_find(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("quick_find"));
    setWindowTitle(QStringLiteral("Find articles"));
    resize(940, 560);
    m_index = new SearchIndex(this);
    m_results = new FindResultsModel(m_index, this);
    createControls();

    connect(E_find, &QLineEdit::textChanged, this, guard([this] { E_findChange(); }));
    connect(Tmr_find, &QTimer::timeout, this, guard([this] { Tmr_findTimer(); }));
    connect(DBG_find, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { guarded([&] { DBG_findDblClick(index); }); });
    connect(m_index, &SearchIndex::buildProgress, this,
            [this](qint64 done, qint64 total) { showProgress(done, total); });
    connect(m_index, &SearchIndex::buildFinished, this, guard([this] { buildFinished(); }));
    connect(m_index, &SearchIndex::articlesChanged, this, guard([this] { followChanges(); }));
}

void Tquick_find::createControls()
{
    E_find = new QLineEdit(this);
    E_find->setObjectName(QStringLiteral("E_find"));
    // Ten thousand characters stay within SQLite's longest LIKE pattern, which answers until the index is
    // ready, whatever the characters.
    E_find->setMaxLength(maxFindLength);
    E_find->setGeometry(10, 10, 920, 28);
    E_find->setPlaceholderText(
        QStringLiteral("Words of a title, an author, a subject or the notes; numbers"));
    E_find->setToolTip(QStringLiteral("Every word must be found, in any order and any field, whatever its "
                                      "accents. A \"quoted phrase\" must be found as typed. A number also "
                                      "finds the volume, the issue, the year or the line."));
    E_find->installEventFilter(this);

    L_find_count = new QLabel(this);
    L_find_count->setObjectName(QStringLiteral("L_find_count"));
    L_find_count->setGeometry(10, 44, 560, 21);

    PB_find = new QProgressBar(this);
    PB_find->setObjectName(QStringLiteral("PB_find"));
    PB_find->setGeometry(600, 44, 330, 21);
    PB_find->setFormat(QStringLiteral("Preparing the search: %p%"));
    PB_find->setToolTip(QStringLiteral("Until the search is prepared, accents and word starts are not "
                                       "taken into account"));
    PB_find->hide();

    DBG_find = new QTableView(this);
    DBG_find->setObjectName(QStringLiteral("DBG_find"));
    DBG_find->setGeometry(10, 72, 920, 478);
    DBG_find->setModel(m_results);
    DBG_find->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_find->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG_find->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG_find->setTabKeyNavigation(false);
    DBG_find->verticalHeader()->hide();
    // One fixed row height: a grid over a million rows then shows as fast as one over ten.
    DBG_find->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitGridToFont(*DBG_find);
    DBG_find->installEventFilter(this);

    Tmr_find = new QTimer(this);
    Tmr_find->setObjectName(QStringLiteral("Tmr_find"));
    Tmr_find->setSingleShot(true);
    Tmr_find->setInterval(typingPause);
    setTabOrder(E_find, DBG_find);
}

void Tquick_find::FormCreate()
{
    setTitleBarButtons(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A file that cannot be read has been reported by the windows created before; this window says so when
    // it is used, and tries the file again at every search.
    try {
        openIndex(SearchIndex::Build::None);
    } catch (const AppError& e) {
        m_buildNote = e.text();
    }
    showCount();
    // The index is built once the program has started, so that start-up takes no longer.
    QTimer::singleShot(0, m_index, [index = m_index] { index->startBuild(); });
}

void Tquick_find::openIndex(SearchIndex::Build build)
{
    m_buildNote.clear();
    PB_find->setRange(0, 0);
    PB_find->show();
    try {
        m_index->open(indexFilePath(), build);
    } catch (const AppError&) {
        PB_find->hide();
        throw;
    }
}

void Tquick_find::FormShow()
{
    LoadDefaultValues();
    setFormWidth(940);
    setFormHeight(560);
    setFormLeft(half(hostWidth()) - half(formWidth()) + 50);
    setFormTop(hostTop() + 20);
    focusFindLine();
}

void Tquick_find::focusFindLine()
{
    E_find->setFocus();
    E_find->selectAll();
}

void Tquick_find::E_findChange()
{
    Tmr_find->start();
}

void Tquick_find::Tmr_findTimer()
{
    Tmr_find->stop();
    // Until the index is ready, and after another program changed the file, a search can take a while.
    const WaitCursor busy;
    if (!m_index->isOpen())
        openIndex(SearchIndex::Build::Background);
    m_results->setKeys(m_index->search(E_find->text()));
    if (m_results->rowCount() > 0)
        DBG_find->setCurrentIndex(m_results->index(0, 0));
    showCount();
}

void Tquick_find::showCount()
{
    const int n = m_results->rowCount();
    QString text;
    if (!E_find->text().trimmed().isEmpty())
        text = n == 0   ? QStringLiteral("No article matches.")
               : n == 1 ? QStringLiteral("1 article matches.")
                        : QStringLiteral("%1 articles match.").arg(n);
    if (!m_buildNote.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + m_buildNote;
    L_find_count->setText(text);
}

void Tquick_find::showProgress(qint64 done, qint64 total)
{
    // The bar counts in thousands, so that any number of articles fits its range.
    PB_find->setRange(0, int(std::max<qint64>(total / 1000, 1)));
    PB_find->setValue(int(std::min(done, total) / 1000));
}

void Tquick_find::buildFinished()
{
    PB_find->hide();
    const QString error = m_index->buildError();
    if (!error.isEmpty())
        m_buildNote =
            QStringLiteral("The search could not be prepared (%1): accents are not ignored.").arg(error);
    // The rows found so far came from the slower search: search again with the index.
    if (m_index->isReady() && !E_find->text().isEmpty())
        Tmr_findTimer();
    else
        showCount();
}

void Tquick_find::followChanges()
{
    m_index->followChanges();
    if (!isFormVisible() || E_find->text().isEmpty())
        return;
    const int row = DBG_find->currentIndex().row();
    Tmr_findTimer();
    if (row >= 0 && row < m_results->rowCount())
        DBG_find->setCurrentIndex(m_results->index(row, 0));
}

void Tquick_find::ShowChosenArticle()
{
    // Enter typed before the pause ended finds the text first.
    if (Tmr_find->isActive())
        Tmr_findTimer();
    chooseRow(std::max(DBG_find->currentIndex().row(), 0));
}

void Tquick_find::DBG_findDblClick(const QModelIndex& index)
{
    chooseRow(index.row());
}

void Tquick_find::chooseRow(int row)
{
    if (row >= m_results->rowCount())
        return;
    const FoundArticle a = m_results->article(row);
    if (!a.exists) {
        dialogs().information(this, applicationTitle(),
                              QStringLiteral("This article is no longer in the index."));
        return;
    }
    if (a.line.isEmpty()) {
        dialogs().information(this, applicationTitle(),
                              QStringLiteral("This article has no line number, so the query window cannot "
                                             "show it alone."));
        return;
    }
    emit articleChosen(a.line);
}

bool Tquick_find::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == E_find || watched == DBG_find) && isEnter(event)) {
        guarded([this] { ShowChosenArticle(); });
        return true;
    }
    if (watched == E_find && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_results->rowCount() > 0) {
        DBG_find->setFocus();
        return true;
    }
    if (watched == DBG_find && event->type() == QEvent::FontChange)
        fitGridToFont(*DBG_find);
    return VekForm::eventFilter(watched, event);
}
