#pragma once

#include "platform/FilePicker.h"
#include "platform/Prompt.h"
#include "platform/ui/ShowModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace fvtest {

/// The program's own message boxes while it lives: each box that opens runs
/// in its real modal loop and is answered with the next button text queued
/// (its default button when none is); its title and text are kept. File
/// pickers stay scripted.
class RealMessageBoxes {
public:
    explicit RealMessageBoxes(platform::FilePicker& picker)
    {
        platform::installQtSeams();
        platform::setFilePicker(&picker);
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answerOpenBox(); });
        m_poll.start();
    }
    ~RealMessageBoxes() { platform::setPrompt(nullptr); }
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

    void press(const QString& button) { m_presses.append(button); }
    QStringList titles;
    QStringList texts;

private:
    void answerOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        titles << box->windowTitle();
        texts << box->text();
        const QString wanted = m_presses.isEmpty() ? QString() : m_presses.takeFirst();
        for (QAbstractButton* b : box->buttons()) {
            if (wanted.isEmpty() ? b == box->defaultButton() : b->text() == wanted) {
                b->click();
                return;
            }
        }
        box->buttons().first()->click();
    }

    QTimer m_poll;
    QStringList m_presses;
};

} // namespace fvtest
