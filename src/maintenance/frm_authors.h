#pragma once
#include "forms/QbeForm.h"

// The authors maintenance window: query by example and editing of the table authors.
class Tauthors : public QbeForm {
    Q_OBJECT
public:
    explicit Tauthors(QWidget* parent = nullptr);
};

extern Tauthors* authors;
