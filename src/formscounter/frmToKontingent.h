#pragma once

#include "formscounter/CountDialog.h"

/// Asks how many copies to move from this computer into the quota: the
/// count box first, the available PC count below it.
class frmToKontingent final : public CountDialog {
    Q_OBJECT

public:
    explicit frmToKontingent(QWidget* parent = nullptr);
};
