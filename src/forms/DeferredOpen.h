#pragma once
#include <QObject>

#include <vector>

class RecordSet;

// The record sets of a window that are read when the window is first shown instead of at start-up, so that
// the program starts without reading rows that no one looks at yet.
//
// At start-up the window only checks its sets: each statement is compiled on its file, which reads the
// file's schema but no row, so that a missing, damaged or locked file is still reported at start-up by the
// window that needs it. The first showing opens the sets, in the order given. An opening that fails is
// tried again at the next showing; once the sets have been opened (here, or by the window itself, as a
// query does), later showings leave them as the window left them.
class DeferredOpen : public QObject {
    Q_OBJECT
public:
    DeferredOpen(std::vector<RecordSet*> sets, QObject* parent);

    // Raises what opening would raise for the file or for a statement, without reading a row.
    void check() const;
    // Opens the sets unless they were opened before; raises the first failure.
    void openOnce();
    // True once the sets have been opened.
    bool done() const { return m_done; }

private:
    std::vector<RecordSet*> m_sets;
    bool m_done = false;
    bool m_opening = false;
};
