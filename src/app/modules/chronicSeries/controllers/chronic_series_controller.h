#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>

#include <optional>

class FormModel;

// The requests and rules of the chronic series, apart from the controller so that they can be checked on their
// own.
namespace chronic_series_list {

inline constexpr int pageSize = 1000;

// The field message of a range whose start lies above its end.
inline const QString rangeMessage = QStringLiteral("Series End Lies Below Its Start");

// The body of a page: "useModel", "useSort" and "useMessage" from the list's query, "useWhere" {"status": 1},
// "useLimit" 1000 and the page.
mivora::Json pageRequest(const mivora::Json& listQuery, int usePage);
// The save of a series: the list's last request with "useData" {"useSeries", "limitFrom", "limitTill"}, the
// numbers as the digit texts typed; an insert for the reference "0", else an update of that series.
FormRequest seriesSaveRequest(mivora::Json listQuery, const QString& name, const QString& limitFrom,
    const QString& limitTill, const QString& editReference);
// The message of the end field for the two texts: the range message when both are whole numbers and the start
// lies above the end; nothing otherwise (other rules speak for a missing or malformed number).
std::optional<QString> rangeFailure(const QString& limitFrom, const QString& limitTill);
// Only a waiting series may be edited.
bool isEditable(const QString& seriesStatus);
// The state label of a series: "Active @ <currentlyAt>" for "CURRENT", else the state itself.
QString stateText(const QString& seriesStatus, qint64 currentlyAt);

} // namespace chronic_series_list

// "Chronic Series": the clinic's numbered series for chronic patients, listed by state, added, and corrected while
// they wait. Which numbers are drawn and when a series changes state is the server's affair.
class ChronicSeriesController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
public:
    ChronicSeriesController();
    ~ChronicSeriesController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    Q_INVOKABLE bool isEditable(const QString& seriesStatus) const;
    Q_INVOKABLE QString stateText(const QString& seriesStatus, qint64 currentlyAt) const;

private:
    int rowOf(const QString& id) const;
};
