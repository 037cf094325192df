// Picture uploads against the stand-in clinic server: the real compression plugin on its channel, the picker
// answered by the test, the upload over HTTP and the picture read back from its media address.

#include "server_suite.h"

#include "app_config.h"
#include "app_environment.h"
#include "banner_service.h"
#include "controller.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "image_picker.h"
#include "media_cache.h"
#include "media_uploads.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/image_compress.h>

#include <QBuffer>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A screen controller with a picture slot and the owner's hooks, as the prescription screens have them.
class PictureFormController : public Controller, public UploadHooks {
    Q_OBJECT
public:
    // Starts with a known name and index, so a case can tell an untouched slot ("old.jpg") from
    // one that an upload has filled.
    PictureFormController()
    {
        upload->setFirstImageName(QStringLiteral("old.jpg"));
        upload->setSelectedIndex(4);
    }

    void saveMediaData(const QString& name) override { savedMedia.append(name); }
    void saveWritingData() override
    {
        // The slot already holds the new name when this hook is called. Clearing the saving flag
        // after a successful upload is left to the owner, so without the next line the flag would
        // stay set.
        writings.append(upload->writingImageName());
        upload->setSavingSignature(false);
    }
    void refetchAfterUpload(int index) override { refreshes.append(index); }

    // The controller is passed twice, as the slot's owner and as its hooks. A slot made with the
    // owner alone has no hooks to call.
    UploadSlot* upload = new UploadSlot(this, this);
    QStringList savedMedia;
    QStringList writings;
    QList<int> refreshes;
};

// The channels, the timer source and the picker's chooser are shared by the whole process. The
// fixture puts its own in place for each test and takes them out again afterwards.
class MediaUploadsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        RegisterImageCompressPlugin(&registrar_);
        previousChannels_ = AppEnvironment::instance().channels();
        AppEnvironment::instance().setChannels(&channels_);
        BannerService::instance().reset();
        // From here on timers move only when a test advances clock_, so delays are checked to the
        // millisecond without waiting. Network replies still need the real event loop.
        mivora::TimerSource::install(&clock_);
        // The chooser reads picked_ at the moment it is asked, so a test can change the selection
        // between two uploads.
        ImagePicker::instance().setChooser([this](bool) { return picked_; });
    }

    void TearDown() override
    {
        // The chooser, the clock and the channels all refer to members of this fixture. They must
        // be taken out before it is destroyed, or later code would reach freed objects.
        ImagePicker::instance().setChooser({});
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
        AppEnvironment::instance().setChannels(previousChannels_);
    }

    // A picture with grain, so that its compressed size follows its area.
    QString photo(const QString& name, QSize size)
    {
        // The generator has a fixed seed, so the same size gives the same pixels on each run. The
        // mask sets the top byte that the RGB32 format expects to be 0xFF.
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return path;
    }

    template <class Start> void run(Start start)
    {
        // Starts a coroutine and turns the event loop until it has finished. The inner lambda
        // takes its data as parameters because those live in the coroutine's frame, while captures
        // would vanish with the temporary lambda at the first suspension.
        bool done = false;
        [](Start start, bool* done) -> QCoro::Task<> {
            co_await start();
            *done = true;
        }(std::move(start), &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    }

    QString shownBanner()
    {
        // The clock is manual, so it is moved on by half a second to let the banner appear. An
        // empty string means that no banner is visible.
        clock_.advance(500ms);
        return BannerService::instance().visible() ? BannerService::instance().message() : QString();
    }

    int uploadRequests()
    {
        // Counts the requests that send pictures. Reading one back goes to a "_media/" address,
        // which does not contain "common/media/", so downloads do not change the count.
        int count = 0;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            count += entry.value("path", std::string()).find("common/media/") != std::string::npos ? 1 : 0;
        return count;
    }

    QByteArray download(const QString& address)
    {
        // A plain network manager without a disk cache, so the bytes come from the server. The
        // reply is deleted before its manager goes out of scope.
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << address.toStdString();
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

    QTemporaryDir folder_;
    mivora::engine::Channels channels_;
    // Built from channels_ and folder_, so it must stay declared after both: members are
    // initialised in the order of their declaration.
    mivora::engine::PluginRegistrar registrar_{channels_, folder_.path()};
    mivora::engine::Channels* previousChannels_ = nullptr;
    mivora::ManualTimerSource clock_;
    QStringList picked_;
};

TEST_F(MediaUploadsTest, OnePictureIsCompressedUploadedAndServedFromItsMediaAddress)
{
    picked_ = {photo(QStringLiteral("photo.bmp"), QSize(640, 480))};
    PictureFormController controller;
    QList<double> progress;
    auto& global = ControllerRegistry::instance().find<GlobalController>();
    // Any value other than 0 will do. Were the percentage already 0, setting it to 0 at the start
    // of the upload might give no change signal, and the first recorded value would not be 0.
    global.setUploadPercent(37);
    QObject::connect(&global, &GlobalController::uploadPercentChanged, &controller,
        [&] { progress.append(global.uploadPercent()); });
    UploadSlot& slot = *controller.upload;
    QList<bool> uploadingSeen;
    QObject::connect(
        &slot, &UploadSlot::isFileUploadingChanged, &controller, [&] { uploadingSeen.append(slot.isFileUploading()); });

    run([&] { return common_utils::uploadFile(&slot, QStringLiteral("profilePicture")); });

    EXPECT_FALSE(slot.isFileUploading());
    EXPECT_TRUE(slot.isFileSelected());
    ASSERT_NE(slot.firstImageName(), QStringLiteral("old.jpg"));
    EXPECT_TRUE(slot.firstImageName().endsWith(QStringLiteral(".jpg"))) << slot.firstImageName().toStdString();
    // The flag rises once and falls once, so a screen bound to it does not flicker during the
    // upload.
    EXPECT_EQ(uploadingSeen, (QList<bool>{true, false}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_EQ(progress.last(), 100.0);
    EXPECT_EQ(uploadRequests(), 1);

    const QString address = common_utils::prepareMediaPath(QStringLiteral("profilePicture"), slot.firstImageName());
    EXPECT_EQ(address,
        server_->baseUrl() + QStringLiteral("tarnWell/_media/") + QString::fromLatin1(server_test::kClinicDb)
            + QStringLiteral("/profilePicture/") + slot.firstImageName());
    const QImage served = QImage::fromData(download(address));
    // Compression changes the format, from a BMP to a name ending in ".jpg", but leaves a picture
    // of this size at its 640 by 480 pixels.
    EXPECT_EQ(served.size(), QSize(640, 480));

    // Removing the picture only empties the slot. The request count below stays at 1, as nothing
    // new is sent.
    common_utils::removeImage(&slot);
    EXPECT_TRUE(slot.firstImageName().isEmpty());
    EXPECT_FALSE(slot.isFileSelected());
    EXPECT_FALSE(slot.isFileUploading());
    EXPECT_EQ(uploadRequests(), 1);
}

TEST_F(MediaUploadsTest, NothingPickedOrTooLargeUploadsNothing)
{
    PictureFormController controller;
    UploadSlot& slot = *controller.upload;
    picked_ = {};
    run([&] { return common_utils::uploadFile(&slot, QStringLiteral("documents")); });
    EXPECT_EQ(shownBanner(), QStringLiteral("No File Selected"));

    // Takes away the first message, so that the next check cannot read it by mistake.
    BannerService::instance().reset();
    // Noise this large stays above 3,000,000 bytes even at quality 50.
    picked_ = {photo(QStringLiteral("huge.bmp"), QSize(4000, 3500))};
    run([&] { return common_utils::uploadFile(&slot, QStringLiteral("documents")); });
    EXPECT_EQ(shownBanner(), QStringLiteral("File Size Not Allowed"));
    // The size is checked before anything is sent. A refusal leaves the slot with its earlier
    // name, lowers the flag and causes no request.
    EXPECT_FALSE(slot.isFileUploading());
    EXPECT_FALSE(slot.isFileSelected());
    EXPECT_EQ(slot.firstImageName(), QStringLiteral("old.jpg"));
    EXPECT_EQ(uploadRequests(), 0);
}

TEST_F(MediaUploadsTest, SeveralPicturesAreRecordedAndTheListRefreshedOneSecondLater)
{
    PictureFormController controller;
    picked_ = {photo(QStringLiteral("a.bmp"), QSize(200, 150)), photo(QStringLiteral("b.bmp"), QSize(300, 200))};
    run([&] { return dynamic_utils::uploadMultipleFile(controller.upload); });
    EXPECT_EQ(controller.savedMedia.size(), 2);
    // The pictures are already stored, but the flag stays up until the list is refreshed. The
    // clock then goes to 999 ms, where nothing has happened, and on to 1000 ms, where both follow.
    EXPECT_TRUE(controller.upload->isFileUploading());
    EXPECT_TRUE(controller.refreshes.isEmpty());
    clock_.advance(999ms);
    EXPECT_TRUE(controller.refreshes.isEmpty());
    clock_.advance(1ms);
    EXPECT_FALSE(controller.upload->isFileUploading());
    // The slot's selected index was set to 4 in the constructor, and the refresh is asked for
    // index 3.
    EXPECT_EQ(controller.refreshes, QList<int>{3});
    for (const QString& name : controller.savedMedia)
        EXPECT_FALSE(download(common_utils::prepareMediaPath(QStringLiteral("documents"), name)).isEmpty());
}

TEST_F(MediaUploadsTest, ARefusedPictureStopsTheRunWithoutRefresh)
{
    PictureFormController controller;
    // The second of three pictures is too large. The first is stored and recorded, the third is
    // not tried, which gives one saved name and one request.
    picked_ = {photo(QStringLiteral("first.bmp"), QSize(200, 150)), photo(QStringLiteral("big.bmp"), QSize(4000, 3500)),
        photo(QStringLiteral("third.bmp"), QSize(200, 150))};
    run([&] { return dynamic_utils::uploadMultipleFile(controller.upload); });
    EXPECT_EQ(controller.savedMedia.size(), 1);
    EXPECT_FALSE(controller.upload->isFileUploading());
    EXPECT_EQ(shownBanner(), QStringLiteral("File Size Not Allowed"));
    // Two seconds are well past the one-second delay of a complete run, so a refresh that was
    // merely late would show up here.
    clock_.advance(2s);
    EXPECT_TRUE(controller.refreshes.isEmpty());
    EXPECT_EQ(uploadRequests(), 1);
}

TEST_F(MediaUploadsTest, WritingPadImageIsStoredThenRecordedByItsOwner)
{
    QImage pad(120, 60, QImage::Format_ARGB32);
    pad.fill(Qt::white);
    // Draws a black line at height 30 from x = 10 to 109. The pixel read back later, at (60, 30),
    // lies on it and must be exactly black.
    for (int x = 10; x < 110; ++x)
        pad.setPixel(x, 30, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pad.save(&buffer, "PNG"));

    PictureFormController controller;
    UploadSlot& slot = *controller.upload;
    QList<bool> savingSeen;
    QObject::connect(&slot, &UploadSlot::isSavingSignatureChanged, &controller,
        [&] { savingSeen.append(slot.isSavingSignature()); });
    run([&] { return common_utils::uploadWriting(&slot, png); });

    ASSERT_FALSE(slot.writingImageName().isEmpty());
    EXPECT_EQ(controller.writings, QStringList{slot.writingImageName()});
    // The fall to false comes from the owner's saveWritingData hook, so these two values also show
    // that the hook ran.
    EXPECT_EQ(savingSeen, (QList<bool>{true, false}));
    const QImage served = QImage::fromData(
        download(common_utils::prepareMediaPath(QStringLiteral("documents"), slot.writingImageName())));
    EXPECT_EQ(served.size(), pad.size());
    EXPECT_EQ(served.pixelColor(60, 30), QColor(Qt::black));

    // A refused upload records nothing and clears the flag; the earlier name stays.
    const QString earlier = slot.writingImageName();
    client_->control({{"action", "fail"}, {"operation", "common/media/"}, {"status", 500}});
    run([&] { return common_utils::uploadWriting(&slot, png); });
    // The hook is not called after a failure, as the count of writings stays at 1. The upload
    // therefore has to clear the flag itself here.
    EXPECT_FALSE(slot.isSavingSignature());
    EXPECT_EQ(slot.writingImageName(), earlier);
    EXPECT_EQ(controller.writings.size(), 1);
}

TEST_F(MediaUploadsTest, UploadsThatCallTheOwnerBackNeedItsHooks)
{
    Controller owner;
    // Made without hooks. Several pictures and the writing pad report to their owner, so both runs
    // below end before sending anything.
    auto* slot = new UploadSlot(&owner);
    picked_ = {photo(QStringLiteral("a.bmp"), QSize(200, 150))};
    run([&] { return dynamic_utils::uploadMultipleFile(slot); });
    run([&] { return common_utils::uploadWriting(slot, QByteArray("png")); });
    EXPECT_FALSE(slot->isFileUploading());
    EXPECT_FALSE(slot->isSavingSignature());
    EXPECT_EQ(uploadRequests(), 0);
    // The single picture needs none.
    run([&] { return common_utils::uploadFile(slot, QStringLiteral("profilePicture")); });
    EXPECT_TRUE(slot->isFileSelected());
    EXPECT_EQ(uploadRequests(), 1);
}

TEST_F(MediaUploadsTest, ADisposedControllerIsLeftAlone)
{
    auto* controller = new PictureFormController;
    picked_ = {photo(QStringLiteral("late.bmp"), QSize(200, 150))};
    bool done = false;
    // Started by hand and not through run(), which would wait for the end: the controller has to
    // be deleted while the upload is still going on.
    [](UploadSlot* slot, bool* done) -> QCoro::Task<> {
        co_await common_utils::uploadFile(slot, QStringLiteral("documents"));
        *done = true;
    }(controller->upload, &done);
    // A coroutine runs at once up to its first suspension, so the flag is already set here and the
    // deletion below falls in the middle of the upload.
    EXPECT_TRUE(controller->upload->isFileUploading());
    delete controller;
    // Reaching the end is the check: the upload has to notice that its slot is gone and finish
    // without touching it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
}

} // namespace

#include "media_uploads_test.moc"

// Pictures come from the disk cache once fetched: the second look at a media address asks the server nothing.
TEST_F(MediaUploadsTest, MediaAddressesAreServedFromTheDiskCacheOnceFetched)
{
    picked_ = {photo(QStringLiteral("cached.bmp"), QSize(64, 48))};
    PictureFormController controller;
    run([&] { return common_utils::uploadFile(controller.upload, QStringLiteral("profilePicture")); });
    ASSERT_TRUE(controller.upload->isFileSelected());
    const QString stored = controller.upload->firstImageName();
    const QUrl address(common_utils::prepareMediaPath(QStringLiteral("profilePicture"), stored));
    ASSERT_TRUE(MediaNetworkAccessManager::isMediaAddress(address));
    // Both conditions count: this address is on the right server but is no picture, and the next
    // has a media path but belongs to another host.
    EXPECT_FALSE(MediaNetworkAccessManager::isMediaAddress(QUrl(server_->baseUrl() + QStringLiteral("common/getAll"))));
    EXPECT_FALSE(
        MediaNetworkAccessManager::isMediaAddress(QUrl(QStringLiteral("http://elsewhere.test/tarnWell/_media/x/y"))));

    const auto mediaGets = [&] {
        int count = 0;
        // Looks for the stored file name in the logged path, so only requests for this very
        // picture are counted.
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            count += entry.value("path", std::string()).find(stored.toStdString()) != std::string::npos;
        return count;
    };
    QTemporaryDir cacheFolder;
    const auto fetch = [&] {
        // Each call makes a new manager over the same folder. Nothing can survive in memory, so a
        // second answer without a request must come from the disk.
        MediaNetworkAccessManager network(cacheFolder.path());
        QNetworkReply* reply = network.get(QNetworkRequest(address));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    };
    // Clears the log after the upload, so that counting starts with the first fetch.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    const QByteArray first = fetch();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(mediaGets(), 1);
    EXPECT_EQ(fetch(), first); // a new manager over the same folder: from the disk
    EXPECT_EQ(mediaGets(), 1);
}
