#pragma once
#include "forms/QbeForm.h"

// The subjects maintenance window: query by example and editing of the table subjects.
class Tsubjects : public QbeForm {
    Q_OBJECT
public:
    explicit Tsubjects(QWidget* parent = nullptr);
};

extern Tsubjects* subjects;
