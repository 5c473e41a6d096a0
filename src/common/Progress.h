#pragma once
#include <QtGlobal>

// How long work reports how far it has come. The work calls update() now and then; a false answer asks it
// to stop as soon as it can, leaving nothing half done.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool update(qint64 done, qint64 total) = 0;
};
