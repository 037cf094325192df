#pragma once

#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QString>

// The device record sent with every sign-in: {"deviceId", "deviceName", "deviceOsVersion", "devicePlatform"}.
// "deviceId" and "deviceOsVersion" both carry the number of logical processors (the server's wire form);
// "deviceName" is the computer's fully qualified host name and "devicePlatform" the operating system family
// ("Linux", "Windows", ...). When the system cannot tell, the record is
// {"Error:": "Failed to get platform version."}.
class MyDeviceInfo {
public:
    static QCoro::Task<mivora::Json> initPlatformState();

    // The record of this computer, now.
    static mivora::Json platformRecord();
    // The record from the values the system reported.
    static mivora::Json recordFrom(int logicalProcessors, const QString& hostName, const QString& platform);
};
