#include "platform/system/registry.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <memory>
#include <optional>

namespace tp::sys {
namespace {

// A key that exists but holds no value must still exist after a reload: every
// key the store creates carries this marker entry. Stored value names that
// begin with "." get one more "." in front, so no value name meets the marker.
const QString kKeyMarker = QStringLiteral(".key");
const QString kDefaultValue = QStringLiteral(".default"); // the value with the empty name

const char* rootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegistryRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
        return "HKEY_USERS";
    case RegistryRoot::PerformanceData:
        return "HKEY_PERFORMANCE_DATA";
    case RegistryRoot::CurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    case RegistryRoot::DynData:
        return "HKEY_DYN_DATA";
    }
    return "HKEY_LOCAL_MACHINE";
}

std::unique_ptr<QSettings> openStore(RegistryRoot root) {
#ifdef Q_OS_WIN
    auto s = std::make_unique<QSettings>(QString::fromLatin1(rootName(root)), QSettings::NativeFormat);
#else
    auto scope = root == RegistryRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, scope, QStringLiteral("Tallyport"),
                                         QString::fromLatin1(rootName(root)));
#endif
    s->setFallbacksEnabled(false); // the current user never reads machine-wide values
    return s;
}

QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The parts of a key path; nullopt when a part is empty or holds "/".
std::optional<QStringList> keyParts(std::string_view key) {
    QStringList parts;
    if (key.empty()) return parts;
    for (const QString& p : fromUtf8(key).split(QLatin1Char('\\'))) {
        if (p.isEmpty() || p.contains(QLatin1Char('/'))) return std::nullopt;
        parts << p;
    }
    return parts;
}

bool validValueName(std::string_view name) {
    return name.find_first_of("\\/") == std::string_view::npos;
}

QString storedName(std::string_view name) {
    QString n = fromUtf8(name);
    if (n.isEmpty()) return kDefaultValue;
    return n.startsWith(QLatin1Char('.')) ? QLatin1Char('.') + n : n;
}

QString joinKey(const QString& group, const QString& name) {
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

std::optional<QString> findNoCase(const QStringList& names, const QString& wanted) {
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) return n;
    return std::nullopt;
}

// Walks the key path as stored, matching each part without regard to case.
// Returns how many parts exist; `group` is the stored path of those parts.
qsizetype resolve(QSettings& s, const QStringList& parts, QString& group) {
    group.clear();
    qsizetype found = 0;
    for (const QString& part : parts) {
        s.beginGroup(group);
        std::optional<QString> match = findNoCase(s.childGroups(), part);
        s.endGroup();
        if (!match) break;
        group = joinKey(group, *match);
        ++found;
    }
    return found;
}

std::optional<QString> existingKey(QSettings& s, const QStringList& parts) {
    QString group;
    if (resolve(s, parts, group) != parts.size()) return std::nullopt;
    return group;
}

std::optional<QString> existingValue(QSettings& s, const QString& group, std::string_view name) {
    s.beginGroup(group);
    std::optional<QString> match = findNoCase(s.childKeys(), storedName(name));
    s.endGroup();
    if (!match) return std::nullopt;
    return joinKey(group, *match);
}

// The changes of one operation with what each key held before (an invalid
// QVariant: nothing), so that an operation that cannot be saved is taken back.
class Changes {
public:
    explicit Changes(QSettings& s) : s_(s) {}
    void set(const QString& key, const QVariant& value) {
        undo_.append({key, s_.value(key)});
        s_.setValue(key, value);
    }
    void remove(const QString& key) {
        undo_.append({key, s_.value(key)});
        s_.remove(key);
    }
    void takeBack() {
        for (auto it = undo_.crbegin(); it != undo_.crend(); ++it) {
            if (it->second.isValid())
                s_.setValue(it->first, it->second);
            else
                s_.remove(it->first);
        }
    }

private:
    QSettings& s_;
    QList<std::pair<QString, QVariant>> undo_;
};

// Creates the missing keys of the path (each gets its marker); the stored path.
QString ensureKey(QSettings& s, Changes& changes, const QStringList& parts) {
    QString resolved;
    resolve(s, parts, resolved);
    QStringList stored = resolved.isEmpty() ? QStringList() : resolved.split(QLatin1Char('/'));
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path = joinKey(path, i < stored.size() ? stored[i] : parts[i]);
        QString marker = joinKey(path, kKeyMarker);
        if (!s.contains(marker)) changes.set(marker, QString());
    }
    return path;
}

int32_t statusCode(const QSettings& s) {
    switch (s.status()) {
    case QSettings::NoError:
        return regerr::Success;
    case QSettings::AccessError:
        return regerr::AccessDenied;
    case QSettings::FormatError:
        return 1010; // the registry's "bad key"
    }
    return regerr::AccessDenied;
}

// Saves at once. On failure the changes are taken back from the store's
// in-memory view too, so that the next read gives what is on disk and a later
// save does not write them after all.
int32_t save(QSettings& s, Changes& changes) {
    s.sync();
    int32_t rc = statusCode(s);
    if (rc != regerr::Success) changes.takeBack();
    return rc;
}

#ifdef Q_OS_WIN
QVariant encodeText(const QString& t) {
    return t;
}
QVariant encodeNumber(int32_t n) {
    return QVariant::fromValue<int>(n);
}
RegistryValue decode(const QVariant& v) {
    RegistryValue r;
    r.error = regerr::Success;
    switch (v.typeId()) {
    case QMetaType::QString:
        r.type = RegistryType::Text;
        r.text = v.toString().toStdString();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        r.type = RegistryType::Number;
        r.number = static_cast<int32_t>(v.toUInt());
        break;
    default:
        r.type = RegistryType::Other;
        break;
    }
    return r;
}
#else
// A settings file holds text only; each value carries its type in front:
// "sz:" text, "expand:" text to be expanded, "dword:" a number. A value without
// a known tag (one edited by hand) is text.
QVariant encodeText(const QString& t) {
    return QStringLiteral("sz:") + t;
}
QVariant encodeNumber(int32_t n) {
    return QStringLiteral("dword:") + QString::number(n);
}
RegistryValue decode(const QVariant& v) {
    RegistryValue r;
    r.error = regerr::Success;
    if (v.typeId() != QMetaType::QString) {
        r.type = RegistryType::Other;
        return r;
    }
    QString s = v.toString();
    if (s.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        qint64 n = s.mid(6).toLongLong(&ok);
        if (ok && n >= INT32_MIN && n <= UINT32_MAX) {
            r.type = RegistryType::Number;
            r.number = static_cast<int32_t>(static_cast<uint32_t>(n));
        } else {
            r.type = RegistryType::Other;
        }
    } else if (s.startsWith(QLatin1String("expand:"))) {
        r.type = RegistryType::ExpandText;
        r.text = s.mid(7).toStdString();
    } else {
        r.type = RegistryType::Text;
        r.text = (s.startsWith(QLatin1String("sz:")) ? s.mid(3) : s).toStdString();
    }
    return r;
}
#endif

int32_t writeValue(RegistryRoot root, std::string_view key, std::string_view name, const QVariant& value) {
    std::optional<QStringList> parts = keyParts(key);
    if (!parts || !validValueName(name)) return regerr::InvalidParameter;
    auto s = openStore(root);
    if (!s->isWritable()) return regerr::AccessDenied;
    Changes changes(*s);
    QString group = ensureKey(*s, changes, *parts);
    changes.set(existingValue(*s, group, name).value_or(joinKey(group, storedName(name))), value);
    return save(*s, changes);
}

} // namespace

RegistryValue readRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
    RegistryValue r;
    std::optional<QStringList> parts = keyParts(key);
    if (!parts || !validValueName(name)) {
        r.error = regerr::InvalidParameter;
        return r;
    }
    auto s = openStore(root);
    std::optional<QString> group = existingKey(*s, *parts);
    if (!group) return r;
    std::optional<QString> full = existingValue(*s, *group, name);
    if (!full) return r;
    return decode(s->value(*full));
}

int32_t writeRegistryText(RegistryRoot root, std::string_view key, std::string_view name,
                          std::string_view text) {
    return writeValue(root, key, name, encodeText(fromUtf8(text)));
}

int32_t writeRegistryNumber(RegistryRoot root, std::string_view key, std::string_view name, int32_t number) {
    return writeValue(root, key, name, encodeNumber(number));
}

int32_t createRegistryKey(RegistryRoot root, std::string_view key) {
    std::optional<QStringList> parts = keyParts(key);
    if (!parts) return regerr::InvalidParameter;
    auto s = openStore(root);
    if (existingKey(*s, *parts)) return regerr::Success;
    if (!s->isWritable()) return regerr::AccessDenied;
    Changes changes(*s);
    ensureKey(*s, changes, *parts);
    return save(*s, changes);
}

int32_t deleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
    std::optional<QStringList> parts = keyParts(key);
    if (!parts || !validValueName(name)) return regerr::InvalidParameter;
    auto s = openStore(root);
    std::optional<QString> group = existingKey(*s, *parts);
    if (!group) return regerr::FileNotFound;
    std::optional<QString> full = existingValue(*s, *group, name);
    if (!full) return regerr::FileNotFound;
    if (!s->isWritable()) return regerr::AccessDenied;
    Changes changes(*s);
    changes.remove(*full);
    return save(*s, changes);
}

int32_t deleteRegistryKey(RegistryRoot root, std::string_view key) {
    std::optional<QStringList> parts = keyParts(key);
    if (!parts || parts->isEmpty()) return regerr::InvalidParameter;
    auto s = openStore(root);
    std::optional<QString> group = existingKey(*s, *parts);
    if (!group) return regerr::FileNotFound;
    s->beginGroup(*group);
    bool hasSubkeys = !s->childGroups().isEmpty();
    QStringList values = s->childKeys();
    s->endGroup();
    if (hasSubkeys) return regerr::AccessDenied;
    if (!s->isWritable()) return regerr::AccessDenied;
    Changes changes(*s);
    for (const QString& v : values)
        changes.remove(joinKey(*group, v));
    return save(*s, changes);
}

int32_t listRegistrySubkeys(RegistryRoot root, std::string_view key, std::vector<std::string>& names) {
    names.clear();
    std::optional<QStringList> parts = keyParts(key);
    if (!parts) return regerr::InvalidParameter;
    auto s = openStore(root);
    std::optional<QString> group = existingKey(*s, *parts);
    if (!group) return regerr::FileNotFound;
    s->beginGroup(*group);
    QStringList groups = s->childGroups();
    s->endGroup();
    std::sort(groups.begin(), groups.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& g : groups)
        names.push_back(g.toStdString());
    return regerr::Success;
}

int32_t flushRegistry(RegistryRoot root) {
    auto s = openStore(root);
    s->sync();
    return statusCode(*s);
}

std::string registryStorePath(RegistryRoot root) {
#ifdef Q_OS_WIN
    (void)root;
    return {};
#else
    return openStore(root)->fileName().toStdString();
#endif
}

ProfileFailure registryWriteFailure(RegistryRoot root) {
    using Step = ProfileFailure::Step;
#ifdef Q_OS_WIN
    (void)root;
    return {};
#else
    const std::string path = registryStorePath(root);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string folder = path.substr(0, slash);
    // The folders down to the store's, as a save makes them.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return {Step::WorkFile, errno};
        if (at == std::string::npos) break;
    }
    // A save writes the values to a work file beside the store's file, then puts it in place.
    std::string work = path + ".check-XXXXXX";
    const int fd = ::mkstemp(work.data());
    if (fd < 0) return {Step::WorkFile, errno};
    const std::string block(4096, '\n');
    int error = 0;
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        error = errno ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(work.c_str());
    if (error) return {Step::WorkFile, error};
    return {};
#endif
}

} // namespace tp::sys
