#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class FormModel;

namespace mivora {
struct MedicineInfo;
struct PatientCategory;
} // namespace mivora

// The requests and forms of the medicine values and patient categories, apart from the controller so that they
// can be checked on their own.
namespace medicine_patient {

inline constexpr int valuePageSize = 100;
inline constexpr int categoryPageSize = 1000;

// The four kinds of medicine value, in the drop-down's order (the application's fixed list of value types).
QStringList valueTypes();
// The same as drop-down items {"value", "label"}, each value its own label.
QVariantList valueTypeItems();
// "Medicine Info @ " and the type shown.
QString valueTabTitle(const QString& valueType);

// The conditions of a value page before {"status": 1}: the type (unless empty), then the search over name and
// abbreviation. The search text is matched literally.
std::vector<mivora::Json> valueConditions(const QString& valueType, const QString& searchText);
// The conditions of a category page before {"status": 1}: the search over the name.
std::vector<mivora::Json> categoryConditions(const QString& searchText);

// The value form, filled from `record` (or empty for a new value); the type offers `valueTypeItems`.
FormModel* valueForm(const mivora::MedicineInfo* record, const QVariantList& valueTypeItems);
// The category form, filled from `record`, or with the default hours for a new category.
FormModel* categoryForm(const mivora::PatientCategory* record);

} // namespace medicine_patient

// "Medicine & Patient": tab 1 the medicine values of one type (the drawer chooses it), tab 2 the patient
// categories. After a change the application's lookup lists are loaded again, so the prescription and
// registration forms offer what was saved.
class MedicinePatientController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(QString valueTypeFilter READ valueTypeFilter NOTIFY valueTypeFilterChanged)
    Q_PROPERTY(QVariantList valueTypeItems READ valueTypeItems CONSTANT)
    Q_PROPERTY(int lookupsRefreshed READ lookupsRefreshed NOTIFY lookupsRefreshedChanged)
public:
    MedicinePatientController();
    ~MedicinePatientController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page of tab 0 or 1, as fetchData sends it.
    mivora::Json pageRequest(int index) const;

    // Shows the values of one type ("" for all) and fetches them from the first page.
    Q_INVOKABLE void filterHelper(const QString& valueType);

    QString valueTypeFilter() const { return valueTypeFilter_; }
    QVariantList valueTypeItems() const { return medicine_patient::valueTypeItems(); }
    // 0 while the lookup lists are due to be loaded again with the next rows shown, 1 once that has started.
    int lookupsRefreshed() const { return lookupsRefreshed_; }

signals:
    void valueTypeFilterChanged();
    void lookupsRefreshedChanged();

private:
    void setLookupsRefreshed(int value);
    // A page of either tab arrived: the lookup lists are loaded again when due (once, until the next change). A
    // list left empty by a change reloads them too.
    void listShown();

    QString valueTypeFilter_;
    int lookupsRefreshed_ = 0;
};
