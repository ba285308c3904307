#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// The common body of the forms counter's two count dialogs: a red title
/// band, the available count, a count box that takes digits only, an error
/// line and the two buttons. The opener fills in `lblVorhanden` and
/// `txVerschieben` (and may lock the box), shows the dialog through the
/// show-modal seam and reads `Result`. The dialog raises nothing and knows
/// nothing of forms or the server.
class CountDialog : public QDialog {
    Q_OBJECT

public:
    /// The chosen count; 0 until the count is confirmed, and after a cancel.
    qint32 Result() const { return m_result; }

    /// Limits the count box to as many characters as the available count has.
    void applyMaxLength();

    QWidget* Shape1 = nullptr;
    QLabel* Label1[3] = {nullptr, nullptr, nullptr};
    QLabel* lblVorhanden = nullptr;
    QLineEdit* txVerschieben = nullptr;
    QLabel* lblError = nullptr;
    QPushButton* cmdAbbrechen = nullptr;
    QPushButton* cmdOK = nullptr;

public Q_SLOTS:
    void reject() override;

protected:
    /// Where the dialog shows the parts that differ between the two directions.
    struct Design {
        QString title;
        QString availableCaption;
        QRect availableCaptionRect;
        QRect availableRect;
        QString countCaption;
        QRect countCaptionRect;
        QRect countRect;
    };
    CountDialog(const Design& design, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void checkCount();
    void confirm();

    qint32 m_result = 0;
};
