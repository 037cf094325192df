// Reply-envelope decoders, width classes and the device record.

#include "app_responsive_widget.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "my_device_info.h"
#include "payment_methods.h"
#include "staff_info.h"
#include "timer_source.h"

#include <QSysInfo>

#include <gtest/gtest.h>

using mivora::Json;
using namespace std::chrono_literals;

namespace {

class EnvelopeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the banner service is used, so that the test decides when the banner's
        // time passes.
        mivora::TimerSource::install(&clock_);
        BannerService::instance().reset();
    }
    void TearDown() override
    {
        // The banner is reset while the clock is still installed, since the clock is a member and
        // disappears with the fixture.
        BannerService::instance().reset();
        mivora::TimerSource::install(nullptr);
    }
    mivora::ManualTimerSource clock_;
};

TEST_F(EnvelopeTest, PageDecoderReadsDataDocs)
{
    // A page without records is a valid reply: the decoder returns an empty list, and a null
    // "nextPage" is no error.
    const Json empty = Json::parse(R"({"data":{"docs":[],"hasNextPage":false,"nextPage":null}})");
    EXPECT_TRUE(api_utils::apiJsonHelper(mivora::payment_methods::paymentMethodsFromJson, empty).empty());
}

TEST_F(EnvelopeTest, BadEnvelopeOrRecordIsAFailedRequestWithABanner)
{
    // Four ways to break the envelope: no "data" at all, an array where an object belongs, a
    // record with nothing but its id, and "docs" as an object instead of an array.
    const std::vector<Json> replies{
        Json::parse(R"({"message":"no data"})"),
        Json::parse(R"({"data":[]})"),
        Json::parse(R"({"data":{"docs":[{"_id":"only an id"}]}})"),
        Json::parse(R"({"data":{"docs":{}}})"),
    };
    for (const Json& reply : replies) {
        SCOPED_TRACE(reply.dump());
        // Clears the banner of the previous reply, which would otherwise satisfy the check for
        // this one.
        BannerService::instance().reset();
        try {
            api_utils::apiJsonHelper(mivora::payment_methods::paymentMethodsFromJson, reply);
            // Reached only if decoding did not throw. It records the failure and lets the loop go
            // on to the next reply.
            ADD_FAILURE() << "decoded";
        } catch (const api_utils::ApiError& error) {
            EXPECT_EQ(error.shownText(), QStringLiteral("Invalid Server Reply!"));
        }
        // The banner text is checked only after the manual clock has moved on by 500 ms, as no
        // real time passes here.
        clock_.advance(500ms);
        EXPECT_EQ(BannerService::instance().message(), QStringLiteral("Invalid Server Reply!"));
    }
    EXPECT_THROW(api_utils::apiSingleJsonHelper(
                     mivora::single_staff_info::singleStaffInfoFromJson, Json::parse(R"({"data":null})")),
        api_utils::ApiError);
}

TEST(ResponsiveTest, WidthClassesHaveInclusiveLowerAndExclusiveUpperBounds)
{
    using W = AppResponsiveWidget;
    struct Case {
        double width;
        bool mini, small, mobile, tablet, desktop, large, extraLarge;
    };
    // The classes overlap, so several flags can be true at once. Mini ends below 340, small runs
    // from 340 to below 576, and both lie within mobile, which ends below 768. Tablet runs to
    // below 960 and desktop starts there. Large covers 1140 to below 1400, where extra large takes
    // over, both within desktop. Values such as 339.5 and 767.5 show that widths are not rounded
    // first.
    const std::vector<Case> cases{
        {300, true, false, true, false, false, false, false},
        {339.5, true, false, true, false, false, false, false},
        {340, false, true, true, false, false, false, false},
        {576, false, false, true, false, false, false, false},
        {767.5, false, false, true, false, false, false, false},
        {768, false, false, false, true, false, false, false},
        {959.5, false, false, false, true, false, false, false},
        {960, false, false, false, false, true, false, false},
        {1139, false, false, false, false, true, false, false},
        {1140, false, false, false, false, true, true, false},
        {1200, false, false, false, false, true, true, false},
        {1400, false, false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The static checks below read the width stored in this shared instance, whereas
        // showsDesktop() is handed the width as an argument.
        W::instance().setWindowWidth(c.width);
        EXPECT_EQ(W::isMiniScreen(), c.mini);
        EXPECT_EQ(W::isSmallScreen(), c.small);
        EXPECT_EQ(W::isMobile(), c.mobile);
        EXPECT_EQ(W::isTablet(), c.tablet);
        EXPECT_EQ(W::isDesktop(), c.desktop);
        EXPECT_EQ(W::isLargeScreen(), c.large);
        EXPECT_EQ(W::isExtraLargeScreen(), c.extraLarge);
        EXPECT_EQ(W::instance().showsDesktop(c.width), c.desktop);
    }
    // The instance outlives this test, so it is left at an ordinary desktop width and not at the
    // last one in the table.
    W::instance().setWindowWidth(1280);
}

TEST(DeviceInfoTest, RecordCarriesTheProcessorCountTwiceAndTheHostName)
{
    // Comparing the dumped text also fixes the order of the keys and shows that both numbers are
    // written as integers.
    EXPECT_EQ(MyDeviceInfo::recordFrom(8, QStringLiteral("desk-3.clinic.lan"), QStringLiteral("Windows")).dump(),
        R"({"deviceId":8,"deviceName":"desk-3.clinic.lan","deviceOsVersion":8,"devicePlatform":"Windows"})");
    // A processor count of 0 or an empty host name replaces the whole record with this error
    // entry, so no partly filled record is returned.
    const std::string failed = R"({"Error:":"Failed to get platform version."})";
    EXPECT_EQ(MyDeviceInfo::recordFrom(0, QStringLiteral("desk"), QStringLiteral("Linux")).dump(), failed);
    EXPECT_EQ(MyDeviceInfo::recordFrom(4, QString(), QStringLiteral("Linux")).dump(), failed);
}

TEST(DeviceInfoTest, ThisComputerIsDescribedAsItIs)
{
    // Blocks until the coroutine has finished, so the checks can run as plain code.
    const Json record = QCoro::waitFor(MyDeviceInfo::initPlatformState());
    ASSERT_TRUE(record.contains("deviceId")) << record.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"deviceId", "deviceName", "deviceOsVersion", "devicePlatform"}));
    EXPECT_GE(record.at("deviceId").get<int>(), 1);
    EXPECT_EQ(record.at("deviceOsVersion"), record.at("deviceId"));
    // Only the start is compared, because the recorded name may be longer than the machine name,
    // as "desk-3.clinic.lan" is for "desk-3".
    EXPECT_TRUE(
        QString::fromStdString(record.at("deviceName").get<std::string>()).startsWith(QSysInfo::machineHostName()));
    if (QSysInfo::kernelType() == QStringLiteral("linux")) {
        EXPECT_EQ(record.at("devicePlatform"), "Linux");
    }
}

} // namespace
