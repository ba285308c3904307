#pragma once

#include <Qt>

class QDialog;
class QDrag;

namespace platform {

/// Seam for showing a window modally. Production runs the dialog's own loop;
/// tests install a double that inspects or fills the dialog and closes it
/// with a result, so no test waits on a real modal loop.
class ShowModal {
public:
    virtual ~ShowModal() = default;
    /// Shows the dialog modally and returns its result (QDialog::Accepted/Rejected or done()'s code).
    virtual int exec(QDialog& dialog) = 0;
};

/// The installed seam; the dialog's own loop when none is installed.
ShowModal& showModal();

/// Installs a seam (nullptr restores the real one). The caller keeps ownership.
void setShowModal(ShowModal* seam);

/// Shows a dialog modally through the seam.
int execModal(QDialog& dialog);

/// Runs a drag until it is dropped or given up: Qt's own loop for it, as a
/// modal window's. Returns the action the target took (Qt::IgnoreAction when
/// none).
Qt::DropAction execDrag(QDrag& drag, Qt::DropActions supported, Qt::DropAction preferred);

/// Installs the Qt implementations of every seam that shows something
/// (message boxes, file pickers) and keeps modal windows above those that
/// stay on top (ModalStacking.h). The program calls it once at start.
void installQtSeams();

} // namespace platform
