#pragma once

#include "form_actions.h"
#include "list_controller.h"
#include "record_coding.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <vector>

class FormModel;

// The requests of the materia medica, apart from the controller so that they can be checked on their own.
namespace materia_medica {

inline constexpr int pageSize = 50;

// The conditions of a page before {"status": 1}: cabin medicines whose description is neither empty nor missing.
std::vector<mivora::Json> listConditions();
// The save of a description: the list's last request with "useUpdateWhere" the medicine, "skipMiddleWare" and
// "useData" {"materiaRemarks"} only; always an update.
FormRequest descriptionSaveRequest(mivora::Json listQuery, const QString& medicineId, const QString& remarks);
// The pick list: one item per cabin medicine of the lookup rows ({id, mainValue, subText}), as {"value",
// "label", "subText"}; `extra` (a medicine's item) is added when the rows lack it.
QVariantList pickItems(const QList<QVariantMap>& cabinMedicineOptions, const QVariantMap& extra = {});

} // namespace materia_medica

// "Materia Medica": the cabin medicines that have a description, and the form that picks any cabin medicine
// and writes its description. A description is only ever shown as stored: a medicine beyond the loaded rows has
// its description read from the server before the form takes it.
class MateriaMedicaController : public ListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(bool isReadingDescription READ isReadingDescription NOTIFY readingChanged)
public:
    MateriaMedicaController();
    ~MateriaMedicaController() override;

    void onInit() override;
    void onReady() override;

    QCoro::Task<> fetchData(int index, QString reason) override;
    QCoro::Task<> openForm(int index, QString formMode, QString editReference) override;
    QCoro::Task<> saveForm(int form) override;

    // The body of the next page, as fetchData sends it.
    mivora::Json pageRequest() const;

    // A medicine picked in the open form ("" for none): its stored description fills the description field.
    void pickMedicine(const QString& id);
    // A picked medicine's description is on its way from the server.
    bool isReadingDescription() const { return reading_; }
    // The description the picked medicine has on the server ("" when it has none or none is picked).
    QString storedDescription() const { return storedRemarks_; }

signals:
    void readingChanged();

private:
    QCoro::Task<> readDescription(QString id, quint64 generation);
    // The picked medicine's stored description shown; the form now saves over that medicine.
    void showDescription(const QString& id, const QString& remarks);
    // The pick undone: no medicine, an empty description.
    void clearPick();
    void setReading(bool reading);
    int rowOf(const QString& id) const;

    QPointer<FormModel> form_;
    quint64 pickGeneration_ = 0; // replies for an older pick are dropped
    QString storedRemarks_;
    bool reading_ = false;
};
