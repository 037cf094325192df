#pragma once

#include "date_time.h"
#include "form_actions.h"
#include "list_controller.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QQmlEngine>
#include <QString>

#include <vector>

// The requests and the date badge of the clinic notes, apart from the controller so that they can be checked on
// their own.
namespace general_notes_list {

inline constexpr int pageSize = 50;

// The conditions of a page before {"status": 1}: the search over title and description, matched literally and
// without regard to case; none for an empty search.
std::vector<mivora::Json> listConditions(const QString& searchText);
// The save of a note: the list's last request with "useData" {"noteTitle", "noteBody"}; an insert for the
// reference "0", else an update of that note.
FormRequest noteSaveRequest(
    mivora::Json listQuery, const QString& title, const QString& body, const QString& editReference);
// The day a note last changed, in local time.
QDate changeDay(const mivora::DateTime& updatedAt);
// The badge of that day: the day of the month ("07") and "Mar - 2026".
QString badgeDayText(QDate day);
QString badgeMonthYearText(QDate day);

} // namespace general_notes_list

// "Notes": the clinic's titled notes, searched over title and description, added, edited and deleted through the
// common form page.
class GeneralNotesController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
public:
    GeneralNotesController();
    ~GeneralNotesController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    // The date badge of a note's "updatedAt" as the rows receive it.
    Q_INVOKABLE QString badgeDay(const QDateTime& updatedAt) const;
    Q_INVOKABLE QString badgeMonthYear(const QDateTime& updatedAt) const;

private:
    int rowOf(const QString& id) const;
};
