#pragma once

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>

#include <optional>

namespace mivora {

// A named key-value container kept in memory and mirrored in "<folder>/<name>.gs" with a backup
// "<name>.bak". Keys keep the order in which they were first written. Writes change the map at once and are
// saved together at the end of the current event-loop turn. Each file is replaced whole through a temporary
// file and a rename, main first, so a crash leaves either the old or the new map; files are readable by the
// owner only. Opening repairs what an interrupted run left: a missing, empty or unreadable main file is
// restored from the backup, a backup one save behind catches up, and temporary files of a save are removed.
class JsonStore : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // The one live container of this name, opened on first use in the store folder.
    static JsonStore& container(const QString& name);
    // The folder of every container: the user's Documents folder unless set before the first use.
    static void setFolder(const QString& folder);
    static QString folder();
    // Drops every open container (tests only: the next use opens from the files again).
    static void closeAll();

    const QString& name() const { return name_; }
    QString mainPath() const;
    QString backupPath() const;

    // The stored value, or nothing when the key was never written.
    std::optional<Json> value(const std::string& key) const;
    bool contains(const std::string& key) const { return map_.contains(key); }
    const Json& map() const { return map_; }

    void write(const std::string& key, Json value);
    // Writes only when the key is absent; a stored false, 0 or empty text counts as present.
    void writeIfAbsent(const std::string& key, Json value);
    void erase();

    // Saves now when a save is pending (the event loop would do it at the end of the turn).
    void flush();
    int saveCount() const { return saveCount_; }

signals:
    void saved();

private:
    explicit JsonStore(QString name);
    void open();
    void removeStaleTemporaries() const;
    void scheduleSave();
    void save();

    QString name_;
    Json map_ = Json::object();
    bool savePending_ = false;
    int saveCount_ = 0;
};

} // namespace mivora
