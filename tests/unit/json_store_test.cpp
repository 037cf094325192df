/*
 * Checks a key-value store that keeps its map in memory and on disk as JSON, in a main file (.gs)
 * and a backup (.bak) with the same text, together with the settings helpers and the theme switch
 * built on it. A write is visible to readers at once but reaches the files in a later turn of the
 * event loop, so tests run one turn before they read a file. Opening a store reads and repairs its
 * files straight away. Open stores are shared by the whole process, so each test closes them and
 * points the store at its own temporary folder first.
 */
#include "json_store.h"
#include "storage_utils.h"
#include "theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <unistd.h>

using mivora::JsonStore;

namespace {

// Gives empty bytes for a missing or unreadable file as well as for an empty one. The texts
// expected in this file are at least "{}", so a missing file still fails the comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion leaves this helper alone and not the calling test, which goes on with the
// file unwritten. GoogleTest allows ASSERT macros only in functions returning void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class JsonStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Stores are closed before the folder changes, so that one left open by earlier code
        // cannot carry its map or its old path into this test.
        JsonStore::closeAll();
        JsonStore::setFolder(dir_.path());
    }
    // Runs before the fixture is destroyed, so the stores are closed while their folder still
    // exists; the folder is deleted with dir_.
    void TearDown() override { JsonStore::closeAll(); }

    QString path(const QString& file) const { return dir_.filePath(file); }
    static void runEventLoopTurn() { QCoreApplication::processEvents(); }

    QTemporaryDir dir_;
};

TEST_F(JsonStoreTest, FirstStartWritesTheDisplayDefaultsInOrderAndAnEmptyMainStore)
{
    // Nothing is written to the main store in this test, so its "{}" file comes from opening it.
    JsonStore::container(project_constants::mainStore);
    JsonStore::container(project_constants::styleStore);
    dynamic_utils::setupDefaultStyleStorage();
    runEventLoopTurn();

    EXPECT_EQ(readFile(path(QStringLiteral("mivoStyleStore.gs"))),
        QByteArray(R"({"isDarkMode":true,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":true})"));
    EXPECT_EQ(
        readFile(path(QStringLiteral("mivoStyleStore.bak"))), readFile(path(QStringLiteral("mivoStyleStore.gs"))));
    EXPECT_EQ(readFile(path(QStringLiteral("mivSuiteStore01.gs"))), QByteArray("{}"));
    EXPECT_TRUE(common_utils::styleFlag("isDarkMode"));
}

TEST_F(JsonStoreTest, DefaultsNeverReplaceStoredValuesAndAreAddedAfterThem)
{
    // Written before the style store is first used, so opening it reads this map. The stored false
    // survives the default true, and the three missing keys follow it.
    writeFile(path(QStringLiteral("mivoStyleStore.gs")), R"({"isDarkMode":false})");
    dynamic_utils::setupDefaultStyleStorage();
    runEventLoopTurn();

    EXPECT_EQ(readFile(path(QStringLiteral("mivoStyleStore.gs"))),
        QByteArray(R"({"isDarkMode":false,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":true})"));
    EXPECT_FALSE(common_utils::styleFlag("isDarkMode"));
}

TEST_F(JsonStoreTest, AbsentIsNotEmptyAndStoredFalsyValuesCountAsPresent)
{
    // value() answers with an optional, which separates a key that was never written from one
    // holding 0 or an empty text. writeIfAbsent() has to go by that and not by whether the value
    // is truthy, or 0 would become 5.
    auto& store = JsonStore::container(QStringLiteral("probe"));
    EXPECT_FALSE(store.value("token").has_value());
    store.write("zero", 0);
    store.write("empty", "");
    store.writeIfAbsent("zero", 5);
    store.writeIfAbsent("empty", "x");
    EXPECT_EQ(store.value("zero"), JsonStore::Json(0));
    EXPECT_EQ(store.value("empty"), JsonStore::Json(""));
}

TEST_F(JsonStoreTest, WritesOfOneEventLoopTurnAreSavedOnceInFirstWriteOrder)
{
    auto& store = JsonStore::container(project_constants::mainStore);
    // Taken after opening, because opening may itself have saved; only the difference counts.
    const int before = store.saveCount();
    store.write("token", "abc");
    store.write("otpId", "o1");
    // A second write replaces the value and keeps the key's place: "token" stays ahead of "otpId"
    // and holds "def".
    store.write("token", "def");
    EXPECT_EQ(store.value("token"), JsonStore::Json("def")); // reads see the write at once
    EXPECT_EQ(store.saveCount(), before);
    runEventLoopTurn();
    EXPECT_EQ(store.saveCount(), before + 1);
    EXPECT_EQ(readFile(store.mainPath()), QByteArray(R"({"token":"def","otpId":"o1"})"));
}

TEST_F(JsonStoreTest, EraseEmptiesTheMainStoreOnly)
{
    common_utils::setMyStorage("token", "t");
    common_utils::setStyleStorage("isDarkMode", false);
    // Both values are on disk before the erase, so the "{}" found afterwards shows that a filled
    // file was emptied.
    runEventLoopTurn();
    JsonStore::container(project_constants::mainStore).erase();
    runEventLoopTurn();
    EXPECT_EQ(readFile(path(QStringLiteral("mivSuiteStore01.gs"))), QByteArray("{}"));
    EXPECT_FALSE(common_utils::getMyStorage("token").has_value());
    EXPECT_EQ(common_utils::getStyleStorage("isDarkMode"), JsonStore::Json(false));
}

// A main file cut short (as by a crash in an older, in-place writer) or otherwise broken: the backup's map
// is used and the main file is rewritten from it.
TEST_F(JsonStoreTest, BrokenMainFileIsRestoredFromTheBackup)
{
    // Three ways to be unusable: JSON cut off in the middle, bytes that are not text, and valid
    // JSON that is an array instead of a map.
    for (const QByteArray& broken :
        {QByteArray(R"({"token":"ab)"), QByteArray("\xff\xfe garbage"), QByteArray("[1,2]")}) {
        // Without closing, the store opened in the previous pass would answer from memory and the
        // new broken file would not be read.
        JsonStore::closeAll();
        writeFile(path(QStringLiteral("mivSuiteStore01.gs")), broken);
        // The spaces and line break are there on purpose: the main file is expected without them,
        // so it has to be written from the parsed map and not copied from the backup.
        writeFile(path(QStringLiteral("mivSuiteStore01.bak")), "  {\"token\":\"saved\"}\n");
        EXPECT_EQ(common_utils::getMyStorage("token"), JsonStore::Json("saved")) << broken.constData();
        EXPECT_EQ(readFile(path(QStringLiteral("mivSuiteStore01.gs"))), QByteArray(R"({"token":"saved"})"));
    }
}

TEST_F(JsonStoreTest, BrokenMainFileWithoutUsableBackupStartsEmpty)
{
    writeFile(path(QStringLiteral("mivSuiteStore01.gs")), "{broken");
    writeFile(path(QStringLiteral("mivSuiteStore01.bak")), "also broken");
    EXPECT_TRUE(JsonStore::container(project_constants::mainStore).map().empty());
    // Read without an event loop turn, so the repair has to happen while opening.
    EXPECT_EQ(readFile(path(QStringLiteral("mivSuiteStore01.gs"))), QByteArray("{}"));
}

// What an interrupted run or a damaged disk can leave, and what opening the main store makes of it: the map it
// reads, the main and backup files it leaves (both the map's text) and no temporary file of its own.
TEST_F(JsonStoreTest, OpeningRepairsWhatAnInterruptedRunLeftBehind)
{
    const QByteArray saved = R"({"token":"saved","otpId":"o1"})";
    const QByteArray older = R"({"token":"older"})";
    const QString main = QStringLiteral("mivSuiteStore01.gs");
    const QString backup = QStringLiteral("mivSuiteStore01.bak");
    struct Case {
        const char* name;
        // An empty QByteArray makes an existing file of no bytes, which is a different case from
        // no file.
        std::optional<QByteArray> main; // nothing: no file
        std::optional<QByteArray> backup;
        QByteArray expected;
        QStringList temporaries = {};
        bool unreadableMain = false;
    };
    // A readable main file wins even when the backup holds more: in "emptied store, backup behind"
    // the main "{}" stays, so erased values do not come back. The backup counts only when the main
    // file cannot be used.
    std::vector<Case> cases{
        {"empty main", QByteArray(), saved, saved},
        {"blank main", QByteArray(" \n"), saved, saved},
        {"missing main", std::nullopt, saved, saved},
        {"torn main", QByteArray(R"({"token":"sa)"), saved, saved},
        {"main without a readable backup", QByteArray(), QByteArray("{broken"), "{}"},
        {"first start", std::nullopt, std::nullopt, "{}"},
        {"backup one save behind", saved, older, saved},
        {"backup missing", saved, std::nullopt, saved},
        {"emptied store, backup behind", QByteArray("{}"), saved, "{}"},
        {"temporaries of an interrupted save", saved, saved, saved,
            {QStringLiteral("mivSuiteStore01.gs.AbCdEf"), QStringLiteral("mivSuiteStore01.bak.x1Y2z3")}},
    };
    // The owner can read anything when running as root.
    if (geteuid() != 0)
        cases.push_back({"unreadable main", QByteArray(saved), saved, saved, {}, true});

    // Files that are not this store's temporaries stay.
    const QStringList neighbours{
        QStringLiteral("mivoStyleStore.gs.AbCdEf"), QStringLiteral("mivSuiteStore01.gs.notes")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonStore::closeAll();
        for (const QString& file : QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(file));
        if (c.main)
            writeFile(path(main), *c.main);
        if (c.backup)
            writeFile(path(backup), *c.backup);
        // The neighbours are planted in every case and must survive; "mivSuiteStore01.gs.notes"
        // even begins with the main file's name, so cleaning up by that beginning alone would
        // delete it.
        for (const QString& file : c.temporaries + neighbours)
            writeFile(path(file), "{\"half");
        // Leaves the owner write permission only, so the file exists but cannot be read. The later
        // check reads it again, so the store has to leave a readable file in its place.
        if (c.unreadableMain)
            QFile::setPermissions(path(main), QFileDevice::WriteOwner);

        const auto& store = JsonStore::container(project_constants::mainStore);
        EXPECT_EQ(QByteArray::fromStdString(store.map().dump()), c.expected);
        runEventLoopTurn();
        EXPECT_EQ(readFile(path(main)), c.expected);
        EXPECT_EQ(readFile(path(backup)), c.expected);
        // The whole folder is compared, hidden files included, so a leftover temporary fails the
        // case as surely as a missing neighbour.
        QStringList expectedFiles = neighbours + QStringList{main, backup};
        expectedFiles.sort();
        QStringList files = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        EXPECT_EQ(files, expectedFiles);
    }
}

TEST_F(JsonStoreTest, SavesLeaveNoPartialFileBehindAndOnlyTheOwnerCanReadThem)
{
    auto& store = JsonStore::container(project_constants::mainStore);
    store.write("token", std::string(10000, 'x'));
    runEventLoopTurn();
    const QStringList files = QDir(dir_.path()).entryList(QDir::Files);
    // QDir lists by name, which puts .bak before .gs.
    EXPECT_EQ(files, (QStringList{QStringLiteral("mivSuiteStore01.bak"), QStringLiteral("mivSuiteStore01.gs")}));
    for (const QString& file : files) {
        const auto permissions = QFile::permissions(path(file));
        // The mask keeps the read and write bits of group and others; zero means that none of them
        // is set.
        EXPECT_EQ(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0)
            << file.toStdString();
    }
}

TEST_F(JsonStoreTest, ThemeSwitchFlipsTheRunningThemeAndStoresTheChoice)
{
    dynamic_utils::setupDefaultStyleStorage();
    // The theme is one object for the whole process, so the starting mode is set here and not
    // assumed.
    Theme::instance().setDark(true);
    Theme::instance().switchThemeMode();
    EXPECT_FALSE(Theme::instance().dark());
    EXPECT_EQ(common_utils::getStyleStorage("isDarkMode"), JsonStore::Json(false));
    Theme::instance().switchThemeMode();
    EXPECT_TRUE(Theme::instance().dark());
    EXPECT_EQ(common_utils::getStyleStorage("isDarkMode"), JsonStore::Json(true));
    // Read after the second switch, so this is the primary colour of the dark palette.
    EXPECT_EQ(Theme::instance().colors()->primary(), QColor(0xA8D55D));
}

} // namespace
