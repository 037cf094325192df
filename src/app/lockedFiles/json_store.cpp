#include "json_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <map>
#include <memory>

namespace mivora {

namespace {

struct Registry {
    QString folder;
    std::map<QString, std::unique_ptr<JsonStore>> containers;
};

Registry& registry()
{
    static Registry r;
    return r;
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<JsonStore::Json> decode(const QByteArray& bytes)
{
    auto parsed = JsonStore::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// The whole file, or nothing when it is missing or cannot be read.
std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(ownerOnly);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    // A file that existed before keeps its permissions through the rename; narrow them all the same.
    QFile::setPermissions(path, ownerOnly);
    return true;
}

} // namespace

JsonStore& JsonStore::container(const QString& name)
{
    auto& containers = registry().containers;
    auto it = containers.find(name);
    if (it == containers.end()) {
        std::unique_ptr<JsonStore> store(new JsonStore(name));
        store->open();
        it = containers.emplace(name, std::move(store)).first;
    }
    return *it->second;
}

void JsonStore::setFolder(const QString& folder)
{
    registry().folder = folder;
}

QString JsonStore::folder()
{
    auto& r = registry();
    if (r.folder.isEmpty())
        r.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return r.folder;
}

void JsonStore::closeAll()
{
    for (auto& [name, store] : registry().containers)
        store->flush();
    registry().containers.clear();
}

JsonStore::JsonStore(QString name) : name_(std::move(name)) {}

QString JsonStore::mainPath() const
{
    return QDir(folder()).filePath(name_ + QStringLiteral(".gs"));
}

QString JsonStore::backupPath() const
{
    return QDir(folder()).filePath(name_ + QStringLiteral(".bak"));
}

void JsonStore::open()
{
    QDir().mkpath(folder());
    removeStaleTemporaries();
    const std::optional<QByteArray> mainBytes = readWhole(mainPath());
    const std::optional<QByteArray> backupBytes = readWhole(backupPath());
    if (mainBytes && !mainBytes->trimmed().isEmpty()) {
        if (auto parsed = decode(*mainBytes)) {
            map_ = std::move(*parsed);
            // Older files may have been made with wider permissions.
            QFile::setPermissions(mainPath(), ownerOnly);
            // A run that ended between the main and the backup rename left the backup one save behind.
            if (backupBytes != mainBytes && !writeWhole(backupPath(), *mainBytes))
                qWarning("store %s: could not bring its backup up to date", qPrintable(name_));
            return;
        }
        qWarning("store %s: unreadable file, using its backup", qPrintable(name_));
    }
    // Missing, empty or unreadable: the backup's map when it has one (an emptied store is "{}", never empty).
    const QByteArray fromBackup = backupBytes ? backupBytes->trimmed() : QByteArray();
    auto restored = fromBackup.isEmpty() ? std::nullopt : decode(fromBackup);
    map_ = restored ? std::move(*restored) : Json::object();
    save();
}

void JsonStore::removeStaleTemporaries() const
{
    // A save that never finished leaves its temporary file ("<file>.XXXXXX") beside the file it was to replace.
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.(gs|bak)\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name_)));
    QDir dir(folder());
    const QStringList candidates = dir.entryList({name_ + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    for (const QString& file : candidates) {
        if (temporary.match(file).hasMatch() && !dir.remove(file))
            qWarning("store %s: could not remove a temporary file", qPrintable(name_));
    }
}

std::optional<JsonStore::Json> JsonStore::value(const std::string& key) const
{
    const auto it = map_.find(key);
    if (it == map_.end() || it->is_null())
        return std::nullopt;
    return *it;
}

void JsonStore::write(const std::string& key, Json value)
{
    map_[key] = std::move(value);
    scheduleSave();
}

void JsonStore::writeIfAbsent(const std::string& key, Json value)
{
    if (!this->value(key))
        write(key, std::move(value));
}

void JsonStore::erase()
{
    map_ = Json::object();
    scheduleSave();
}

void JsonStore::flush()
{
    if (savePending_)
        save();
}

void JsonStore::scheduleSave()
{
    if (savePending_)
        return;
    savePending_ = true;
    QTimer::singleShot(0, this, &JsonStore::flush);
}

void JsonStore::save()
{
    savePending_ = false;
    const std::string text = map_.dump();
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    // Main file first, then the backup: at every moment at least one of them holds a whole map.
    if (!writeWhole(mainPath(), bytes))
        qWarning("store %s: could not save", qPrintable(name_));
    else if (!writeWhole(backupPath(), bytes))
        qWarning("store %s: could not save its backup", qPrintable(name_));
    ++saveCount_;
    emit saved();
}

} // namespace mivora
