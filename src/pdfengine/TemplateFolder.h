#pragma once

#include <QString>
#include <QStringList>

/// Where templates live and what their container header says, shared by the
/// template windows and the main window's template commands.
namespace TemplateFolder {

/// Configuration item 52, else "<data folder>/Formulare/Tpl".
QString path();
/// The file of the template named `name`: folder, "/", name, ".fvt".
QString fileOf(const QString& name);
/// Full paths of every "*.fvt" file of the folder, in name order.
QStringList templates();

/// Whether the folder holds a template, for a caller that asks often (each
/// time the commands are decided): the folder is looked at again only when
/// its entries changed since the last answer (its times of change), and then
/// only until the first template and at most 2,000 entries; a folder filled
/// beyond that counts as holding one.
class Presence {
public:
    bool any();

private:
    struct Seen {
        QString folder;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedS = 0;
        qint64 modifiedNs = 0;
        qint64 changedS = 0;
        qint64 changedNs = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen m_seen;
    bool m_known = false;
    bool m_any = false;
};

/// The numbers of a template's container header "Template001|form|version|publisher",
/// each the leading number of its field (0 when there is none).
struct Header {
    qint32 formId = 0;
    qint32 version = 0;
    qint32 publisher = 0;
};
Header readHeader(const QString& templateFile);

/// Whether a name can become a template file: not blank after trimming and
/// free of "/", "\" and control characters.
bool isValidName(const QString& name);

/// A help address of configuration item `item` with "/_/" replaced by
/// "/<issuer>/"; empty when the item is not set.
QString helpAddress(int item);

} // namespace TemplateFolder
