/*
 * Keeps a registry-like tree of keys and typed, named values as one JSON file per root key in the
 * configuration folder. Each file's parsed tree is cached for the run. It is parsed again only
 * when the file's size, time, inode or device changed. Reads go through treeOf. Every change goes
 * through modify, which applies it to a copy, writes the whole file, and hands the copy to the
 * cache only after the write succeeded. Key and value names compare without regard to case.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace platform::RegistryStore {
namespace {

// A settings file far beyond anything the program writes is not read at all.
constexpr qint64 kMaxRegistryFileSize = 64 * 1024 * 1024;
// Written into each file and required on reading, as is kFormatVersion. A file where either
// differs reads as damaged.
const QString kFormat = QStringLiteral("Ferrovant registry");
constexpr int kFormatVersion = 1;

// Values keep their insertion order. A tree read from a file has no two values or subkeys whose
// names differ only in case.
struct Node {
    QString name;
    std::vector<std::pair<QString, Value>> values;
    std::vector<Node> keys;
};

// A missing file has the default stamp, the same as a new cache entry's, so a missing file is
// never opened.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStamp&) const = default;
};

struct CachedTree {
    FileStamp stamp;
    Node root;
    bool unreadable = false; // the file exists but could not be read or parsed
};

// The trees the run read, by file.
struct RegistryCache {
    QHash<QString, CachedTree> trees;
};

QHash<QString, CachedTree>& cache()
{
    return runObject<RegistryCache>().trees;
}

FileStamp stampOf(const QString& path)
{
    FileStamp s;
    struct stat st {};
    // Any stat failure counts as a missing file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

bool sameRegistryName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList splitPath(const QString& keyPath)
{
    // Empty parts are dropped: "\A\\B\" gives A and B. An empty path gives no parts, which find()
    // takes as the root.
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

Node* child(Node& node, const QString& name)
{
    // Returns the first subkey whose name matches in any case.
    for (Node& k : node.keys) {
        if (sameRegistryName(k.name, name))
            return &k;
    }
    return nullptr;
}

Node* find(Node& root, const QString& keyPath)
{
    Node* node = &root;
    for (const QString& part : splitPath(keyPath)) {
        node = child(*node, part);
        if (!node)
            return nullptr;
    }
    return node;
}

// --- the file format: JSON, texts readable, everything else in base64 --------

bool isUtf8RoundTrip(const QByteArray& data)
{
    // Bytes that are not valid UTF-8 decode to replacement characters and fail this test.
    return QString::fromUtf8(data).toUtf8() == data;
}

QJsonObject valueToJson(const QString& name, const Value& v)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("type"), int(v.type));
    const bool textual = isUtf8RoundTrip(v.data);
    // The first fitting form wins. REG_SZ text goes in as text, REG_DWORD only with exactly 4
    // bytes, and REG_MULTI_SZ as strings split at NUL. Anything else, for example a 3-byte
    // REG_DWORD, goes in as base64.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && textual) {
        o.insert(QStringLiteral("text"), v.text());
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        o.insert(QStringLiteral("dword"), qint64(v.dword()));
    } else if (v.type == REG_MULTI_SZ && textual) {
        QJsonArray strings;
        for (const QString& s : v.text().split(QChar(0)))
            strings.append(s);
        o.insert(QStringLiteral("strings"), strings);
    } else {
        o.insert(QStringLiteral("base64"), QString::fromLatin1(v.data.toBase64()));
    }
    return o;
}

QJsonObject nodeToJson(const Node& node)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), node.name);
    QJsonArray values;
    for (const auto& [name, value] : node.values)
        values.append(valueToJson(name, value));
    o.insert(QStringLiteral("values"), values);
    QJsonArray keys;
    for (const Node& k : node.keys)
        keys.append(nodeToJson(k));
    o.insert(QStringLiteral("keys"), keys);
    return o;
}

bool valueFromJson(const QJsonValue& json, QString& name, Value& v)
{
    if (!json.isObject())
        return false;
    const QJsonObject o = json.toObject();
    const QJsonValue n = o.value(QStringLiteral("name"));
    const QJsonValue t = o.value(QStringLiteral("type"));
    if (!n.isString() || !t.isDouble())
        return false;
    const double type = t.toDouble();
    // The type must be a whole number from 0 to 0x7fffffff; a fraction or a negative number
    // refuses the value.
    if (type < 0 || type > 0x7fffffff || type != double(qint64(type)))
        return false;
    name = n.toString();
    v.type = Type(int(type));
    // The payload fields are tried in the order text, dword, strings, base64. The first one
    // present decides, and the others are ignored.
    if (o.contains(QStringLiteral("text"))) {
        const QJsonValue text = o.value(QStringLiteral("text"));
        if (!text.isString())
            return false;
        v.data = text.toString().toUtf8();
    } else if (o.contains(QStringLiteral("dword"))) {
        const QJsonValue d = o.value(QStringLiteral("dword"));
        const double number = d.toDouble(-1);
        if (!d.isDouble() || number < 0 || number > 4294967295.0 || number != double(qint64(number)))
            return false;
        v.data = Value::fromDword(quint32(qint64(number))).data;
    } else if (o.contains(QStringLiteral("strings"))) {
        const QJsonValue s = o.value(QStringLiteral("strings"));
        if (!s.isArray())
            return false;
        QStringList parts;
        for (const QJsonValue& part : s.toArray()) {
            if (!part.isString())
                return false;
            parts.append(part.toString());
        }
        v.data = parts.join(QChar(0)).toUtf8();
    } else if (o.contains(QStringLiteral("base64"))) {
        const QJsonValue b = o.value(QStringLiteral("base64"));
        if (!b.isString())
            return false;
        auto decoded = QByteArray::fromBase64Encoding(b.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // Any character outside the base64 alphabet refuses the value instead of being skipped.
        if (!decoded)
            return false;
        v.data = *decoded;
    } else {
        return false;
    }
    return true;
}

bool nodeFromJson(const QJsonValue& json, Node& node)
{
    if (!json.isObject())
        return false;
    const QJsonObject o = json.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue values = o.value(QStringLiteral("values"));
    const QJsonValue keys = o.value(QStringLiteral("keys"));
    if (!name.isString() || !values.isArray() || !keys.isArray())
        return false;
    node.name = name.toString();
    // Each of these refuses the whole tree, and the file then reads as damaged: one bad value, a
    // value name repeated in any case, or a subkey that is bad, nameless, holds a backslash or
    // repeats a sibling's name.
    for (const QJsonValue& jv : values.toArray()) {
        QString valueName;
        Value v;
        if (!valueFromJson(jv, valueName, v))
            return false;
        const bool duplicate = std::any_of(node.values.begin(), node.values.end(),
            [&](const auto& nv) { return sameRegistryName(nv.first, valueName); });
        if (duplicate)
            return false;
        node.values.emplace_back(valueName, v);
    }
    for (const QJsonValue& jk : keys.toArray()) {
        Node k;
        if (!nodeFromJson(jk, k) || k.name.isEmpty() || k.name.contains(QLatin1Char('\\'))
            || child(node, k.name))
            return false;
        node.keys.push_back(std::move(k));
    }
    return true;
}

bool parseTree(const QByteArray& bytes, Node& root)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat
        || o.value(QStringLiteral("version")).toInt() != kFormatVersion)
        return false;
    Node parsed;
    if (!nodeFromJson(o.value(QStringLiteral("root")), parsed))
        return false;
    // Whatever name the file gives its root is dropped; the root is nameless.
    parsed.name.clear();
    // root is replaced only after the whole tree parsed.
    root = std::move(parsed);
    return true;
}

// The tree of a file as it is on disk now, read again only when the file changed.
CachedTree& treeOf(const QString& path)
{
    // The [] operator inserts an empty entry with a missing-file stamp on first use.
    CachedTree& entry = cache()[path];
    const FileStamp now = stampOf(path);
    if (now == entry.stamp)
        return entry;
    // The old tree is dropped before reading, so a failed read never leaves stale contents behind.
    entry = CachedTree{};
    entry.stamp = now;
    if (!now.exists)
        return entry;
    QFile file;
    // The size comes from the stamp. The read below is capped as well, in case the file grew after
    // the stat.
    if (now.size > kMaxRegistryFileSize) {
        qCWarning(lcPlatform).noquote() << "Einstellungsdatei zu groß, nicht gelesen:" << path;
        entry.unreadable = true;
        return entry;
    }
    if (!SafeFile::open(file, path, QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote() << "Einstellungsdatei nicht lesbar:" << path << file.errorString();
        entry.unreadable = true;
        return entry;
    }
    // A damaged file reads as an empty tree and keeps its stamp, so it is not parsed again until
    // it changes.
    if (!parseTree(file.read(kMaxRegistryFileSize), entry.root)) {
        qCWarning(lcPlatform).noquote() << "Einstellungsdatei beschädigt, leer gelesen:" << path;
        entry.root = Node{};
        entry.unreadable = true;
    }
    return entry;
}

// Saves a changed tree; the cache takes it only when it reached the disk, so
// readers never see a change that a restart would lose.
bool saveTree(const QString& path, CachedTree& entry, Node&& changed)
{
    if (path.isEmpty())
        return false;
    if (!Folders::ensureFolder(Folders::configFolder())) {
        qCWarning(lcPlatform).noquote() << "Einstellungsordner nicht anlegbar:" << Folders::configFolder();
        return false;
    }
    // Before a damaged file is overwritten it is copied beside it, replacing any older copy. A
    // failed copy is logged and the save goes on.
    if (entry.unreadable && entry.stamp.exists) {
        // Keep what could not be read; someone may still want it.
        const QString kept = path + QStringLiteral(".beschaedigt");
        QFile::remove(kept);
        if (!QFile::copy(path, kept))
            qCWarning(lcPlatform).noquote() << "Beschädigte Einstellungsdatei nicht gesichert:" << path;
    }
    QJsonObject doc;
    doc.insert(QStringLiteral("format"), kFormat);
    doc.insert(QStringLiteral("version"), kFormatVersion);
    doc.insert(QStringLiteral("root"), nodeToJson(changed));
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);

    int error = 0;
    // On failure the cache keeps its previous tree, and the change is lost.
    if (!AtomicFile::writeAll(path, bytes, AtomicFile::Sync::Yes, &error)) {
        qCWarning(lcPlatform).noquote() << "Einstellungsdatei nicht geschrieben:" << path << "Fehler" << error;
        return false;
    }
    entry.root = std::move(changed);
    entry.unreadable = false;
    // Stamped after the write so the next read takes this tree without parsing the file again.
    entry.stamp = stampOf(path);
    return true;
}

// Runs a change on a copy of the tree and saves it; false when the change
// refuses (returns false) or the save fails.
template <typename Change>
bool modify(quint32 root, Change change)
{
    const QString path = fileOf(root);
    if (path.isEmpty())
        return false;
    CachedTree& entry = treeOf(path);
    // The change works on a copy, so a refusal or a failed save leaves the cached tree as it was.
    Node copy = entry.root;
    if (!change(copy))
        return false;
    return saveTree(path, entry, std::move(copy));
}

} // namespace

// Little-endian: byte 0 is the lowest. With fewer than 4 bytes the missing high bytes count as 0,
// so a single byte 0x2A gives 42.
quint32 Value::dword() const
{
    quint32 n = 0;
    for (int i = 0; i < 4 && i < data.size(); ++i)
        n |= quint32(quint8(data.at(i))) << (8 * i);
    return n;
}

Value Value::fromText(const QString& text, Type type)
{
    // UTF-8 with no terminating zero.
    return Value{type, text.toUtf8()};
}

Value Value::fromDword(quint32 number)
{
    // 0x01020304 becomes the bytes 04 03 02 01.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((number >> (8 * i)) & 0xff);
    return Value{REG_DWORD, bytes};
}

Value Value::fromBinary(const QByteArray& bytes)
{
    return Value{REG_BINARY, bytes};
}

QString fileOf(quint32 root)
{
    QString name;
    switch (root) {
    case HKEY_CLASSES_ROOT: name = QStringLiteral("registry-hkcr.json"); break;
    case HKEY_CURRENT_USER: name = QStringLiteral("registry-hkcu.json"); break;
    case HKEY_LOCAL_MACHINE: name = QStringLiteral("registry-hklm.json"); break;
    case HKEY_USERS: name = QStringLiteral("registry-hku.json"); break;
    // An unknown root gives an empty path, which every caller here treats as failure.
    default: return QString();
    }
    return joinPath(Folders::configFolder(), name);
}

bool keyExists(quint32 root, const QString& keyPath)
{
    const QString path = fileOf(root);
    return !path.isEmpty() && find(treeOf(path).root, keyPath) != nullptr;
}

bool createKey(quint32 root, const QString& keyPath)
{
    const QString path = fileOf(root);
    if (path.isEmpty())
        return false;
    // An existing key returns true without a write. An empty key path names the root, which always
    // exists.
    if (keyExists(root, keyPath))
        return true;
    return modify(root, [&](Node& tree) {
        Node* node = &tree;
        // Each missing level is created, so "A\B\C" makes A, B and C as needed.
        for (const QString& part : splitPath(keyPath)) {
            Node* next = child(*node, part);
            if (!next) {
                node->keys.push_back(Node{part, {}, {}});
                next = &node->keys.back();
            }
            node = next;
        }
        return true;
    });
}

bool deleteKey(quint32 root, const QString& keyPath)
{
    const QStringList parts = splitPath(keyPath);
    if (parts.isEmpty())
        return false;
    return modify(root, [&](Node& tree) {
        // The parent is found from all parts but the last. The named key goes with all its subkeys
        // and values.
        Node* parent = find(tree, parts.mid(0, parts.size() - 1).join(QLatin1Char('\\')));
        if (!parent)
            return false;
        auto it = std::find_if(parent->keys.begin(), parent->keys.end(),
                               [&](const Node& k) { return sameRegistryName(k.name, parts.last()); });
        // A missing key refuses the change, so nothing is written.
        if (it == parent->keys.end())
            return false;
        parent->keys.erase(it);
        return true;
    });
}

std::optional<Value> value(quint32 root, const QString& keyPath, const QString& valueName)
{
    const QString path = fileOf(root);
    if (path.isEmpty())
        return std::nullopt;
    Node* node = find(treeOf(path).root, keyPath);
    if (!node)
        return std::nullopt;
    for (const auto& [name, v] : node->values) {
        // Returns a copy of the first value whose name matches in any case.
        if (sameRegistryName(name, valueName))
            return v;
    }
    return std::nullopt;
}

bool setValue(quint32 root, const QString& keyPath, const QString& valueName, const Value& v)
{
    // A value the file holds already is not written again: every start sets
    // several settings to what they hold, and each save waits for the disk.
    const std::optional<Value> now = value(root, keyPath, valueName);
    if (now && now->type == v.type && now->data == v.data)
        return true;
    return modify(root, [&](Node& tree) {
        Node* node = find(tree, keyPath);
        // The key must already exist; setValue never creates one.
        if (!node)
            return false;
        for (auto& [name, existing] : node->values) {
            if (sameRegistryName(name, valueName)) {
                // A replaced value keeps the name's first spelling.
                existing = v;
                return true;
            }
        }
        node->values.emplace_back(valueName, v);
        return true;
    });
}

bool setTextKeepingType(quint32 root, const QString& keyPath, const QString& valueName, const QString& text)
{
    if (!keyExists(root, keyPath))
        return false;
    const std::optional<Value> existing = value(root, keyPath, valueName);
    // A missing value is written as REG_SZ; types other than text and REG_DWORD refuse.
    const Type type = existing ? existing->type : REG_SZ;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return setValue(root, keyPath, valueName, Value::fromText(text, type));
    case REG_DWORD: {
        qint32 number = 0;
        try {
            // Takes the text's leading number, rounded half to even. "12,7" gives 12 since reading
            // stops at the comma. "-3" is refused below, and "5000000000" exceeds 32 bits. So
            // REG_DWORD takes 0 to 2147483647 here.
            number = roundToInt32(leadingNumber(text));
        } catch (const RuntimeError&) {
            return false; // beyond 32 bits
        }
        if (number < 0)
            return false;
        return setValue(root, keyPath, valueName, Value::fromDword(quint32(number)));
    }
    default:
        return false;
    }
}

bool deleteValue(quint32 root, const QString& keyPath, const QString& valueName)
{
    return modify(root, [&](Node& tree) {
        Node* node = find(tree, keyPath);
        if (!node)
            return false;
        auto it = std::find_if(node->values.begin(), node->values.end(),
                               [&](const auto& nv) { return sameRegistryName(nv.first, valueName); });
        // A missing value refuses the change; nothing is written.
        if (it == node->values.end())
            return false;
        node->values.erase(it);
        return true;
    });
}

QStringList subKeys(quint32 root, const QString& keyPath)
{
    QStringList names;
    const QString path = fileOf(root);
    if (path.isEmpty())
        return names;
    if (Node* node = find(treeOf(path).root, keyPath)) {
        // Names come in stored order and spelling.
        for (const Node& k : node->keys)
            names.append(k.name);
    }
    return names;
}

QStringList valueNames(quint32 root, const QString& keyPath)
{
    QStringList names;
    const QString path = fileOf(root);
    if (path.isEmpty())
        return names;
    if (Node* node = find(treeOf(path).root, keyPath)) {
        for (const auto& nv : node->values)
            names.append(nv.first);
    }
    return names;
}

} // namespace platform::RegistryStore
