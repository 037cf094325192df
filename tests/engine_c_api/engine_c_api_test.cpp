// The engine library's C interface, loaded the way the Windows host loads it: by path, one entry symbol, a
// version check, then the table's calls in the host's order (create, plugins, embed, frame callback, redraw).

#include <mivora/engine_c_api.h>
#include <mivora/plugin_registrar.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The engine's table, or nullptr when the library or the version is wrong.
const MivEngineInterface* LoadEngine(const char* path, uint32_t version)
{
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto entry = reinterpret_cast<MivEngineEntryFunction>(::dlsym(library, MIV_ENGINE_ENTRY_SYMBOL));
    return entry ? entry(version) : nullptr;
}

// A variable of the application library the engine loaded from `path`; nullptr when it is not loaded.
template <typename T> T* ProbeSymbol(const std::wstring& path, const char* name)
{
    void* library = ::dlopen(QString::fromStdWString(path).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    return library ? static_cast<T*>(::dlsym(library, name)) : nullptr;
}

// What a plugin library's registration function does: answer on a channel through the engine's registrar.
void RegisterProbePlugin(MivPluginRegistrar* handle)
{
    auto* registrar = reinterpret_cast<mivora::engine::PluginRegistrar*>(handle);
    registrar->channels().registerHandler(QStringLiteral("probe/echo"),
        [](const QString&, const QVariantMap& args, mivora::engine::Reply reply) { reply.success(args); });
}

struct Startup {
    std::wstring assets;
    std::wstring icu;
    std::wstring library;
    std::vector<std::string> arguments;
    std::vector<const char*> argumentPointers;

    MivEngineStartup Record()
    {
        argumentPointers.clear();
        for (const std::string& argument : arguments)
            argumentPointers.push_back(argument.c_str());
        return {assets.c_str(), icu.c_str(), library.c_str(), "", argumentPointers.size(), argumentPointers.data()};
    }
};

class EngineCApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        api_ = LoadEngine(MIVORA_ENGINE_LIBRARY, MIV_ENGINE_INTERFACE_VERSION);
        ASSERT_NE(api_, nullptr);
        ASSERT_TRUE(folder_.isValid());
        const QDir data(folder_.path());
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIVORA_PROBE_APP), data.filePath(QStringLiteral("app.so"))));
        QFile qml(data.filePath(QStringLiteral("probe.qml")));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nRectangle { color: \"teal\" }\n");
        qml.close();
        startup_.assets = data.filePath(QStringLiteral("assets")).toStdWString();
        startup_.icu = data.filePath(QStringLiteral("icudtl.dat")).toStdWString();
        startup_.library = data.filePath(QStringLiteral("app.so")).toStdWString();
    }

    // Runs the engine's events until `done` or five seconds have passed.
    template <typename Done> static bool PumpUntil(Done done)
    {
        const QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        return done();
    }

    // A 320 x 240 controller of the test's record whose entry ran and whose first frame was drawn; nullptr when
    // either failed.
    MivViewController* StartedController()
    {
        MivEngineStartup record = startup_.Record();
        MivViewController* controller = api_->createViewController(320, 240, &record);
        if (!controller)
            return nullptr;
        int frames = 0;
        api_->setNextFrameCallback(
            api_->controllerEngine(controller), [](void* count) { ++*static_cast<int*>(count); }, &frames);
        api_->forceRedraw(controller);
        if (!PumpUntil([&] { return frames > 0; })) {
            api_->destroyViewController(controller);
            return nullptr;
        }
        return controller;
    }

    const MivEngineInterface* api_ = nullptr;
    QTemporaryDir folder_;
    Startup startup_;
};

TEST(EngineCApiLoader, AnswersOnlyItsOwnVersion)
{
    EXPECT_EQ(LoadEngine(MIVORA_ENGINE_LIBRARY, MIV_ENGINE_INTERFACE_VERSION + 1), nullptr);
    EXPECT_EQ(LoadEngine(MIVORA_ENGINE_LIBRARY, 0), nullptr);
    const MivEngineInterface* api = LoadEngine(MIVORA_ENGINE_LIBRARY, MIV_ENGINE_INTERFACE_VERSION);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->version, MIV_ENGINE_INTERFACE_VERSION);
    const void* calls[] = {reinterpret_cast<const void*>(api->createViewController),
        reinterpret_cast<const void*>(api->destroyViewController), reinterpret_cast<const void*>(api->controllerEngine),
        reinterpret_cast<const void*>(api->controllerView), reinterpret_cast<const void*>(api->viewWindow),
        reinterpret_cast<const void*>(api->handleTopLevelMessage), reinterpret_cast<const void*>(api->forceRedraw),
        reinterpret_cast<const void*>(api->reloadSystemFonts), reinterpret_cast<const void*>(api->setNextFrameCallback),
        reinterpret_cast<const void*>(api->monitorDpi), reinterpret_cast<const void*>(api->registerPlugin),
        reinterpret_cast<const void*>(api->resyncOutputStreams)};
    for (const void* call : calls)
        EXPECT_NE(call, nullptr);
}

TEST_F(EngineCApi, RunsTheApplicationAfterThePluginsAndReportsItsFirstFrame)
{
    startup_.arguments = {"--clinic", "Śrī clinic"};
    MivEngineStartup record = startup_.Record();
    MivViewController* controller = api_->createViewController(640, 480, &record);
    ASSERT_NE(controller, nullptr);
    MivEngine* engine = api_->controllerEngine(controller);
    MivView* view = api_->controllerView(controller);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(view, nullptr);
    int* runs = ProbeSymbol<int>(startup_.library, "probeEntryRuns");
    ASSERT_NE(runs, nullptr) << "the application library is loaded when the controller is made";
    EXPECT_EQ(*runs, 0) << "its entry waits for the first redraw";

    api_->registerPlugin(engine, "probe", &RegisterProbePlugin);
    EXPECT_NE(api_->viewWindow(view), nullptr);

    int frames = 0;
    api_->setNextFrameCallback(
        engine, [](void* count) { ++*static_cast<int*>(count); }, &frames);
    api_->forceRedraw(controller);
    EXPECT_EQ(*runs, 1);
    EXPECT_TRUE(*ProbeSymbol<bool>(startup_.library, "probePluginSeen"))
        << "the plugin answers on the application's channels";
    EXPECT_STREQ(ProbeSymbol<char>(startup_.library, "probeArguments"), "--clinic|Śrī clinic");
    EXPECT_TRUE(PumpUntil([&] { return frames > 0; })) << "no first frame reported";
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 1) << "the callback runs once";

    api_->forceRedraw(controller);
    EXPECT_EQ(*runs, 1) << "the entry runs once";
    api_->destroyViewController(controller);
}

TEST_F(EngineCApi, RefusesAMissingApplicationLibraryAndStartsAgainAfterwards)
{
    Startup missing = startup_;
    missing.library = QDir(folder_.path()).filePath(QStringLiteral("absent.so")).toStdWString();
    MivEngineStartup record = missing.Record();
    EXPECT_EQ(api_->createViewController(640, 480, &record), nullptr);

    // The application object went with the failed start; a new one is made for the next.
    MivViewController* controller = StartedController();
    ASSERT_NE(controller, nullptr);
    api_->destroyViewController(controller);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the engine ends the application object it made";
}

// The application hangs a key filter of its own on the window. Closing tears down in order: that filter and the
// application's objects, the QML engine and the window, then the library; a window destroyed after the library
// was unloaded would call into unmapped code.
TEST_F(EngineCApi, ClosingRemovesTheApplicationsFilterBeforeItsLibraryIsUnloaded)
{
    MivViewController* controller = StartedController();
    ASSERT_NE(controller, nullptr);
    api_->destroyViewController(controller);
    EXPECT_EQ(ProbeSymbol<int>(startup_.library, "probeEntryRuns"), nullptr) << "the library is still loaded";
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// A worker still running the application's code at the last close (a page being read, a picture being cut): the
// close returns soon instead of waiting for it, and the application library stays loaded until the process ends,
// so the worker never runs unmapped code. In a process of its own, which the worker outlives.
TEST_F(EngineCApi, ClosingWithABusyWorkerReturnsSoonAndKeepsTheLibraryForIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startup_.arguments = {"--busy-worker"};
            MivViewController* controller = StartedController();
            if (!controller)
                std::_Exit(3);
            QElapsedTimer closing;
            closing.start();
            api_->destroyViewController(controller);
            const qint64 took = closing.elapsed();
            std::fprintf(stderr, "the close took %lld ms\n", static_cast<long long>(took));
            if (took > 1000)
                std::_Exit(4);
            auto* done = ProbeSymbol<std::atomic<bool>>(startup_.library, "probeWorkerDone");
            if (!done)
                std::_Exit(5); // unloaded under the worker
            const QDeadlineTimer deadline(10000);
            while (!*done && !deadline.hasExpired())
                QThread::msleep(20);
            std::_Exit(*done ? 0 : 6);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EngineCApiLoader, TellsADpiWithoutAnEngine)
{
    const MivEngineInterface* api = LoadEngine(MIVORA_ENGINE_LIBRARY, MIV_ENGINE_INTERFACE_VERSION);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->monitorDpi(nullptr), 96u);
    api->resyncOutputStreams();
}

} // namespace
