#pragma once
#include "forms/QbeForm.h"

// The cross issue/date maintenance window: query by example and editing of the calendar that tells the
// year and date of each issue of each volume. Its key is the pair volume, issue, typed by the user.
class Tcross_issue_date : public QbeForm {
    Q_OBJECT
public:
    explicit Tcross_issue_date(QWidget* parent = nullptr);
};

extern Tcross_issue_date* cross_issue_date;
