#pragma once

#include "clinic_calendar.h"
#include "member_info.h"
#include "pdf_buffer.h"
#include "record_coding.h"
#include "submission.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Server, file and link operations shared by several screens.
namespace api_utils {

// Type-ahead suggestions for a patient-record field: "common/typeData" with the caller's filter. Each element of
// the reply's "data" as text. A failure fails the task with its text.
QCoro::Task<QStringList> searchTypeaHead(QString textId, mivora::Json useWhere);
// The filter of a type-ahead: {field: {"$regex": escaped lower-cased text, "$options": "i"}}.
mivora::Json typeAheadWhere(const QString& field, const QString& typed);

// The print page's map sent to "share/getPdf"; the document's bytes. Failures pass to the caller.
QCoro::Task<mivora::PdfServerBuffer> getPdfBuffer(mivora::Json arguments);

// "entry/changePassword" with `GlobalController::newPassword`: fewer than 6 characters shows "Minimum 6
// Characters Required" and sends nothing; success shows "Password Changed" and runs `onSuccess` (closing the
// sheet). True on success; failures are swallowed (the client has shown its banner).
QCoro::Task<bool> changePassword(std::function<void()> onSuccess = {});

} // namespace api_utils

namespace dynamic_utils {

// The check-in and booking body for the patient on `date` ("y-MM-dd") with the calendar entry's day kind.
mivora::Json checkInBody(const mivora::MemberInfo& patient, const mivora::ClinicCalendar& day, const QString& date,
    const QString& appStatus, const QString& time);
// Books ("PENDING") or checks in ("CHECKIN") the patient: finds the date in the clinic calendar ("No Calendar
// Record Found", "Selected Date is a HOLIDAY" stop it), sends "custom/patientCheckIn", shows the reply and runs
// `refresh` (the list's refetch with "server"). True when sent and accepted. With a `submission` the request
// carries its key, and a send whose answer never came is sent again as it was, so the server answers it with
// what it stored; a refusal the server answered starts a new submission.
QCoro::Task<bool> saveAppData(mivora::MemberInfo patient, QString date, QString appStatus, QString time,
    std::function<void()> refresh, std::shared_ptr<Submission> submission = nullptr);
// The same with the calendar given (tests, callers holding another calendar).
QCoro::Task<bool> saveAppData(std::vector<mivora::ClinicCalendar> calendar, mivora::MemberInfo patient, QString date,
    QString appStatus, QString time, std::function<void()> refresh, std::shared_ptr<Submission> submission = nullptr);
// The "data" of "common/getOne" for the query map; nothing when the request fails.
QCoro::Task<std::optional<mivora::Json>> fetchAppData(mivora::Json queryMap);

} // namespace dynamic_utils

namespace common_utils {

// Opens a web address (http or https) in the system's browser; fails with "Could not launch " + address.
QCoro::Task<> launchInBrowser(QString address);
// Opens "tel:" + number in the system's default way; the outcome is not checked.
void makePhoneCall(const QString& number);

} // namespace common_utils
