#pragma once

#include "formscounter/CountDialog.h"

/// Asks how many copies to move from the quota to this computer: the
/// available quota count first, the count box below it.
class frmToPC final : public CountDialog {
    Q_OBJECT

public:
    explicit frmToPC(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
