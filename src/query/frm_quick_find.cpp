/*
 * Runs searches over the article index from one input line and shows the found articles in a grid,
 * with the chosen one written out in a pane below. A change of text restarts a short timer; its
 * timeout asks the SearchIndex for a search and keeps the ticket in m_wanted, and the answer
 * arrives later by signal and is dropped unless its ticket is still the awaited one. The grid's
 * model holds only keys in answer order, so an article's text is fetched by key when it is shown,
 * edited, exported or copied. The status label is derived by showCount() from the awaited ticket,
 * the note and the row count, so code that changes one of them calls it afterwards.
 */
#include "query/frm_quick_find.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "common/IniFile.h"
#include "db/IndexFile.h"
#include "forms/FontSettings.h"
#include "forms/GridExport.h"
#include "query/FindQuery.h"
#include "query/FindResultsModel.h"
#include "query/SearchIndex.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

Tquick_find* quick_find = nullptr;

namespace {

// The pause after the last key before the search runs.
constexpr int typingPause = 250;
constexpr int maxFindLength = 10000;
// Space above and below the text of a grid row, as in the other grids.
constexpr int rowPadding = 6;
// The searches the line remembers, in the settings file's section of this window.
constexpr int rememberedSearches = 20;
const QString historySection = QStringLiteral("Find");
// Slots are numbered from 1 with the newest search first, so Search1 is the top of the drop-down
// and Search20 the oldest kept.
const QString historyKey = QStringLiteral("Search%1");

// The columns' widths at the design font, Arial 11 points; a larger font widens them in proportion. The
// title (column 6) takes what the others leave.
const int columnWidths[] = {55, 45, 45, 45, 130, 110, 0, 110, 90};
// The 0 at this position in columnWidths is never used as a width, because fitColumns() skips the
// column and lets it stretch.
constexpr int titleColumn = 6;
// When the other columns leave less than this for the title, fitColumns() allows the sideways
// scroll bar.
constexpr int minTitleWidth = 120;
constexpr int headerMargin = 8;
constexpr int designPointSize = 11;

const QString preparing = QStringLiteral("Preparing the search…");

bool isEnter(const QEvent* event)
{
    // The type is tested first, because the cast below is valid only for key events. Key_Return is
    // the main key and Key_Enter the one on the number pad.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The text with every run of letters and digits that a search word matches marked, as HTML.
QString highlighted(const QString& text, const std::vector<FindHighlight>& words)
{
    // Folding a run may give several words, and one match marks the whole run. For the folded run
    // "history", the search word "hist" matches when it is a prefix and does not when it is a
    // whole word.
    auto matches = [&words](const QString& run) {
        for (const QString& w : foldedWords(foldText(run)))
            for (const FindHighlight& h : words)
                if (h.prefix ? w.startsWith(h.word) : w == h.word)
                    return true;
        return false;
    };
    // Combining marks and surrogate halves belong to a run, so an accent stays with its letter and
    // a character of two code units is not cut in half by a tag.
    auto inRun = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSurrogate(); };
    QString html;
    qsizetype i = 0;
    // The text is cut into alternating pieces, so "Vek, 12" gives "Vek", ", " and "12". The
    // character at i always agrees with its own run value, so every pass takes at least one
    // character and the loop ends.
    while (i < text.size()) {
        qsizetype end = i;
        const bool run = inRun(text[i]);
        while (end < text.size() && inRun(text[end]) == run)
            ++end;
        const QString piece = text.mid(i, end - i);
        // Each piece is escaped on its own before the markup goes round it, so a "<" in an article
        // shows as a character and is not read as a tag.
        if (run && matches(piece))
            html += QStringLiteral("<span style=\"background-color:#ffe066\"><b>%1</b></span>")
                        .arg(piece.toHtmlEscaped());
        else
            html += piece.toHtmlEscaped();
        i = end;
    }
    return html;
}

} // namespace

Tquick_find::Tquick_find(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("quick_find"));
    setWindowTitle(QStringLiteral("Find articles"));
    resize(940, 560);
    // The index comes first because the model is built on it, and the model before
    // createControls(), which gives it to the grid and reads its column titles.
    m_index = new SearchIndex(this);
    m_results = new FindResultsModel(m_index, this);
    createControls();

    // textChanged also fires when the program sets the text, not just on typing; this is why
    // rememberSearch() blocks the line's signals while it rearranges the list.
    connect(E_find, &QLineEdit::textChanged, this, guard([this] { E_findChange(); }));
    // A search chosen from the drop-down runs at once (the line also says "activated" when it loses the
    // focus, with the text already searched).
    connect(CB_find, &QComboBox::activated, this, guard([this] {
                if (E_find->text() != m_searchedText)
                    Tmr_findTimer();
            }));
    connect(Tmr_find, &QTimer::timeout, this, guard([this] { Tmr_findTimer(); }));
    connect(DBG_find, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { guarded([&] { DBG_findDblClick(index); }); });
    connect(Btn_find_edit, &QPushButton::clicked, this, guard([this] { Btn_find_editClick(); }));
    connect(Btn_find_close, &QPushButton::clicked, this, guard([this] { Btn_find_closeClick(); }));
    // Escape closes the window from any of its controls (an open drop-down takes it first).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, guard([this] { Btn_find_closeClick(); }));
    connect(m_index, &SearchIndex::buildProgress, this,
            [this](qint64 done, qint64 total) { showProgress(done, total); });
    connect(m_index, &SearchIndex::buildFinished, this, guard([this] { buildFinished(); }));
    // Changed articles may alter the answer on show, so the search is repeated, but only while the
    // window is visible and the grid answers a text that is not empty.
    connect(m_index, &SearchIndex::articlesChanged, this, guard([this] {
                if (isFormVisible() && !m_searchedText.isEmpty())
                    Tmr_findTimer();
            }));
    connect(m_index, &SearchIndex::searched, this,
            [this](quint64 ticket, const FindAnswer& answer) { guarded([&] { searched(ticket, answer); }); });
}

void Tquick_find::createControls()
{
    CB_find = new QComboBox(this);
    CB_find->setObjectName(QStringLiteral("CB_find"));
    CB_find->setEditable(true);
    // Without this, Enter would add the typed text to the list by itself. The list is kept by
    // loadHistory() and rememberSearch(), which hold its order and its limit.
    CB_find->setInsertPolicy(QComboBox::NoInsert);
    CB_find->setMaxCount(rememberedSearches);
    CB_find->setGeometry(10, 10, 920, 28);
    // The box has a line edit only once it is editable, so this must follow setEditable(true).
    E_find = CB_find->lineEdit();
    E_find->setObjectName(QStringLiteral("E_find"));
    E_find->setMaxLength(maxFindLength);
    E_find->setPlaceholderText(
        QStringLiteral("Words of a title, an author, a subject or the notes; numbers"));
    CB_find->setToolTip(QStringLiteral(
        "Every word is found at the start of a word, in any order and any field, whatever its case and "
        "accents. \"quoted words\" are found whole, as a phrase.\n-word leaves out the articles holding it; "
        "OR between two words finds either.\nauthor:, subject:, title: and notes: look in one field; "
        "year:1923, year:1910-1919, year:1910s, year:>1950, vol:12 and issue:5 limit the issue.\n"
        "A number also finds the volume, the issue, the year or the line. The arrow shows the last "
        "searches."));
    // Keys reach the line through the box that holds it.
    CB_find->installEventFilter(this);
    E_find->installEventFilter(this);

    L_find_count = new QLabel(this);
    L_find_count->setObjectName(QStringLiteral("L_find_count"));
    L_find_count->setGeometry(10, 44, 580, 21);

    PB_find = new QProgressBar(this);
    PB_find->setObjectName(QStringLiteral("PB_find"));
    PB_find->setGeometry(600, 44, 330, 21);
    PB_find->setFormat(QStringLiteral("Preparing the search: %p%"));
    PB_find->hide();

    DBG_find = new QTableView(this);
    DBG_find->setObjectName(QStringLiteral("DBG_find"));
    DBG_find->setGeometry(10, 72, 920, 262);
    DBG_find->setModel(m_results);
    DBG_find->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_find->setSelectionMode(QAbstractItemView::ExtendedSelection); // rows are copied together
    DBG_find->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG_find->setTabKeyNavigation(false);
    DBG_find->setWordWrap(false);
    DBG_find->verticalHeader()->hide();
    // One fixed row height: a grid over a million rows then shows as fast as one over ten.
    DBG_find->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitColumns();
    // A click on a column title sorts by that column; a second click reverses.
    DBG_find->horizontalHeader()->setSectionsClickable(true);
    DBG_find->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 shows no arrow until a title is clicked. It is set before the signal is connected,
    // so this call does not start a sort.
    DBG_find->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(DBG_find->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { guarded([&] { sortBy(column, order); }); });
    DBG_find->installEventFilter(this);

    M_find_article = new QTextEdit(this);
    M_find_article->setObjectName(QStringLiteral("M_find_article"));
    M_find_article->setGeometry(10, 342, 920, 168);
    M_find_article->setReadOnly(true);
    M_find_article->setPlaceholderText(
        QStringLiteral("Enter or a double click shows the chosen article here."));

    Btn_find_edit = new QPushButton(QStringLiteral("&Edit in the index entry window"), this);
    Btn_find_edit->setObjectName(QStringLiteral("Btn_find_edit"));
    Btn_find_edit->setGeometry(10, 520, 280, 30);
    Btn_find_edit->setEnabled(false);
    Btn_find_close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_find_close->setObjectName(QStringLiteral("Btn_find_close"));
    Btn_find_close->setGeometry(830, 520, 100, 30);

    // The same Export and Copy as the query window's grid; Ctrl+C copies the chosen rows.
    PM_find = new QMenu(DBG_find);
    PM_find->setObjectName(QStringLiteral("PM_find"));
    MI_find_export = PM_find->addAction(QStringLiteral("&Export results..."));
    MI_find_export->setObjectName(QStringLiteral("MI_find_export"));
    MI_find_copy = PM_find->addAction(QStringLiteral("&Copy rows"));
    MI_find_copy->setObjectName(QStringLiteral("MI_find_copy"));
    DBG_find->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in the viewport's coordinates, not the grid's, so it is the viewport that
    // maps it to the screen; otherwise the menu would be off by the header's height.
    connect(DBG_find, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PM_find->popup(DBG_find->viewport()->mapToGlobal(at)); });
    connect(MI_find_export, &QAction::triggered, this, guard([this] { MI_find_exportClick(); }));
    connect(MI_find_copy, &QAction::triggered, this, guard([this] { MI_find_copyClick(); }));
    copyOnCopyKey(DBG_find, [this] { guarded([this] { MI_find_copyClick(); }); });

    Tmr_find = new QTimer(this);
    Tmr_find->setObjectName(QStringLiteral("Tmr_find"));
    Tmr_find->setSingleShot(true);
    Tmr_find->setInterval(typingPause);
    setTabOrder(CB_find, DBG_find);
    setTabOrder(DBG_find, M_find_article);
    setTabOrder(M_find_article, Btn_find_edit);
    setTabOrder(Btn_find_edit, Btn_find_close);
}

// Sizes rows and columns from the grid's present font. It needs the model for the titles and a
// settled grid width for the scroll bar, so it runs at creation, at each show and after a font
// change.
void Tquick_find::fitColumns()
{
    QTableView& grid = *DBG_find;
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + rowPadding);
    const int designHeight = QFontMetrics(QFont(QStringLiteral("Arial"), designPointSize)).height();
    // If the design font is 17 pixels high and the grid's 34, the scale is 2 and a 55 pixel column
    // becomes 110. A smaller font keeps the design widths, as the scale never falls below 1.
    const qreal scale = std::max<qreal>(1, qreal(grid.fontMetrics().height()) / designHeight);
    QHeaderView* header = grid.horizontalHeader();
    header->setMinimumSectionSize(20);
    for (int c = 0; c < int(std::size(columnWidths)); ++c) {
        if (c == titleColumn)
            continue;
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // Never narrower than its title, with the header's margins.
        const QString title = grid.model()->headerData(c, Qt::Horizontal).toString();
        const int titleWidth = header->fontMetrics().horizontalAdvance(title) + 2 * headerMargin;
        grid.setColumnWidth(c, std::max(qRound(columnWidths[c] * scale), titleWidth));
    }
    // The title takes the width left, so the columns fill the grid without a sideways scroll bar.
    header->setSectionResizeMode(titleColumn, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    // At scale 1, with no title wider than its column, the others add up to 630. A viewport 900
    // wide then leaves 270 for the title, so the scroll bar is switched off; one 700 wide leaves
    // 70, less than 120, and it may appear.
    int others = 0;
    for (int c = 0; c < int(std::size(columnWidths)); ++c)
        if (c != titleColumn)
            others += grid.columnWidth(c);
    grid.setHorizontalScrollBarPolicy(
        grid.viewport()->width() - others >= minTitleWidth ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void Tquick_find::FormCreate()
{
    setTitleBarButtons(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A file that cannot be read has been reported by the windows created before; this window says so when
    // it is used, and tries the file again at every search.
    try {
        openIndex(SearchIndex::Build::OnFirstSearch);
    } catch (const AppError& e) {
        // openIndex() has emptied the note before throwing, so the reason is stored here and
        // showCount() below puts it in the label. The window is created all the same.
        m_note = e.text();
    }
    loadHistory();
    showCount();
    // The index is built once the program has started, so that start-up takes no longer.
    QTimer::singleShot(0, m_index, [index = m_index] { index->startBuild(); });
}

void Tquick_find::openIndex(SearchIndex::Build build)
{
    m_note.clear();
    // A range of 0 to 0 makes the bar a busy indicator, until showProgress() gives it a real
    // range.
    PB_find->setRange(0, 0);
    PB_find->show();
    try {
        m_index->open(indexFilePath(), build);
    } catch (const AppError&) {
        // No build will come to hide the bar after a failed open, so it is hidden here. The
        // exception goes on to the caller: FormCreate() turns it into a note, while
        // Tmr_findTimer() lets it through and asks for no search.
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
    // The columns are fitted after the form has its size, because the choice of scroll bar depends
    // on the viewport's width.
    fitColumns();
    focusFindLine();
}

void Tquick_find::focusFindLine()
{
    E_find->setFocus();
    E_find->selectAll();
}

void Tquick_find::E_findChange()
{
    // Starting a running timer begins its interval again: keys at 0, 100 and 200 ms lead to a
    // single search at 450 ms.
    Tmr_find->start();
}

void Tquick_find::Tmr_findTimer()
{
    // This is also called directly by a sort, by Enter and by the drop-down. Stopping the timer
    // keeps a pending timeout from asking for the same search a second time.
    Tmr_find->stop();
    if (!m_index->isOpen())
        openIndex(SearchIndex::Build::Background);
    // The new ticket replaces the one awaited before, so an answer to an earlier request is
    // ignored when it arrives.
    m_wanted = m_index->requestSearch(E_find->text(), m_sort);
    showCount();
}

void Tquick_find::sortBy(int column, Qt::SortOrder order)
{
    // The order is kept even when there is nothing to search yet, and the next request takes it
    // along.
    m_sort = {column, order == Qt::DescendingOrder};
    // The same search again, answered in the new order; the chosen article stays chosen.
    if (!m_searchedText.isEmpty() || Tmr_find->isActive())
        Tmr_findTimer();
}

void Tquick_find::searched(quint64 ticket, const FindAnswer& answer)
{
    if (ticket != m_wanted)
        return; // a later search was asked for
    // Zero stands for no search awaited; isSearching() and showCount() both rely on it.
    m_wanted = 0;
    m_note.clear();
    if (!answer.error.isEmpty()) {
        m_note =
            QStringLiteral("The search could not be prepared (%1). It is tried again at the next search: "
                           "wait a moment and search again.")
                .arg(answer.error);
        PB_find->hide();
    }
    // The key is read before the list is replaced, because afterwards the same row number may
    // belong to another article.
    const qint64 current = m_results->keyAt(DBG_find->currentIndex().row());
    m_results->setKeys(answer.keys);
    m_searchedText = E_find->text();
    // The article chosen stays chosen when it is still found.
    const int row = std::max(m_results->rowOf(current), 0);
    if (m_results->rowCount() > 0)
        DBG_find->setCurrentIndex(m_results->index(row, 0));
    showCount();
    // The flag is read and cleared in one step, so one Enter opens one article and later answers
    // leave the pane alone. With no rows, row 0 is passed and chooseRow() turns it down.
    if (std::exchange(m_showWhenAnswered, false))
        chooseRow(std::max(DBG_find->currentIndex().row(), 0));
}

// An awaited search goes before a note and a note before the count. With none of them the label is
// emptied, as when the line holds only spaces.
void Tquick_find::showCount()
{
    QString text;
    if (m_wanted != 0) {
        if (m_index->isReady())
            return; // the answer comes at once: the former count stays until then
        text = preparing;
    } else if (!m_note.isEmpty()) {
        text = m_note;
    } else if (!m_searchedText.trimmed().isEmpty()) {
        const int n = m_results->rowCount();
        text = n == 0   ? QStringLiteral("No article matches.")
               : n == 1 ? QStringLiteral("1 article matches.")
                        : QStringLiteral("%1 articles match.").arg(n);
    }
    L_find_count->setText(text);
}

// With 500,000 of 1,250,000 done, the bar stands at 500 of 1250, or 40%. A total under 1000 still
// gets a range of 1, since 0 to 0 would turn it back into a busy indicator, and min() keeps the
// value inside the range.
void Tquick_find::showProgress(qint64 done, qint64 total)
{
    // The bar counts in thousands, so that any number of articles fits its range.
    PB_find->show();
    PB_find->setRange(0, int(std::max<qint64>(total / 1000, 1)));
    PB_find->setValue(int(std::min(done, total) / 1000));
}

void Tquick_find::buildFinished()
{
    PB_find->hide();
    const QString error = m_index->buildError();
    if (!error.isEmpty())
        m_note = QStringLiteral("The search could not be prepared (%1). It is tried again at the next "
                                "search: wait a moment and search again.")
                     .arg(error);
    showCount();
}

void Tquick_find::ShowChosenArticle()
{
    // Enter typed before the answer came shows the article once it has come.
    if (Tmr_find->isActive())
        Tmr_findTimer();
    // When the line still holds the text the grid answers, as after a change of order, the present
    // rows serve and the article is shown at once. Otherwise searched() finishes the job.
    if (isSearching() && E_find->text() != m_searchedText) {
        m_showWhenAnswered = true;
        return;
    }
    chooseRow(std::max(DBG_find->currentIndex().row(), 0));
}

void Tquick_find::DBG_findDblClick(const QModelIndex& index)
{
    chooseRow(index.row());
}

void Tquick_find::chooseRow(int row)
{
    // A search enters the history when it is used, not at each pause in typing, so half-typed
    // words stay out. This comes before the row test, so a search that found nothing is remembered
    // too.
    rememberSearch(m_searchedText);
    if (row < 0 || row >= m_results->rowCount())
        return;
    const FoundArticle a = m_index->article(m_results->keyAt(row));
    // The grid keeps keys only, so the article may have been deleted since the search that listed
    // it.
    if (!a.exists) {
        dialogs().information(this, applicationTitle(),
                              QStringLiteral("This article is no longer in the index."));
        return;
    }
    showArticle(a);
}

void Tquick_find::showArticle(const FoundArticle& a)
{
    // The words marked are those of the answered search, not of a text that is being typed
    // meanwhile.
    const std::vector<FindHighlight> words = highlightWords(parseFindText(m_searchedText));
    auto part = [&](const char* label, const QString& value) {
        // Both values go into one arg() call, so a "%2" in an article's text is not taken for a
        // placeholder.
        return QStringLiteral("<b>%1</b> %2").arg(QLatin1String(label), highlighted(value, words));
    };
    QStringList numbers = {part("Volume", a.volume), part("Issue", a.issue), part("Year", a.year),
                           part("Month", a.month),   part("Page", a.page),   part("Line", a.line)};
    QStringList lines = {numbers.join(QStringLiteral(" &nbsp; ")),
                         part("Author(s):", a.author),
                         part("Subject:", a.subject),
                         part("Article title:", a.title),
                         part("Notes:", a.notes),
                         part("User notes:", a.userNotes)};
    M_find_article->setHtml(lines.join(QStringLiteral("<br>")));
    // The key is kept instead of the row, so the Edit button still means the article in the pane
    // after a new search has refilled the grid.
    m_shownKey = a.key;
    Btn_find_edit->setEnabled(true);
}

void Tquick_find::Btn_find_editClick()
{
    // Key 0 alone does not mean an empty pane: the button is enabled by the first article shown,
    // so both must say that nothing has been shown.
    if (m_shownKey == 0 && !Btn_find_edit->isEnabled())
        return;
    const FoundArticle a = m_index->article(m_shownKey);
    if (!a.exists) {
        dialogs().information(this, applicationTitle(),
                              QStringLiteral("This article is no longer in the index."));
        return;
    }
    emit editArticle(m_shownKey);
}

void Tquick_find::Btn_find_closeClick()
{
    // Here the text in the line is remembered as it stands, even if its search has not run yet.
    rememberSearch(E_find->text());
    hideForm();
}

void Tquick_find::MI_find_exportClick()
{
    if (!m_index->isOpen())
        return;
    exportRows(this, FindRows(m_index->reader(), m_results->keys()));
}

void Tquick_find::MI_find_copyClick()
{
    if (!m_index->isOpen() || m_results->rowCount() == 0)
        return;
    copyRows(FindRows(m_index->reader(), m_results->keys()), chosenRows(*DBG_find));
}

void Tquick_find::loadHistory()
{
    const QString path = settingsFilePath();
    if (!QFileInfo(path).isFile())
        return;
    try {
        const IniFile ini(path);
        for (int i = 1; i <= rememberedSearches; ++i) {
            const QString text = ini.value(historySection, historyKey.arg(i));
            // Empty slots are skipped, so gaps in the file close up in the list.
            if (!text.isEmpty())
                CB_find->addItem(text);
        }
    } catch (const AppError&) {
        // A settings file that cannot be read is told by the font's reading; the line starts empty.
    }
    // The first item added to an empty box becomes current and fills the line; -1 leaves the line
    // empty again.
    CB_find->setCurrentIndex(-1);
}

void Tquick_find::rememberSearch(const QString& typed)
{
    // Spaces at the ends go and inner runs become one, so "  old   maps " and "old maps" are a
    // single entry.
    QString text = typed.simplified();
    if (text.isEmpty())
        return;
    // Changing the list and its current item also changes the line, so its text is saved here and
    // put back below. The blocker keeps textChanged quiet meanwhile, or the restored text would
    // start a search.
    const QString shown = E_find->text();
    const int at = CB_find->findText(text);
    // The text is already the newest entry, so neither the list nor the file needs a change.
    if (at == 0)
        return;
    {
        const QSignalBlocker quiet(E_find);
        if (at > 0)
            CB_find->removeItem(at);
        CB_find->insertItem(0, text);
        while (CB_find->count() > rememberedSearches)
            CB_find->removeItem(CB_find->count() - 1);
        CB_find->setCurrentIndex(-1);
        E_find->setText(shown);
    }
    // The searches are kept in the settings file that the font command writes; without one they last as
    // long as the program.
    const QString path = settingsFilePath();
    if (!QFileInfo(path).isFile())
        return;
    try {
        IniFile ini(path);
        // Every slot is written, the unused ones empty: with 3 searches, Search4 to Search20 are
        // blanked, so no older entry comes back at the next start.
        for (int i = 0; i < rememberedSearches; ++i)
            ini.setValue(historySection, historyKey.arg(i + 1),
                         i < CB_find->count() ? CB_find->itemText(i) : QString());
        ini.save();
    } catch (const AppError& e) {
        m_note = QStringLiteral("The last searches could not be kept: %1").arg(e.text());
        showCount();
    }
}

bool Tquick_find::eventFilter(QObject* watched, QEvent* event)
{
    const bool line = watched == E_find || watched == CB_find;
    if ((line || watched == DBG_find) && isEnter(event)) {
        guarded([this] { ShowChosenArticle(); });
        // Returning true keeps Enter from the widget itself, which would otherwise act on it as
        // well.
        return true;
    }
    // Down moves from the line into the results. Alt+Down is left to the box, which opens its list
    // with it, and so is a plain Down when there are no rows to go to.
    if (line && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier) && m_results->rowCount() > 0) {
        DBG_find->setFocus();
        return true;
    }
    // A new font changes the row height and the column widths. The event is still passed on, so
    // the grid handles it as usual.
    if (watched == DBG_find && event->type() == QEvent::FontChange)
        fitColumns();
    return VekForm::eventFilter(watched, event);
}
