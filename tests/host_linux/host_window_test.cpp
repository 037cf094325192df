// Runs the real host on an X display and looks at its window as a person would: it appears titled "MIVORA",
// 1280 x 720 at (10, 10), with something drawn in it; closing it ends the program with 0. A data folder
// without the application library ends it with 1.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include "../busy_threads.h"
#include "window_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

template <typename T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XReply<T> owned(T* reply)
{
    return XReply<T>(reply, &std::free);
}

// A plain X client: no window manager runs, so the host's window is a child of the root window.
class XDisplay {
public:
    XDisplay()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(connection_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XDisplay() { xcb_disconnect(connection_); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_) && root_ != XCB_NONE; }

    xcb_atom_t atom(const char* name)
    {
        const auto reply = owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const auto reply = owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
        if (!reply)
            return {};
        return QByteArray(
            static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    QString title(xcb_window_t window)
    {
        const QByteArray name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        return QString::fromUtf8(name.isEmpty() ? property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : name);
    }

    bool viewable(xcb_window_t window)
    {
        const auto reply = owned(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The shown top-level window of that title.
    std::optional<xcb_window_t> shownWindow(const QString& wanted)
    {
        const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (viewable(children[i]) && title(children[i]) == wanted)
                return children[i];
        }
        return std::nullopt;
    }

    QRect geometry(xcb_window_t window)
    {
        const auto reply = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        return reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    }

    // How many colours the window shows: one for an empty window, many for a drawn page.
    int colours(xcb_window_t window)
    {
        const QRect area = geometry(window);
        const auto reply = owned(xcb_get_image_reply(connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(area.width()),
                uint16_t(area.height()), ~0u),
            nullptr));
        const int bytesPerPixel = reply ? bitsPerPixel(reply->depth) / 8 : 0;
        if (bytesPerPixel < 3)
            return 0;
        const auto* data = xcb_get_image_data(reply.get());
        const int bytesPerLine = xcb_get_image_data_length(reply.get()) / area.height();
        QSet<quint32> seen;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                const uint8_t* pixel = data + y * bytesPerLine + x * bytesPerPixel;
                seen.insert(quint32(pixel[0]) | quint32(pixel[1]) << 8 | quint32(pixel[2]) << 16);
            }
        }
        return int(seen.size());
    }

    bool acceptsDelete(xcb_window_t window)
    {
        const QByteArray protocols = property(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM);
        const xcb_atom_t wanted = atom("WM_DELETE_WINDOW");
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(protocols.constData());
        return std::find(atoms, atoms + protocols.size() / 4, wanted) != atoms + protocols.size() / 4;
    }

    // What a window manager sends when the user presses the close button.
    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // A key pressed and released over the window, as the keyboard sends it there (`shift` held for Shift+Tab).
    void pressKey(xcb_window_t window, xcb_keysym_t keysym, bool shift = false)
    {
        const xcb_keycode_t code = keycode(keysym);
        const xcb_keycode_t shiftCode = keycode(0xffe1); // Shift_L
        const uint16_t state = shift ? XCB_MOD_MASK_SHIFT : 0;
        if (shift)
            sendKey(window, XCB_KEY_PRESS, shiftCode, 0);
        sendKey(window, XCB_KEY_PRESS, code, state);
        sendKey(window, XCB_KEY_RELEASE, code, state);
        if (shift)
            sendKey(window, XCB_KEY_RELEASE, shiftCode, state);
        xcb_flush(connection_);
    }

private:
    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const auto reply = owned(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, uint8_t(count)), nullptr));
        if (!reply)
            return 0;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int perCode = reply->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int i = 0; i < perCode; ++i) {
                if (keysyms[code * perCode + i] == keysym)
                    return xcb_keycode_t(setup->min_keycode + code);
            }
        }
        return 0;
    }

    void sendKey(xcb_window_t window, uint8_t type, xcb_keycode_t code, uint16_t state)
    {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = root_;
        event.event = window;
        event.child = XCB_NONE;
        event.event_x = 100;
        event.event_y = 100;
        event.state = state;
        event.same_screen = 1;
        xcb_send_event(connection_, 0, window,
            type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
            reinterpret_cast<const char*>(&event));
    }

    int bitsPerPixel(uint8_t depth) const
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
        for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
            if (formats[i].depth == depth)
                return formats[i].bits_per_pixel;
        }
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

template <typename Predicate> bool waitUntil(Predicate predicate, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

class HostWindowTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess host;
    // Set in the program's environment besides the home.
    QMap<QString, QString> extraEnvironment;

    void start(const QString& program, const QString& scaleFactor = {})
    {
        // The application keeps its stores in the Documents folder: a home of the test's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        if (!scaleFactor.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            environment.insert(it.key(), it.value());
        host.setProcessEnvironment(environment);
        host.start(program, {});
        ASSERT_TRUE(host.waitForStarted(10000)) << host.errorString().toStdString();
    }
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(5000);
        }
    }
};

TEST_F(HostWindowTest, TheWindowAppearsDrawnAndClosingItEndsTheProgramWithZero)
{
    XDisplay display;
    ASSERT_TRUE(display.ok());
    start(QStringLiteral(MIVORA_SUITE));

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.shownWindow(QStringLiteral("MIVORA"))).has_value(); }, 60000))
        << "no window titled MIVORA; the host said: " << host.readAllStandardError().toStdString();
    EXPECT_EQ(display.geometry(*window), QRect(10, 10, 1280, 720));
    int colours = 0;
    EXPECT_TRUE(waitUntil([&] { return (colours = display.colours(*window)) > 16; }, 20000))
        << "the window shows nothing drawn: " << colours << " colours";
    EXPECT_EQ(host.state(), QProcess::Running);

    ASSERT_TRUE(display.acceptsDelete(*window));
    display.askToClose(*window);
    ASSERT_TRUE(host.waitForFinished(30000)) << "still running after the close";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_FALSE(display.shownWindow(QStringLiteral("MIVORA")));
}

// A new installation walked by keys while the machine is busy: Enter twice to "Get Started", then Tab and
// Shift+Tab around it. The program keeps answering and its close button ends it within a few seconds.
TEST_F(HostWindowTest, AfterTheWalkthroughByKeysUnderLoadTheCloseButtonEndsTheProgramWithinSeconds)
{
    XDisplay display;
    ASSERT_TRUE(display.ok());
    const BusyThreads load(std::max(2, QThread::idealThreadCount() / 2));
    // No server answers: the start-up load fails and its banner's "Retry" is one more stop for Tab.
    extraEnvironment.insert(QStringLiteral("MIVORA_API_BASE"), QStringLiteral("http://127.0.0.1:9/"));
    start(QStringLiteral(MIVORA_SUITE));

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.shownWindow(QStringLiteral("MIVORA"))).has_value(); }, 60000))
        << "no window titled MIVORA; the host said: " << host.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return display.colours(*window) > 16; }, 20000));
    // The splash's 3 s and the walkthrough's 1 s coming in.
    QThread::msleep(6000);
    const struct {
        xcb_keysym_t keysym;
        bool shift;
    } keys[] = {{0xff0d, false}, {0xff0d, false}, {0xff09, false}, {0xff09, false}, {0xff09, false}, {0xff09, true},
        {0xff09, false}};
    for (const auto& key : keys) {
        display.pressKey(*window, key.keysym, key.shift);
        QThread::msleep(700);
    }
    QThread::msleep(1000);
    ASSERT_EQ(host.state(), QProcess::Running);

    display.askToClose(*window);
    ASSERT_TRUE(host.waitForFinished(5000)) << "still running 5 s after the close";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    const QByteArray said = host.readAllStandardError();
    EXPECT_FALSE(said.contains("polish() loop")) << said.left(2000).toStdString();
}

// What only a later screen needs (printing, PDF, sound, spreadsheets, phone numbers) is loaded on first use:
// none of it is mapped into the program when its window has appeared.
TEST_F(HostWindowTest, WhenTheWindowAppearsNoLibraryOfALaterScreenIsLoaded)
{
    XDisplay display;
    ASSERT_TRUE(display.ok());
    start(QStringLiteral(MIVORA_SUITE));
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.shownWindow(QStringLiteral("MIVORA"))).has_value(); }, 60000))
        << "no window titled MIVORA; the host said: " << host.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return display.colours(*window) > 16; }, 20000));

    QFile maps(QStringLiteral("/proc/%1/maps").arg(host.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libmivora_engine.so")) << "not the host's map";
    // Qt Pdf itself is not in the list: Qt's PDF image-format plugin brings it in when the first image is read.
    for (const char* later : {"libQt6Multimedia", "libpulse", "libQt6PrintSupport", "libQt6Widgets", "libphonenumber",
             "libprotobuf", "libabsl", "libxlsxwriter", "libmivora_plugin_audio_player_sound",
             "libmivora_plugin_printing_output", "libmivora_pdf", "libmivora_phone_numbers", "libmivora_spreadsheet"})
        EXPECT_FALSE(mapped.contains(later)) << later << " is loaded at start";
}

// At a scale of 1.5 the 1280 x 720 window at (10, 10) would reach past a 1920 x 1080 screen; it is kept within.
TEST_F(HostWindowTest, AtAScaleOfOneAndAHalfTheFirstWindowStaysOnTheScreen)
{
    XDisplay display;
    ASSERT_TRUE(display.ok());
    start(QStringLiteral(MIVORA_SUITE), QStringLiteral("1.5"));

    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.shownWindow(QStringLiteral("MIVORA"))).has_value(); }, 60000))
        << "no window titled MIVORA; the host said: " << host.readAllStandardError().toStdString();
    const QRect placed = display.geometry(*window);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_GE(placed.width(), 1200);
    EXPECT_GE(placed.height(), 800);
}

struct PlaceCase {
    QRect available;
    QRect expected;
};

class WindowPlaceTest : public ::testing::TestWithParam<PlaceCase> { };

TEST_P(WindowPlaceTest, TheWantedWindowIsShrunkAndMovedIntoTheAvailableArea)
{
    const PlaceCase& c = GetParam();
    EXPECT_EQ(host_window::fitWithin(QRect(10, 10, 1280, 720), c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlaceTest,
    ::testing::Values(
        // Room enough: the place as asked.
        PlaceCase{QRect(0, 0, 1920, 1080), QRect(10, 10, 1280, 720)},
        // A panel on the left and at the top: the offset counts from the available area.
        PlaceCase{QRect(64, 32, 1856, 1048), QRect(74, 42, 1280, 720)},
        // 1080p at 1.5: the size fits exactly, the offset gives way.
        PlaceCase{QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)},
        // 1366 x 768 with a 40 px panel at the bottom: it moves up and shrinks.
        PlaceCase{QRect(0, 0, 1366, 728), QRect(10, 8, 1280, 720)},
        // Smaller than the window: the whole available area.
        PlaceCase{QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 600)},
        // Smaller than the minimum size: still within the area.
        PlaceCase{QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)},
        // No screen known: unchanged.
        PlaceCase{QRect(), QRect(10, 10, 1280, 720)}));

TEST(WindowPlace, TheMinimumSizeHoldsForASmallerWish)
{
    EXPECT_EQ(host_window::fitWithin(QRect(0, 0, 300, 200), QRect(0, 0, 1920, 1080)),
        QRect(0, 0, host_window::minimumSize.width(), host_window::minimumSize.height()));
}

TEST_F(HostWindowTest, WithoutTheApplicationLibraryInItsDataFolderTheProgramEndsWithOne)
{
    // The host and its libraries, copied beside an empty data folder.
    QTemporaryDir install;
    const QDir bin(QStringLiteral(MIVORA_BIN_DIR));
    const QStringList files = bin.entryList({QStringLiteral("*.so"), QStringLiteral("mivora_suite")}, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("mivora_suite")));
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(bin.filePath(file), install.filePath(file)));
    ASSERT_TRUE(QDir(install.path()).mkdir(QStringLiteral("data")));

    start(install.filePath(QStringLiteral("mivora_suite")));
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(host.readAllStandardError().contains("application library not found"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 77;
    }
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
