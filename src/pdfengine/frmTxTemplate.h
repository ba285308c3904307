#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QMBPdf;

/// The text-blocks window: named texts the user puts into the form field
/// that last had the focus (field mode) or into the clipboard (clipboard
/// mode), new blocks from that field or from the clipboard (F4), saving,
/// overwriting and deleting blocks. It hides itself when done; the opener
/// deletes it.
class frmTxTemplate : public QDialog {
    Q_OBJECT
public:
    /// `engine` is the main window's engine (null when there is none).
    explicit frmTxTemplate(QMBPdf* engine, QWidget* parent = nullptr);
    ~frmTxTemplate() override;

    /// Sets the buttons for the current state and mode.
    void ResetButtons();
    /// What the window does each time it becomes active: lists the blocks
    /// again and sets captions for the mode; a typed name and text, and the
    /// chosen block, stay as the user left them.
    void Form_Activate();

    QComboBox* coTxBausteine;
    QPlainTextEdit* txBaustein;
    QRadioButton* optBausteine[2];
    QPushButton* coZW;
    QPushButton* coOverwrite;
    QPushButton* cmdInsertNew;
    QPushButton* cmdAdd;
    QPushButton* coDelete;
    QPushButton* cmdClose;
    QPushButton* cmdHelpBaustein;

    /// "Schließen", the close box and Escape: a typed block that is not
    /// saved is first offered for saving, as the form offers its entries;
    /// "Abbrechen" keeps the window open.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QString lastFieldName() const;
    bool fieldMode() const;
    qint32 currentFormId() const;
    void list(qint32 formId, qint32 issuer);
    void nameEdited(const QString& text);
    /// Enables the save, delete, insert and overwrite commands exactly where
    /// they can act on the name and text the window shows.
    void updateCommands();
    /// The list's entry of the name the name field shows; -1 for a name not listed.
    int namedEntry() const;
    /// The user's choice of a name in the list: asks first when the shown block's typed text would be lost.
    void nameSelected(int index);
    /// Puts `name` back into the name field, with its entry in the list chosen when it has one.
    void showName(const QString& name);
    /// Shows the block of the list's entry `index`.
    void showBlock(int index);
    void textEdited();
    void saveClicked();
    /// What became of the shown block: not kept (it has no name), kept in
    /// the file, or kept in this run's list only (the file's write failed
    /// and its box said why).
    enum class BlockSaved { NoName,
                            Saved,
                            NotWritten };
    BlockSaved saveCurrentBlock();
    /// A text typed into the window that differs from the stored block of
    /// the typed name (or whose name is not stored).
    bool hasUnsavedBlock() const;
    void deleteClicked();
    void insertClicked();
    void overwriteClicked();
    void newBlock();
    /// The user's choice of list: asks first when a typed block would be lost.
    void optionChosen(int option);
    void showOption(int option);
    /// Offers a typed block that is not saved for saving before it is lost
    /// `losing` ("beim Schließen"); false when the user keeps it in the window.
    bool settleUnsavedBlock(const QString& losing);
    void help();
    QString blockText() const;
    void setPicture(QPushButton* button, int picture);

    QMBPdf* m_engine;
    bool m_filling = false;
    /// The option whose blocks the list shows.
    int m_listedOption = 0;
    /// The name of the block whose text the box shows: what the name field showed before the user
    /// chose another entry of the list.
    QString m_shownName;
};
